// The mail id that FindMailByMessageId builds from a folder id and a key
// found in the folder's index.

#include <string>

#include "crosspost/crosspost_reader.h"
#include "gtest/gtest.h"
#include "tests/fake_host_api.h"
#include "tests/fake_platform.h"

namespace corvane {
namespace {

constexpr char kId[] = "<m@x>";

// An index holding one record of 14 fields: `key` in field 1, kId in 6.
std::string IndexWithKey(const std::string& key) {
  std::string record = "\x01" + key + "\x01\x01\x01\x01\x01" + kId;
  for (int field = 7; field < 14; ++field) record += '\x01';
  return "2\r\n" + record + "\r\n";
}

TEST(FolderLookupMailIdTest, MailIdBeyondTheHostsBuffersNamesNoMail) {
  // A key that the host's own 260-byte buffers could not hold with its
  // folder id names no mail of the host's, so nothing may be marked.
  const std::string folderId = "box\\g\\";
  const struct {
    size_t mailIdLength;
    bool found;
  } cases[] = {{258, true}, {259, true}, {260, false}, {408, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mail id of " + std::to_string(c.mailIdLength) + " bytes");
    test::FakePlatform platform;
    test::ScopedPlatform usingPlatform(&platform);
    test::FakeHost host;
    test::ScopedFakeHostApi usingHost(&host);
    std::string key(c.mailIdLength - folderId.size() - 1, 'k');
    platform.files[host.dataFolder + folderId + "Folder.idx"].content =
        IndexWithKey(key);
    CrosspostReader reader;
    EXPECT_EQ(c.found ? folderId + "?" + key : "",
              reader.FindMailByMessageId(folderId.c_str(), kId));
  }
}

}  // namespace
}  // namespace corvane

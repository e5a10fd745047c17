#include "tests/host/data_folder.h"

#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"
#include "tools/standin_host/host_paths.h"

namespace corvane {
namespace test {

namespace {

namespace fs = std::filesystem;

// The plug-in skips a record of fewer fields.
constexpr int kIndexFields = 14;
constexpr char kFieldSeparator = '\x01';

}  // namespace

DataFolder::DataFolder() {
  // The random suffix makes it unlikely that two DataFolders share one directory.
  std::random_device random;
  root = fs::path(testing::TempDir()) /
         ("corvane_session_" + std::to_string(random()));
  fs::create_directories(root);
  // For example, "/tmp/corvane_session_42" yields a hostPath of "/tmp/corvane_session_42/"; the
  // separator is added only when the path does not already end in one.
  root = fs::absolute(root).make_preferred();
  hostPath = root.string();
  if (hostPath.back() != fs::path::preferred_separator) {
    hostPath += static_cast<char>(fs::path::preferred_separator);
  }
}

DataFolder::~DataFolder() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

fs::path DataFolder::PathOf(const std::string& id) const {
  fs::path relative = standin::PathFromHostId(id);
  // An id that yields an empty relative path names the data folder itself.
  return relative.empty() ? root : root / relative;
}

void DataFolder::AddNewsFolder(const std::string& folderId,
                               const std::string& lineEnd) {
  AddFolder(folderId, lineEnd);
  // Only its presence counts; the host keeps the group's settings in it.
  AppendTo(PathOf(folderId) / "news.ini", "[News]" + lineEnd);
}

void DataFolder::AddMailFolder(const std::string& folderId,
                               const std::string& lineEnd) {
  AddFolder(folderId, lineEnd);
}

void DataFolder::AddIndexRecord(const std::string& folderId,
                                const std::string& key,
                                const std::string& messageId) {
  // The line end chosen when the folder was added is reused here, so every record in one index
  // ends the same way.
  auto lineEnd = lineEnds.find(folderId);
  ASSERT_NE(lineEnd, lineEnds.end()) << "no folder " << folderId;
  AppendTo(PathOf(folderId) / "Folder.idx",
           IndexRecord(key, messageId) + lineEnd->second);
}

std::string DataFolder::IndexRecord(const std::string& key,
                                    const std::string& messageId) {
  // Fields other than 1, 2, 3 and 6 stay "0"; a key "5" gives a record that starts with "0", byte
  // 0x01, "5", byte 0x01 and the poster address.
  std::vector<std::string> fields(kIndexFields, "0");
  fields[1] = key;
  fields[2] = "poster@example.com";
  fields[3] = "Subject of " + key;
  fields[6] = messageId;
  std::string record = fields[0];
  for (int i = 1; i < kIndexFields; ++i) {
    record += kFieldSeparator + fields[i];
  }
  return record;
}

void DataFolder::AddRule(const std::string& mailboxId, const std::string& group,
                         const std::string& folderId) {
  AppendTo(PathOf(mailboxId) / "IFilter.def",
           ":Begin\r\n"
           "@0:X-Gazzet-To:" +
               group +
               "\t0\r\n"
               "!M:" +
               folderId +
               "\r\n"
               ":End\r\n");
}

void DataFolder::AddFolder(const std::string& folderId,
                           const std::string& lineEnd) {
  fs::create_directories(PathOf(folderId));
  lineEnds[folderId] = lineEnd;
  // The first byte is the index's format version; the plug-in reads only
  // that byte of the header line.
  AppendTo(PathOf(folderId) / "Folder.idx",
           "2" + std::string(1, kFieldSeparator) + "index" + lineEnd);
}

void DataFolder::AppendTo(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // Binary mode stops the stream from turning "\n" into "\r\n" on Windows, so a folder can be
  // given either line end.
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot write " << file.string();
}

}  // namespace test
}  // namespace corvane

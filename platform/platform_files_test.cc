// The build's own platform on real files: only regular files are opened or
// found, so that a pipe, a device or a directory where the host keeps a file
// neither blocks the host's thread nor feeds the plug-in without end.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "filter/filter_rules.h"
#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/fake_host_api.h"
#include "tests/non_regular_files.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A directory of the test's own below the system's temporary directory,
// removed with all it holds.
class ScratchFolder {
 public:
  ScratchFolder()
      : root(fs::temp_directory_path() /
             ("corvane-files-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(root);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // `relative` below the folder, as a path the platform takes.
  std::string PathOf(const std::string& relative) const {
    return (root / relative).make_preferred().string();
  }
  // The folder as the host names its data folder: ending in a separator.
  std::string HostPath() const { return PathOf(""); }
  void Write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(PathOf(relative), std::ios::binary) << bytes;
  }

 private:
  fs::path root;
};

enum class Kind { kRegular, kDirectory, kPipe, kDevice, kMissing };

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::kRegular: return "regular file";
    case Kind::kDirectory: return "directory";
    case Kind::kPipe: return "pipe";
    case Kind::kDevice: return "device";
    case Kind::kMissing: return "nothing";
  }
  return "?";
}

TEST(PlatformFilesTest, OpensAndFindsOnlyRegularFiles) {
  Platform& platform = Platform::Current();
  ScratchFolder folder;
  folder.Write("file.txt", "bytes");
  fs::create_directories(folder.PathOf("folder"));
  test::UnwrittenPipe pipe(folder.PathOf("pipe"));
  ASSERT_TRUE(pipe.Made());

  const struct {
    Kind kind;
    std::string path;
  } cases[] = {
      {Kind::kRegular, folder.PathOf("file.txt")},
      {Kind::kDirectory, folder.PathOf("folder")},
      {Kind::kPipe, pipe.Path()},
      {Kind::kDevice, test::DevicePath()},
      {Kind::kMissing, folder.PathOf("missing.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + " " + c.path);
    bool regular = c.kind == Kind::kRegular;
    int64_t modified = -1;
    uint64_t length = 0;
    EXPECT_EQ(regular,
              platform.QueryFileStatus(c.path.c_str(), &modified, &length));
    if (regular) {
      EXPECT_GT(modified, 0);
      EXPECT_EQ(5u, length);
    }

    FileHandle file = platform.OpenFileForReading(c.path.c_str());
    EXPECT_EQ(regular, file != nullptr);
    if (file == nullptr) continue;
    // Reading goes on as usual once the file is open.
    char bytes[8] = {};
    EXPECT_EQ(5, platform.ReadFileAt(file, 0, bytes, sizeof bytes));
    EXPECT_EQ("bytes", std::string(bytes, 5));
    platform.CloseFile(file);
  }
}

// Every file the plug-in looks at in one folder of a mailbox, standing there
// as `kind`: the mailbox's IFilter.def, the folder's news.ini and Folder.idx.
class HostFilesTest : public ::testing::TestWithParam<Kind> {
 protected:
  // False when this platform cannot put `kind` in a file's place.
  bool PutInPlace(const std::string& relative, const std::string& bytes) {
    std::string path = folder.PathOf(relative);
    std::error_code error;
    switch (GetParam()) {
      case Kind::kRegular:
        folder.Write(relative, bytes);
        return true;
      case Kind::kDirectory:
        return fs::create_directories(path, error);
      case Kind::kPipe:
        pipes.push_back(std::make_unique<test::UnwrittenPipe>(path));
        return pipes.back()->InFolder();
      case Kind::kDevice:
        fs::create_symlink(test::DevicePath(), path, error);
        return !error;
      case Kind::kMissing:
        return true;
    }
    return false;
  }

  ScratchFolder folder;
  std::vector<std::unique_ptr<test::UnwrittenPipe>> pipes;
  test::FakeHost host;
  test::ScopedFakeHostApi usingHost{&host};
};

TEST_P(HostFilesTest, OnlyRegularFilesCount) {
  host.dataFolder = folder.HostPath();
  fs::create_directories(folder.PathOf("box/g"));
  if (!PutInPlace("box/IFilter.def",
                  ":Begin\r\n@0:X-Gazzet-To:fj.test\t\r\n!M:box\\g\\\r\n"
                  ":End\r\n") ||
      !PutInPlace("box/g/news.ini", "") ||
      !PutInPlace("box/g/Folder.idx",
                  "2\n\x01" "7\x01\x01\x01\x01\x01<m@x>"
                  "\x01\x01\x01\x01\x01\x01\x01\n")) {
    GTEST_SKIP() << "no " << NameOf(GetParam()) << " in a folder here";
  }
  bool regular = GetParam() == Kind::kRegular;

  FilterRules rules(host.dataFolder.c_str(), "box\\");
  const char* ruled = rules.FolderForGroup("fj.test");
  EXPECT_EQ(regular ? "box\\g\\" : "", std::string(ruled ? ruled : ""));
  CrosspostReader reader;
  EXPECT_EQ(regular ? 1 : 0, reader.IsNewsFolder("box\\g\\"));
  EXPECT_EQ(regular ? "box\\g\\?7" : "",
            reader.FindMailByMessageId("box\\g\\", "<m@x>"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostFilesTest,
                         ::testing::Values(Kind::kRegular, Kind::kDirectory,
                                           Kind::kPipe, Kind::kDevice,
                                           Kind::kMissing),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           std::string name = NameOf(info.param);
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace corvane

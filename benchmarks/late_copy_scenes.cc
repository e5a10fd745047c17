/*
 * Builds a mailbox tree in the temporary folder, points a fake host at it and drives a
 * CrosspostReader through it. The constructor makes an "own" folder plus numbered folders. Each
 * numbered folder gets a real index of `records` records whose time is set an hour back.
 * ReadArticles opens articles cross-posted to every numbered folder, with ids that no index holds,
 * so each stays awaited as a late copy. AppendToIndex and AppendToSideFile grow files with records
 * numbered after the index's own, and TouchIndex moves an index's time without changing its
 * length. The destructor removes the whole tree.
 */
#include "benchmarks/late_copy_scenes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "benchmarks/index_files.h"
#include "host/host_api.h"

namespace corvane {
namespace bench {

namespace {

constexpr char kOwnFolder[] = "own";

// Message ids far above any record's, so that no index holds them.
std::string ArticleMessageId(int article) {
  // Appended records are numbered on from `records`, so ids in this range stay apart from every
  // record a scene writes.
  return MessageIdOf(100000000 + article);
}

}  // namespace

LateCopyScene::LateCopyScene(const std::string& name, int folders, int records)
    : folders(folders), records(records) {
  root = std::filesystem::temp_directory_path() / ("corvane-" + name);
  std::filesystem::remove_all(root);
  // Folder -1 is the own folder; it gets a news.ini but no index.
  for (int folder = -1; folder < folders; ++folder) {
    std::filesystem::path path =
        root / "box" /
        (folder < 0 ? std::string(kOwnFolder) : FolderName(folder));
    std::filesystem::create_directories(path);
    // Opening for writing and closing at once leaves an empty news.ini.
    std::fclose(std::fopen((path / "news.ini").string().c_str(), "wb"));
    if (folder >= 0) {
      WriteIndexFile(IndexPath(folder).string(), records);
      // Written long before the articles are read, as a real index is: a
      // time in the second of a look cannot be trusted, and back-to-back
      // minutes would search the index whole again and again.
      std::filesystem::last_write_time(
          IndexPath(folder),
          std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
  }
  host.dataFolder = root.string() + "/";
  host.mailbox = "box\\";
}

LateCopyScene::~LateCopyScene() {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

void LateCopyScene::ReadArticles(CrosspostReader* reader, int articles) {
  std::error_code ignored;
  // Removing this file first means a new reader does not start from one left by an earlier reader.
  std::filesystem::remove(root / "Corvane.late", ignored);
  // articlesRead keeps counting across calls, so mail ids and message ids never repeat within a
  // scene.
  for (int i = 0; i < articles; ++i, ++articlesRead) {
    std::string mailId = "box\\" + std::string(kOwnFolder) + "\\?" +
                         std::to_string(articlesRead);
    // The Xref names the own folder and every numbered folder.
    std::string xref = "Xref: news.example " + std::string(kOwnFolder) + ":1";
    for (int folder = 0; folder < folders; ++folder) {
      xref += " " + FolderName(folder) + ":1";
    }
    host.headers[mailId] = xref +
                           "\r\nMessage-Id: " + ArticleMessageId(articlesRead) +
                           "\r\nSubject: x\r\n\r\n";
    host.currentMail = mailId;
    // Opened unread, it waits; read by the next open, it goes.
    host.status[mailId] = 0;
    reader->OnOpenMail(mailId.c_str());
    host.status[mailId] = kReadFlag;
    reader->OnOpenMail(mailId.c_str());
  }
}

uint64_t LateCopyScene::AppendToIndex(int folder, uint64_t bytes) {
  return AppendRecords(IndexPath(folder), bytes);
}

uint64_t LateCopyScene::AppendToSideFile(uint64_t bytes) {
  return AppendRecords(SideFile(), bytes);
}

uint64_t LateCopyScene::AppendRecords(const std::filesystem::path& path,
                                      uint64_t bytes) {
  std::string appended;
  while (appended.size() < bytes) {
    // Only whole records are added, so the result can pass `bytes`. At about 250 bytes a record,
    // 1024 bytes asked for gives 5 records. recordsAppended is shared by the index and the side
    // file, so no record number repeats.
    appended += RecordOf(records + recordsAppended++);
  }
  std::FILE* file = std::fopen(path.string().c_str(), "ab");
  if (file == nullptr ||
      std::fwrite(appended.data(), 1, appended.size(), file) !=
          appended.size() ||
      std::fclose(file) != 0) {
    std::abort();
  }
  // Callers count what was actually written, not what was asked for.
  return appended.size();
}

void LateCopyScene::TouchIndex(int folder) {
  std::filesystem::path path = IndexPath(folder);
  // The time moves one minute on from its current value, not from now, so each call moves it
  // again.
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::minutes(1));
}

std::string LateCopyScene::FolderName(int folder) const {
  char name[16];
  // Folder 5 gives "g05".
  std::snprintf(name, sizeof name, "g%02d", folder);
  return name;
}

std::filesystem::path LateCopyScene::IndexPath(int folder) const {
  return root / "box" / FolderName(folder) / "Folder.idx";
}

}  // namespace bench
}  // namespace corvane

// Keeping the late copies across restarts: reading each data folder's
// Corvane.late once a start, and writing it when the copies changed and at
// exit.

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "crosspost/id_text.h"
#include "crosspost/late_file.h"
#include "host/host_api.h"
#include "platform/platform.h"

namespace corvane {

static_assert(kLateFileMostCopies == kLateCopyLimit,
              "the file holds every copy the store keeps");
static_assert(kLateFileMostArticles == kArticlesPerLateCopy,
              "the file holds every article a copy waits for");

namespace {

constexpr char kIndexFileName[] = "Folder.idx";
// A Message-Id comes through a header buffer of this many bytes.
constexpr size_t kLongestMessageId = 2046;

bool HoldsNoLineBreakOrSeparator(const std::string& text) {
  return text.find('\n') == std::string::npos &&
         text.find('\x01') == std::string::npos;
}

// Whether `copy` could have been remembered in `dataFolder` now: a folder
// whose index path the host could hold, an id that a record can hold, and
// articles that name mail.
bool CouldBeRemembered(const std::string& dataFolder,
                       const SavedLateCopy& copy) {
  const std::string& folder = copy.folderId;
  if (folder.empty() || folder.back() != '\\' ||
      dataFolder.size() + folder.size() + std::strlen(kIndexFileName) >
          kLongestPath) {
    return false;
  }
  const std::string& id = copy.messageId;
  if (id.empty() || id.size() > kLongestMessageId ||
      !HoldsNoLineBreakOrSeparator(id)) {
    return false;
  }
  if (copy.articleMailIds.empty()) return false;
  for (const std::string& article : copy.articleMailIds) {
    if (article.empty() || article.size() > kLongestPath ||
        article.find('?') == std::string::npos) {
      return false;
    }
    // A folder is never awaited for its own article: propagation skips it.
    const std::string articleFolder = article.substr(0, article.rfind('?'));
    if (EqualFolderIds(articleFolder.c_str(), folder.c_str())) return false;
  }
  return true;
}

}  // namespace

void CrosspostReader::LoadKeptLateCopies() {
  // Without BKA_SetStatus nothing could be marked, and nothing is kept.
  if (!hostApi.HasSetStatus()) return;
  if (!dataFolderAsked) {
    dataFolderAsked = true;
    const char* dataFolder = hostApi.BKA_GetDataFolder();
    if (dataFolder != nullptr && *dataFolder != '\0') {
      KeptFile kept;
      kept.dataFolder = dataFolder;
      keptFiles.emplace(FoldFolderId(kept.dataFolder), std::move(kept));
    }
  }
  for (auto& kept : keptFiles) {
    if (!kept.second.read && !kept.second.memoryOnly)
      ReadKeptFile(&kept.second);
  }
}

bool CrosspostReader::AllKeptFilesRead() const {
  if (!dataFolderAsked) return false;
  for (const auto& kept : keptFiles) {
    if (!kept.second.read && !kept.second.memoryOnly) return false;
  }
  return true;
}

void CrosspostReader::ReadKeptFile(KeptFile* kept) {
  std::vector<SavedLateCopy> saved;
  switch (ReadLateFile(kept->dataFolder, &saved)) {
    case LateFileRead::kAbsent:
    case LateFileRead::kDamaged:
      kept->read = true;
      return;
    case LateFileRead::kNotAFile:
      kept->memoryOnly = true;
      return;
    case LateFileRead::kUnreadable:
      // Held by another program: read at a later call, and not written
      // over before.
      return;
    case LateFileRead::kRead:
      break;
  }
  kept->read = true;
  const bool changedBefore = lateCopies.Changed();
  const size_t before = lateCopies.size();
  for (const SavedLateCopy& copy : saved) {
    if (!CouldBeRemembered(kept->dataFolder, copy)) continue;
    // The user has held this copy in hand since the start.
    if (tooManyInHandBeforeReadBack ||
        inHandBeforeReadBack.count(std::make_pair(
            FoldFolderId(copy.folderId), FoldAsciiCase(copy.messageId))) != 0) {
      continue;
    }
    IndexState index = copy.index;
    // A state whose places do not fit its length describes no index: the
    // index is searched whole instead.
    if (index.resumeAt > index.length || index.checkBegin > index.length ||
        index.headerLength > index.length) {
      index.valid = false;
    }
    lateCopies.Restore(kept->dataFolder, copy.folderId, copy.messageId,
                       copy.articleMailIds, copy.rememberedAt,
                       copy.minutesWaited, index);
  }
  lateCopies.ForgetExpired(Platform::Current().CurrentTime());
  // What was read back is what the file holds: no reason to write it.
  if (!changedBefore && before == 0 && lateCopies.size() == saved.size()) {
    lateCopies.ClearChanged();
  }
  if (AllKeptFilesRead()) {
    inHandBeforeReadBack.clear();
    tooManyInHandBeforeReadBack = false;
  }
}

void CrosspostReader::SaveKeptLateCopies(bool always) {
  if (!hostApi.HasSetStatus() || (!always && !lateCopies.Changed())) return;
  if (lateCopies.size() == 0 && keptFiles.empty()) return;
  // A data folder whose file was never read is read first, so that the
  // copies it holds are not written over.
  for (const auto& watch : lateCopies.Watches()) {
    std::string key = FoldFolderId(watch.second.dataFolder);
    if (keptFiles.count(key) == 0) {
      KeptFile kept;
      kept.dataFolder = watch.second.dataFolder;
      keptFiles.emplace(std::move(key), std::move(kept));
    }
  }
  for (auto& kept : keptFiles) {
    if (!kept.second.read && !kept.second.memoryOnly)
      ReadKeptFile(&kept.second);
  }

  std::map<std::string, std::vector<SavedLateCopy>> byDataFolder;
  for (const auto& kept : keptFiles) byDataFolder[kept.first];
  const int64_t minutes = lateCopies.Minutes();
  lateCopies.ForEachOldestFirst([&](const IndexWatch& watch,
                                    const LateCopy& copy) {
    SavedLateCopy saved;
    saved.folderId = watch.folderId;
    saved.messageId = copy.messageId;
    saved.articleMailIds = copy.articleMailIds;
    saved.rememberedAt = copy.rememberedAt;
    int64_t waited = minutes - copy.rememberedAtMinute;
    saved.minutesWaited = waited < 0 ? 0
                          : waited > static_cast<int64_t>(UINT32_MAX)
                              ? UINT32_MAX
                              : static_cast<uint32_t>(waited);
    saved.index = watch.index;
    byDataFolder[FoldFolderId(watch.dataFolder)].push_back(std::move(saved));
  });

  bool allWritten = true;
  for (const auto& folder : byDataFolder) {
    const KeptFile& kept = keptFiles[folder.first];
    if (kept.memoryOnly) continue;
    if (!kept.read || !WriteLateFile(kept.dataFolder, folder.second)) {
      // Tried again at a later minute; nothing is shown.
      allWritten = false;
    }
  }
  if (allWritten) lateCopies.ClearChanged();
}

void CrosspostReader::OnExit() {
  try {
    // Copies taken in hand before the file was read back are taken out of
    // it now, or the next start would read them back and mark them again.
    if (!inHandBeforeReadBack.empty() || tooManyInHandBeforeReadBack) {
      LoadKeptLateCopies();
    }
    // The data folders come from the copies and the files read: a start
    // that remembered nothing, and took nothing in hand, leaves its file
    // as it is, without asking.
    SaveKeptLateCopies(true);
  } catch (const std::bad_alloc&) {
    // The copies are lost, and nothing else happens.
  }
  lateCopies.ForgetAll();
}

}  // namespace corvane

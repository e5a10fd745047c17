// Remembering the copies that had not arrived when their article was read,
// and marking them when they arrive.

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "crosspost/id_text.h"
#include "crosspost/index_watch.h"
#include "host/host_api.h"
#include "host/host_names.h"
#include "platform/platform.h"

namespace corvane {

void CrosspostReader::RememberLateCopy(const char* folderId,
                                       const char* messageId) {
  // Without BKA_SetStatus nothing could ever be marked.
  if (!hostApi.HasSetStatus() || article == nullptr || folderId == nullptr ||
      messageId == nullptr) {
    return;
  }
  const IndexLookup& lookup = article->lookup;
  // A record that was found but named no mail the host could hold, or a
  // path the host could not hold, is not waited for: it cannot arrive.
  if (!lookup.searched || lookup.recordFound) return;
  // An id that no record can hold is not waited for either.
  size_t idLength = std::strlen(messageId);
  if (idLength == 0 || std::memchr(messageId, '\n', idLength) != nullptr ||
      std::memchr(messageId, '\x01', idLength) != nullptr) {
    return;
  }
  int64_t modified = 0;
  uint64_t length = 0;
  bool exists = Platform::Current().QueryFileStatus(lookup.indexPath.c_str(),
                                                    &modified, &length);
  try {
    // The time is that of the searched file only if it has kept its length
    // since the search; otherwise the next look reads the index's tail.
    lateCopies.Remember(folderId, lookup.indexPath, messageId, article->mailId,
                        lookup.end, modified,
                        exists && length == lookup.end.length);
  } catch (const std::bad_alloc&) {
    // Out of memory: this copy is simply not waited for.
  }
}

void CrosspostReader::OnEveryMinute() {
  MarkArrivedLateCopies();
  lateCopies.CountMinute();
}

void CrosspostReader::OnFinishRetrieve() { MarkArrivedLateCopies(); }

void CrosspostReader::MarkArrivedLateCopies() {
  if (lateCopies.size() == 0) return;
  // Files first, for every folder; then the host, which may be slow, and
  // whose answers change what is remembered.
  std::vector<ArrivedCopy> arrived;
  for (auto& watch : lateCopies.Watches()) {
    try {
      LookAgain(&watch.second, &arrived);
    } catch (const std::bad_alloc&) {
      // Looked at again next time.
    }
  }
  for (const ArrivedCopy& copy : arrived) {
    std::string mailId = copy.folderId + "?" + copy.key;
    // The user may have made the article unread again since reading it:
    // then its copies are left as they are.
    if (mailId.size() <= kLongestPath &&
        (hostApi.BKA_GetStatus(copy.articleMailId.c_str()) & kReadFlag) != 0) {
      MarkRead(mailId.c_str());
    }
    lateCopies.Forget(copy.folderId, copy.messageId);
  }
}

}  // namespace corvane

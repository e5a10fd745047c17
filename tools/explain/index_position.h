// Where a copy's record stands in a folder's index, told for the user: the
// plug-in's search starts at the end of Folder.idx, so a copy near the end
// is found at once, and one far back costs a read of all that follows it.
//
// The search itself is the plug-in's (FindKeyByMessageId); this only finds
// again the record whose key it answered, reading the file forward once
// with the plug-in's own record matcher. Memory stays at one block, time
// grows with the file. Reads through Platform::Current().

#ifndef CORVANE_TOOLS_EXPLAIN_INDEX_POSITION_H_
#define CORVANE_TOOLS_EXPLAIN_INDEX_POSITION_H_

#include <cstdint>
#include <string>

namespace corvane {
namespace explain {

struct RecordPosition {
  // Records of the index after this one, and the bytes after its line end.
  uint64_t recordsAfter = 0;
  uint64_t bytesAfter = 0;
};

// Finds the last record of the index at `indexPath` whose field 6 is
// `messageId` (as the plug-in compares them) and whose field 1 is `key`.
// False when there is none, or the file cannot be read.
bool LocateRecord(const char* indexPath, const char* messageId,
                  const std::string& key, RecordPosition* position);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_INDEX_POSITION_H_

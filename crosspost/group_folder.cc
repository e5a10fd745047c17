/*
 * Builds a newsgroup's default folder by appending each dotted part and a backslash, checking the
 * length as it goes.
 */
#include "crosspost/group_folder.h"

#include "crosspost/id_text.h"
#include "parse/text_split.h"

namespace corvane {

namespace {

constexpr int kMaxGroupParts = 64;

}  // namespace

bool AppendGroupFolder(char* group, std::string* path) {
  char* parts[kMaxGroupParts];
  // At most 64 parts; any beyond that are ignored.
  int count = SplitFields(group, '.', parts, kMaxGroupParts);
  for (int i = 0; i < count; ++i) {
    path->append(parts[i]).push_back('\\');
    if (path->size() > kLongestPath) return false;
  }
  return true;
}

}  // namespace corvane

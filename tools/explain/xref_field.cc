/*
 * Reads a message header's Xref field through MessagePart and splits it for display.
 * XrefContinuationLines returns the field's folded lines after the first, trimmed and without
 * blank ones. GroupsOnXrefLine splits one line into words and keeps each word up to its first
 * colon.
 */
#include "tools/explain/xref_field.h"

#include "parse/message_part.h"

namespace corvane {
namespace explain {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> XrefContinuationLines(const std::string& header) {
  MessagePart message;
  const char* cursor = header.c_str();
  message.Parse(&cursor, nullptr);
  // The whole field, however long: the plug-in's own buffer only cuts its
  // first line.
  std::string value(header.size() + 1, '\0');
  // The buffer is one byte longer than the header, so any value fits with its terminator. The
  // string is then cut at the first null.
  message.GetHeaderValue("Xref", &value[0], static_cast<int>(value.size()));
  value.resize(value.find('\0'));

  std::vector<std::string> lines;
  size_t end = value.find('\n');
  // The first line of the field is skipped, because the loop starts after its newline. A final
  // newline with nothing after it ends the loop.
  while (end != std::string::npos && end + 1 < value.size()) {
    size_t begin = end + 1;
    end = value.find('\n', begin);
    std::string line = value.substr(
        begin, end == std::string::npos ? std::string::npos : end - begin);
    while (!line.empty() && (line.back() == '\r' || IsBlank(line.back()))) {
      line.pop_back();
    }
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    // A line that is blank once trimmed is dropped.
    if (first < line.size()) lines.push_back(line.substr(first));
  }
  return lines;
}

std::vector<std::string> GroupsOnXrefLine(const std::string& line) {
  std::vector<std::string> groups;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (end > at) {
      std::string word = line.substr(at, end - at);
      // For example, "alt.test:123" gives "alt.test", and a word without a colon is kept whole.
      groups.push_back(word.substr(0, word.find(':')));
    }
    at = end;
  }
  return groups;
}

}  // namespace explain
}  // namespace corvane

/*
 * Builds and reads back the lines of a folder index text held in memory: FormatIndexRecord and
 * IndexHeaderLine write lines, and NearestRecordsById and ReadIndexRecords parse them. Both
 * readers go through ForEachRecordLine, which yields nothing unless the text begins with '2',
 * skips the header line, and hands over each later line cut at its first NUL. SplitRecord then
 * splits each line on the 0x01 separator.
 */
#include "fuzz/session/index_records.h"

namespace corvane {
namespace fuzz {

namespace {

constexpr char kSeparator = '\x01';
constexpr size_t kFieldsOfARecord = 14;

std::vector<std::string> SplitRecord(const std::string& line) {
  // Starting with one field makes n separators give n + 1 fields; an empty line gives one empty
  // field, which the 14-field checks reject.
  std::vector<std::string> fields(1);
  for (char byte : line) {
    if (byte == kSeparator) {
      fields.emplace_back();
    } else {
      fields.back().push_back(byte);
    }
  }
  return fields;
}

std::string FoldAsciiLetters(std::string text) {
  for (char& byte : text) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte + 32);
  }
  return text;
}

// Calls `take(line)` for each record line of an index of the known version,
// in file order, each cut at its first NUL.
template <typename Take>
void ForEachRecordLine(const std::string& content, Take take) {
  if (content.empty() || content[0] != '2') return;
  size_t lineStart = content.find('\n');
  while (lineStart != std::string::npos) {
    ++lineStart;
    size_t lineEnd = content.find('\n', lineStart);
    std::string line = content.substr(lineStart, lineEnd == std::string::npos
                                                     ? std::string::npos
                                                     : lineEnd - lineStart);
    // A CR before the LF stays in the line, at the end of its last field.
    take(line.substr(0, line.find('\0')));
    lineStart = lineEnd;
  }
}

}  // namespace

std::map<std::string, NearestRecord> NearestRecordsById(
    const std::string& content) {
  std::map<std::string, NearestRecord> nearest;
  ForEachRecordLine(content, [&nearest](const std::string& line) {
    std::vector<std::string> fields = SplitRecord(line);
    if (fields.size() < kFieldsOfARecord) return;
    size_t matchLength = 0;
    for (size_t i = 0; i < kFieldsOfARecord - 1; ++i) {
      // Each field's bytes plus its separator, so the sum is where field 13 begins:
      // FormatIndexRecord("k", "m") gives 30 + 13 = 43.
      matchLength += fields[i].size() + 1;
    }
    // A later record whose id matches up to ASCII case replaces an earlier one, so the last in
    // file order is kept.
    nearest[FoldAsciiLetters(fields[6])] = {fields[1], matchLength};
  });
  return nearest;
}

std::vector<IndexRecord> ReadIndexRecords(const std::string& content) {
  std::vector<IndexRecord> records;
  ForEachRecordLine(content, [&records](const std::string& line) {
    std::vector<std::string> fields = SplitRecord(line);
    if (fields.size() >= kFieldsOfARecord) {
      // Keeps every record in file order, duplicates and id case unchanged.
      records.push_back({fields[1], fields[6]});
    }
  });
  return records;
}

std::string FormatIndexRecord(const std::string& key,
                              const std::string& messageId) {
  const std::string fields[kFieldsOfARecord] = {
      "0", key, "20261212", "Subject", "from@x", "1200", messageId,
      "",  "",  "0",        "0",       "",       "",     "end"};
  std::string record;
  for (size_t i = 0; i < kFieldsOfARecord; ++i) {
    if (i != 0) record += kSeparator;
    record += fields[i];
  }
  return record + "\r\n";
}

// Begins with '2', without which ForEachRecordLine reads no records.
std::string IndexHeaderLine() { return "2\x01index\r\n"; }

}  // namespace fuzz
}  // namespace corvane

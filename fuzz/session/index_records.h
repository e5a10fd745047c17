// The records of a folder index as the host writes them, read without any
// of the plug-in's code, so that the session fuzzer can judge the plug-in's
// lookups against a reading of its own.
//
// The format: the first byte is '2', the first line is the header; every
// further line, and the text after the last line feed, is a record; a NUL
// ends a record at that byte; fields are separated by 0x01, and a record
// of at least 14 fields has its key in field 1 and its Message-Id in
// field 6.

#ifndef CORVANE_FUZZ_SESSION_INDEX_RECORDS_H_
#define CORVANE_FUZZ_SESSION_INDEX_RECORDS_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace corvane {
namespace fuzz {

struct IndexRecord {
  std::string key;
  std::string messageId;
};

// The records of `content`; none when it is no index of the known version.
std::vector<IndexRecord> ReadIndexRecords(const std::string& content);

// The record that counts for a Message-Id: the one nearest the end that
// holds it in field 6, as a lookup takes it.
struct NearestRecord {
  std::string key;
  // The bytes from the record's start to the start of its field 13, which
  // a lookup reads again to be sure of it.
  size_t matchLength = 0;
};

// For each Message-Id of `content`, with the letters A-Z made small, its
// nearest record; empty when `content` is no index of the known version.
std::map<std::string, NearestRecord> NearestRecordsById(
    const std::string& content);

// One record line, with its line end, holding `key` and `messageId`.
std::string FormatIndexRecord(const std::string& key,
                              const std::string& messageId);

// The header line every index starts with.
std::string IndexHeaderLine();

}  // namespace fuzz
}  // namespace corvane

#endif  // CORVANE_FUZZ_SESSION_INDEX_RECORDS_H_

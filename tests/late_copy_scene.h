// What the late-copy tests of the controller share: a record of the host's
// index in a mailbox of the fake platform's data folder.

#ifndef CORVANE_TESTS_LATE_COPY_SCENE_H_
#define CORVANE_TESTS_LATE_COPY_SCENE_H_

#include <string>

namespace corvane {
namespace test {

// An index record of 14 fields with key `key` and Message-Id `id`, ending
// in CR LF as the host writes it.
inline std::string IndexRecord(const std::string& key, const std::string& id) {
  std::string record = "0\x01" + key;
  for (int field = 2; field < 14; ++field) {
    record += '\x01';
    record += field == 6 ? id : "f";
  }
  return record + "\r\n";
}

// The index of folder `folder` of mailbox box\ in data folder data\.
inline std::string IndexOf(const std::string& folder) {
  return "data\\box\\" + folder + "\\Folder.idx";
}

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_LATE_COPY_SCENE_H_

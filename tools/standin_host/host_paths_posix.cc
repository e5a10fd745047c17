/*
 * Splits a host id at each backslash byte into path levels and skips empty names, so "a\b\"
 * becomes the relative path a/b.
 */
#include "tools/standin_host/host_paths.h"

namespace corvane {
namespace standin {

std::filesystem::path PathFromHostId(const std::string& id) {
  std::filesystem::path path;
  size_t start = 0;
  while (start < id.size()) {
    size_t end = id.find('\\', start);
    if (end == std::string::npos) end = id.size();
    if (end > start) path /= id.substr(start, end - start);
    start = end + 1;
  }
  return path;
}

}  // namespace standin
}  // namespace corvane

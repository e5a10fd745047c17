/*
 * Converts a host id from the ANSI code page to UTF-16, then splits the wide text at backslash
 * characters into path levels, skipping empty names.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tools/standin_host/host_paths.h"

namespace corvane {
namespace standin {

std::filesystem::path PathFromHostId(const std::string& id) {
  std::filesystem::path path;
  if (id.empty()) return path;
  int size = static_cast<int>(id.size());
  // The first call only measures; should it fail and give 0, the wide text stays empty and an
  // empty path is returned.
  int length = ::MultiByteToWideChar(CP_ACP, 0, id.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, id.data(), size, &wide[0], length);
  size_t start = 0;
  while (start < wide.size()) {
    size_t end = wide.find(L'\\', start);
    if (end == std::wstring::npos) end = wide.size();
    if (end > start) path /= wide.substr(start, end - start);
    start = end + 1;
  }
  return path;
}

}  // namespace standin
}  // namespace corvane

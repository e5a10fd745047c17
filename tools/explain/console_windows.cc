/*
 * Sends text to a Windows console as UTF-16 through WriteConsoleW, converting from UTF-8 or from
 * the ANSI code page as the caller says. Text for a file or a pipe is written as the bytes it is.
 * AnsiToUtf8 goes from the ANSI code page to UTF-16 and then to UTF-8.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>
#include <cstdio>

#include "tools/explain/console.h"

namespace corvane {
namespace explain {

namespace {

// Calls MultiByteToWideChar twice: first to learn the length, then to convert. Empty input, or
// input over INT_MAX bytes, which the int count cannot hold, gives an empty string, and so does a
// first call that returns 0.
std::wstring ToWide(const std::string& text, UINT codePage) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  int size = static_cast<int>(text.size());
  int length =
      ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], length);
  }
  return wide;
}

}  // namespace

void WriteText(OutputStream stream, const std::string& text,
               TextEncoding encoding) {
  std::FILE* file = stream == OutputStream::kOut ? stdout : stderr;
  HANDLE handle = ::GetStdHandle(stream == OutputStream::kOut
                                     ? STD_OUTPUT_HANDLE
                                     : STD_ERROR_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, so a redirected stream falls through to
  // fwrite below.
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    // Flushes what stdio still buffers, so text written earlier through fwrite appears before this
    // console write.
    std::fflush(file);
    std::wstring wide =
        ToWide(text, encoding == TextEncoding::kUtf8 ? CP_UTF8 : CP_ACP);
    DWORD written = 0;
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                    &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

std::string AnsiToUtf8(const std::string& text) {
  std::wstring wide = ToWide(text, CP_ACP);
  // An empty wide text stands for empty input, input too long, or a failed conversion; each of
  // these gives "".
  if (wide.empty()) return std::string();
  int size = static_cast<int>(wide.size());
  int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                     0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &utf8[0], length,
                          nullptr, nullptr);
  }
  return utf8;
}

}  // namespace explain
}  // namespace corvane

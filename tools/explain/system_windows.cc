#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "tools/explain/system.h"

namespace corvane {
namespace explain {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// `size` bytes at `text` in `codePage` as UTF-16; false when `flags` ask
// for an error on bytes that do not convert and some do not.
bool ToWide(const char* text, size_t size, UINT codePage, DWORD flags,
            std::wstring* wide) {
  wide->clear();
  if (size == 0) return true;
  if (size > INT_MAX) return false;
  int length = ::MultiByteToWideChar(codePage, flags, text,
                                     static_cast<int>(size), nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<size_t>(length));
  return ::MultiByteToWideChar(codePage, flags, text, static_cast<int>(size),
                               &(*wide)[0], length) == length;
}

std::string FromWide(const std::wstring& wide, UINT codePage) {
  if (wide.empty() || wide.size() > INT_MAX) return std::string();
  int size = static_cast<int>(wide.size());
  int length = ::WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr,
                                     0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(codePage, 0, wide.data(), size, &text[0], length,
                          nullptr, nullptr);
  }
  return text;
}

}  // namespace

void WriteText(OutputStream stream, const std::string& utf8,
               OutputForm form) {
  std::FILE* file = stream == OutputStream::kOut ? stdout : stderr;
  HANDLE handle = ::GetStdHandle(stream == OutputStream::kOut
                                     ? STD_OUTPUT_HANDLE
                                     : STD_ERROR_HANDLE);
  std::wstring wide;
  ToWide(utf8.data(), utf8.size(), CP_UTF8, 0, &wide);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    // Characters, not bytes: right whatever the console's code page.
    std::fflush(file);
    DWORD written = 0;
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                    &written, nullptr);
    return;
  }
  std::string bytes = form == OutputForm::kJson ? utf8 : FromWide(wide, CP_ACP);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
}

std::string HostTextToUtf8(const std::string& text, size_t* replaced) {
  std::wstring wide;
  if (ToWide(text.data(), text.size(), CP_ACP, MB_ERR_INVALID_CHARS, &wide)) {
    return FromWide(wide, CP_UTF8);
  }
  // Character by character: the shortest run of bytes that converts is one
  // character; a byte that starts none becomes U+FFFD.
  std::string utf8;
  size_t bad = 0;
  std::wstring piece;
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    for (size_t n = 1; n <= 4 && i + n <= text.size(); ++n) {
      if (ToWide(text.data() + i, n, CP_ACP, MB_ERR_INVALID_CHARS, &piece)) {
        length = n;
        break;
      }
    }
    if (length == 0) {
      utf8 += kReplacement;
      ++bad;
      ++i;
    } else {
      utf8 += FromWide(piece, CP_UTF8);
      i += length;
    }
  }
  if (replaced != nullptr) *replaced += bad;
  return utf8;
}

bool UserLanguageIsJapanese() {
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

bool MakeFullPath(const std::string& path, std::string* full) {
  if (path.empty()) return false;
  DWORD size = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::vector<char> buffer(size);
  DWORD length = ::GetFullPathNameA(path.c_str(), size, buffer.data(), nullptr);
  if (length == 0 || length >= size) return false;
  full->assign(buffer.data(), length);
  return true;
}

}  // namespace explain
}  // namespace corvane

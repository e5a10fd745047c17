/*
 * Moves text between UTF-8, UTF-16 and the system ANSI code page for the Windows side of the tool,
 * and ToWide and FromWide are the two conversions that nearly every other function goes through.
 * Output goes to a console as UTF-16 characters, and to a redirected stream as bytes. Paths that
 * arrive in UTF-8 are widened before the wide file calls, while the host's own folder path is
 * passed to the ANSI call unchanged. Files and standard input are read through one loop, in 64 KiB
 * blocks, up to a byte limit.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, whose types it takes.
#include <shellapi.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <utility>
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
  // The API counts bytes in an int, so a larger input is refused here rather than cut short by the
  // cast.
  if (size > INT_MAX) return false;
  // The first call, with no buffer, only measures the UTF-16 length. With MB_ERR_INVALID_CHARS it
  // returns 0 when any byte sequence is invalid, and that is how HostTextToUtf8 tests a run of
  // bytes.
  int length = ::MultiByteToWideChar(codePage, flags, text,
                                     static_cast<int>(size), nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<size_t>(length));
  // The second call fills the string, and it succeeds only when it writes exactly the length that
  // was measured.
  return ::MultiByteToWideChar(codePage, flags, text, static_cast<int>(size),
                               &(*wide)[0], length) == length;
}

// Converts with no flags and no default-character query, so characters that `codePage` lacks do
// not make it fail. It gives an empty string for empty or overlong input, or when the size query
// fails.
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
  // The UTF-8 text is widened once up front: the console path writes it, and the byte path
  // converts it on from there.
  ToWide(utf8.data(), utf8.size(), CP_UTF8, 0, &wide);
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so output redirected to a file or pipe falls
  // through to byte output. Before the console write, the C stream is flushed so that earlier
  // bytes written to it come out first.
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    // Characters, not bytes: right whatever the console's code page.
    std::fflush(file);
    DWORD written = 0;
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                    &written, nullptr);
    return;
  }
  // JSON keeps its UTF-8 bytes for any reader. Plain text is re-encoded to the ANSI code page,
  // where a character the page lacks is replaced rather than dropped.
  std::string bytes = form == OutputForm::kJson ? utf8 : FromWide(wide, CP_ACP);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
}

std::string HostTextToUtf8(const std::string& text, size_t* replaced) {
  std::wstring wide;
  // The fast path is taken when the whole text converts strictly, and then nothing is replaced.
  if (ToWide(text.data(), text.size(), CP_ACP, MB_ERR_INVALID_CHARS, &wide)) {
    return FromWide(wide, CP_UTF8);
  }
  // Character by character: the shortest run of bytes that converts is one
  // character; a byte that starts none becomes U+FFFD.
  std::string utf8;
  size_t bad = 0;
  std::wstring piece;
  // For each position, runs of 1 to 4 bytes are tried and the first that converts is taken. For a
  // two-byte character whose lead byte fails alone, n=1 fails and n=2 gives length 2. When no run
  // converts, one U+FFFD is written and the scan moves one byte on, so `bad` counts bytes, not
  // characters.
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    // The condition `i + n <= text.size()` keeps each run inside the text, so near the end fewer
    // than four lengths are tried.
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
  // The count is added to, not set, so one counter can total many calls.
  if (replaced != nullptr) *replaced += bad;
  return utf8;
}

bool UserLanguageIsJapanese() {
  // PRIMARYLANGID drops the sublanguage, so any Japanese variant counts.
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

namespace {

// An empty result stands both for empty input and for a failed conversion, and callers below treat
// empty as a failure or as nothing.
std::wstring Utf8ToWide(const std::string& utf8) {
  std::wstring wide;
  ToWide(utf8.data(), utf8.size(), CP_UTF8, 0, &wide);
  return wide;
}

// Closes a file handle when it goes.
class ScopedFile {
 public:
  // Takes ownership of the handle. INVALID_HANDLE_VALUE is CreateFileW's failure value, so only an
  // opened handle is closed.
  explicit ScopedFile(HANDLE handle) : handle(handle) {}
  ~ScopedFile() {
    if (valid()) ::CloseHandle(handle);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;

  bool valid() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle; }

 private:
  HANDLE handle;
};

// Reads `file` to its end, at most `limit` bytes.
ReadOutcome ReadAll(HANDLE file, size_t limit, std::string* bytes) {
  std::string read;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                    &got, nullptr)) {
      // A pipe whose writer has finished ends this way.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      return ReadOutcome::kFailed;
    }
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    read.append(buffer.data(), got);
    // The check follows the append, so a file of exactly `limit` bytes is read whole. With limit
    // 10, the eleventh byte gives kTooLarge and `*bytes` is left as it was.
    if (read.size() > limit) return ReadOutcome::kTooLarge;
  }
  *bytes = std::move(read);
  return ReadOutcome::kRead;
}

}  // namespace

// Ignores argv and parses the wide command line, so arguments outside the ANSI code page keep
// their characters. Entry 0 (the program) is skipped, and a parse failure gives an empty list.
std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(FromWide(wide[i], CP_UTF8));
  }
  ::LocalFree(wide);
  return arguments;
}

// The text is returned unchanged, because CommandLineArguments already yields UTF-8.
std::string TypedToUtf8(const std::string& typed) { return typed; }

bool TypedToHostText(const std::string& typed, std::string* host) {
  std::wstring wide = Utf8ToWide(typed);
  // Empty input clears `host` and succeeds. Input too long for the API, or UTF-8 that widens to
  // nothing, clears `host` and fails when the input was not empty.
  if (wide.empty() || wide.size() > INT_MAX) {
    host->clear();
    return wide.empty();
  }
  int size = static_cast<int>(wide.size());
  // A UTF-8 system code page holds every character, and takes no flags.
  bool utf8 = ::GetACP() == CP_UTF8;
  // WC_NO_BEST_FIT_CHARS stops look-alike substitution, so a character without an exact form sets
  // `defaulted` and the call fails instead of changing the text.
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* usedDefault = utf8 ? nullptr : &defaulted;
  int length = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr,
                                     0, nullptr, usedDefault);
  if (length <= 0 || defaulted) return false;
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, &text[0], length,
                        nullptr, usedDefault);
  if (defaulted) return false;
  *host = text;
  return true;
}

std::string Utf8ToHostText(const std::string& utf8) {
  return FromWide(Utf8ToWide(utf8), CP_ACP);
}

bool MakeFullFolderPath(const std::string& path, std::string* full) {
  std::wstring wide = Utf8ToWide(path);
  if (wide.empty()) return false;
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::vector<wchar_t> buffer(size);
  // The first call returned the size including the terminator, and this one returns the length
  // without it. A result not below `size` means the buffer was short, and that is refused.
  DWORD length = ::GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
  if (length == 0 || length >= size) return false;
  std::wstring made(buffer.data(), length);
  // The trailing separator lets a file name be appended directly. A root such as `C:\` already has
  // one.
  if (made.back() != L'\\' && made.back() != L'/') made += L'\\';
  *full = FromWide(made, CP_UTF8);
  return true;
}

PathKind KindOfPath(const std::string& path) {
  std::wstring wide = Utf8ToWide(path);
  DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES
                                  : ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNothing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kFolder;
  // A device name such as CON is reported as kOther. Anything that is neither a folder nor a
  // device counts as a file.
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::kOther;
  return PathKind::kFile;
}

bool HostFolderExists(const std::string& hostPath) {
  // The host's own path, read in the ANSI code page as the plug-in's file
  // calls read it.
  DWORD attributes = ::GetFileAttributesA(hostPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

ReadOutcome ReadFileAtPath(const std::string& path, size_t limit,
                           std::string* bytes) {
  switch (KindOfPath(path)) {
    case PathKind::kNothing:
      return ReadOutcome::kNoFile;
    case PathKind::kFolder:
    case PathKind::kOther:
      return ReadOutcome::kNotAFile;
    case PathKind::kFile:
      break;
  }
  // The sharing flags let other programs go on writing, renaming or deleting the file while it is
  // read.
  ScopedFile file(
      ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return ReadOutcome::kFailed;
  // A name such as CON or a pipe's opens as something else than a file.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    return ReadOutcome::kNotAFile;
  }
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) return ReadOutcome::kFailed;
  // The size is checked before reading, so an oversized file is refused unread. ReadAll still
  // enforces the limit if the file grows meanwhile.
  if (static_cast<uint64_t>(size.QuadPart) > limit) {
    return ReadOutcome::kTooLarge;
  }
  return ReadAll(file.get(), limit, bytes);
}

ReadOutcome ReadStandardInput(size_t limit, std::string* bytes) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  // GetStdHandle gives null when no input is attached and INVALID_HANDLE_VALUE on error, and both
  // count as a failure.
  if (input == nullptr || input == INVALID_HANDLE_VALUE) {
    return ReadOutcome::kFailed;
  }
  return ReadAll(input, limit, bytes);
}

}  // namespace explain
}  // namespace corvane

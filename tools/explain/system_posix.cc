#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/explain/system.h"

namespace corvane {
namespace explain {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the well-formed UTF-8 sequence at `text[i]`, or 0 when
// there is none: no overlong forms, surrogates or values past U+10FFFF.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
  auto byte = [&](size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
  };
  unsigned lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  unsigned second = byte(i + 1);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    unsigned next = byte(i + k);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceAt(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Owns one iconv conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }

  // Converts one character or more from `*in`, advancing it; false, with
  // `*in` where it was, when the bytes there cannot be converted.
  bool Step(const char** in, size_t* left, std::string* out) {
    char buffer[256];
    char* inText = const_cast<char*>(*in);
    char* outText = buffer;
    size_t room = sizeof buffer;
    size_t result = iconv(cd, &inText, left, &outText, &room);
    int error = errno;
    out->append(buffer, static_cast<size_t>(outText - buffer));
    bool moved = inText != *in;
    *in = inText;
    if (result != static_cast<size_t>(-1)) return true;
    if (error == E2BIG || moved) return true;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return false;
  }

 private:
  iconv_t cd;
};

}  // namespace

void WriteText(OutputStream stream, const std::string& utf8, OutputForm) {
  std::FILE* file = stream == OutputStream::kOut ? stdout : stderr;
  std::fwrite(utf8.data(), 1, utf8.size(), file);
  std::fflush(file);
}

std::string HostTextToUtf8(const std::string& text, size_t* replaced) {
  if (IsUtf8(text)) return text;
  std::string utf8;
  size_t bad = 0;
  // The host's texts come from a Japanese Windows: code page 932, which
  // glibc's iconv knows as CP932.
  Converter converter("UTF-8", "CP932");
  const char* in = text.data();
  size_t left = text.size();
  while (left > 0) {
    if (converter.valid() && converter.Step(&in, &left, &utf8)) continue;
    // Without iconv's table only ASCII is certain.
    if (!converter.valid() && static_cast<unsigned char>(*in) < 0x80) {
      utf8 += *in;
    } else {
      utf8 += kReplacement;
      ++bad;
    }
    ++in;
    --left;
  }
  if (replaced != nullptr) *replaced += bad;
  return utf8;
}

bool UserLanguageIsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as not set, as it does for setlocale.
    if (value != nullptr && value[0] != '\0') {
      return value[0] == 'j' && value[1] == 'a';
    }
  }
  return false;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string TypedToUtf8(const std::string& typed) {
  return HostTextToUtf8(typed, nullptr);
}

bool TypedToHostText(const std::string& typed, std::string* host) {
  *host = typed;
  return true;
}

std::string Utf8ToHostText(const std::string& utf8) { return utf8; }

bool MakeFullFolderPath(const std::string& path, std::string* full) {
  std::error_code failure;
  std::filesystem::path absolute = std::filesystem::absolute(path, failure);
  if (failure || path.empty()) return false;
  std::string made = absolute.lexically_normal().string();
  if (made.empty() || made.back() != '/') made += '/';
  *full = made;
  return true;
}

PathKind KindOfPath(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return PathKind::kNothing;
  if (S_ISDIR(status.st_mode)) return PathKind::kFolder;
  if (S_ISREG(status.st_mode)) return PathKind::kFile;
  return PathKind::kOther;
}

bool HostFolderExists(const std::string& hostPath) {
  // As the platform layer makes a path of the host's: every backslash
  // stands for a separator.
  std::string path = hostPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return KindOfPath(path) == PathKind::kFolder;
}

namespace {

// Reads `descriptor` to its end, at most `limit` bytes.
ReadOutcome ReadAll(int descriptor, size_t limit, std::string* bytes) {
  std::string read;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadOutcome::kFailed;
    if (got == 0) break;
    read.append(buffer, static_cast<size_t>(got));
    if (read.size() > limit) return ReadOutcome::kTooLarge;
  }
  *bytes = std::move(read);
  return ReadOutcome::kRead;
}

}  // namespace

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
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return ReadOutcome::kFailed;
  struct stat status;
  ReadOutcome outcome = ReadOutcome::kNotAFile;
  // The path may have changed since it was asked about.
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    outcome = static_cast<uint64_t>(status.st_size) > limit
                  ? ReadOutcome::kTooLarge
                  : ReadAll(descriptor, limit, bytes);
  }
  ::close(descriptor);
  return outcome;
}

ReadOutcome ReadStandardInput(size_t limit, std::string* bytes) {
  return ReadAll(STDIN_FILENO, limit, bytes);
}

}  // namespace explain
}  // namespace corvane

// What corvane-explain takes from the system: its command line, the user's
// language, files and folders, the host's texts in UTF-8, and the way its
// output reaches the user. One implementation per platform; nothing else in
// the tool calls the system.
//
// Three forms of text meet here:
// - Typed texts: the command line's arguments, and paths made from them.
//   On Windows they are UTF-8, converted from the UTF-16 command line, so
//   that any name the user can type survives, even one outside the ANSI
//   code page; files named by them are opened through the wide functions.
//   Elsewhere they are the bytes as given.
// - Host texts: bytes as the host gives them to the plug-in, in the
//   system's ANSI code page (code page 932 on a Japanese Windows).
// - UTF-8: every text the tool composes for the user.
//
// A Windows console is given the output as characters, so it shows right
// whatever the console's code page; a file or a pipe gets the text in the
// ANSI code page, or in UTF-8 for JSON. Elsewhere output is UTF-8.
//
// Functions only; any thread.

#ifndef CORVANE_TOOLS_EXPLAIN_SYSTEM_H_
#define CORVANE_TOOLS_EXPLAIN_SYSTEM_H_

#include <cstddef>
#include <string>
#include <vector>

namespace corvane {
namespace explain {

enum class OutputStream { kOut, kError };
// How text for a file or a pipe is written: kText in the ANSI code page on
// Windows, kJson always in UTF-8.
enum class OutputForm { kText, kJson };

// Writes `utf8` to the stream, as `form` says.
void WriteText(OutputStream stream, const std::string& utf8, OutputForm form);

// The program's arguments after its name, as typed texts. On Windows they
// are read from the process's UTF-16 command line, and `argv` is not used;
// elsewhere they are `argv`'s.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// `typed` in UTF-8: on Windows it is already; elsewhere as HostTextToUtf8
// reads it.
std::string TypedToUtf8(const std::string& typed);

// `typed` as the host would have it, in the ANSI code page. False when a
// character of it has no place in that code page (on Windows; elsewhere
// the bytes are kept as they are, and this never fails).
bool TypedToHostText(const std::string& typed, std::string* host);

// `text`, a host's text, in UTF-8. On Windows it is read in the ANSI code
// page; elsewhere a text that is valid UTF-8 stays as it is and any other
// is read in code page 932. What cannot be read becomes U+FFFD, one for
// each byte, and adds that number of bytes to `*replaced` when it is not
// null.
std::string HostTextToUtf8(const std::string& text, size_t* replaced);

// `utf8` as a host's text. On Windows a character outside the ANSI code
// page becomes the code page's default character ('?'); elsewhere the text
// stays UTF-8, which HostTextToUtf8 takes back as it is.
std::string Utf8ToHostText(const std::string& utf8);

// True when the user's language is Japanese: on Windows the user's UI
// language (primary language 0x11); elsewhere the first of LC_ALL,
// LC_MESSAGES and LANG that is set begins with "ja".
bool UserLanguageIsJapanese();

// The typed folder `path` made absolute as the system does it for this
// process (on Windows GetFullPathNameW; elsewhere against the current
// directory, with "." and ".." taken out), ending in a separator. False
// when the path cannot be made absolute (no current directory, or the
// result would not fit).
bool MakeFullFolderPath(const std::string& path, std::string* full);

// What stands at a typed path.
enum class PathKind { kNothing, kFolder, kFile, kOther };
PathKind KindOfPath(const std::string& path);

// True when the host's path `hostPath`, in which backslashes part the
// folders as in the host's ids, names an existing folder.
bool HostFolderExists(const std::string& hostPath);

enum class ReadOutcome { kRead, kNoFile, kNotAFile, kTooLarge, kFailed };
// Reads the regular file at the typed path into `*bytes` when it holds at
// most `limit` bytes. A folder, a pipe or a device is kNotAFile, and is not
// read: it could block or never end.
ReadOutcome ReadFileAtPath(const std::string& path, size_t limit,
                           std::string* bytes);
// Reads standard input to its end, as bytes (no line ends are changed),
// into `*bytes`: kTooLarge once more than `limit` bytes came, kFailed on an
// error.
ReadOutcome ReadStandardInput(size_t limit, std::string* bytes);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_SYSTEM_H_

// What corvane-explain takes from the system: the user's language, a full
// path, the host's texts in UTF-8, and the way its output reaches the user.
// One implementation per platform; nothing else in the tool calls the
// system.
//
// The tool composes every text it shows in UTF-8. The host's texts are
// bytes of the system's ANSI code page (code page 932 on a Japanese
// Windows) and are converted with HostTextToUtf8 before they join one. A
// Windows console is given the text as characters, so it shows right
// whatever the console's code page; a file or a pipe gets the text in the
// ANSI code page, or in UTF-8 for JSON. Elsewhere output is UTF-8.
//
// Functions only; any thread.

#ifndef CORVANE_TOOLS_EXPLAIN_SYSTEM_H_
#define CORVANE_TOOLS_EXPLAIN_SYSTEM_H_

#include <cstddef>
#include <string>

namespace corvane {
namespace explain {

enum class OutputStream { kOut, kError };
// How text for a file or a pipe is written: kText in the ANSI code page on
// Windows, kJson always in UTF-8.
enum class OutputForm { kText, kJson };

// Writes `utf8` to the stream, as `form` says.
void WriteText(OutputStream stream, const std::string& utf8, OutputForm form);

// `text`, a host's text (or a command-line argument), in UTF-8. On Windows
// it is read in the ANSI code page; elsewhere a text that is valid UTF-8
// stays as it is and any other is read in code page 932. What cannot be
// read becomes U+FFFD, one for each byte, and adds that number of bytes to
// `*replaced` when it is not null.
std::string HostTextToUtf8(const std::string& text, size_t* replaced);

// True when the user's language is Japanese: on Windows the user's UI
// language (primary language 0x11); elsewhere the first of LC_ALL,
// LC_MESSAGES and LANG that is set begins with "ja".
bool UserLanguageIsJapanese();

// `path` made absolute as the system does it for this process: on Windows
// GetFullPathNameA; elsewhere against the current directory, with "." and
// ".." taken out. False when the path cannot be made absolute (no current
// directory, or the result would not fit).
bool MakeFullPath(const std::string& path, std::string* full);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_SYSTEM_H_

// The console of corvane-explain: how its output reaches the user.
//
// The host's texts are bytes of the system's ANSI code page. A Windows
// console shows them as the characters they stand for only when told which
// code page they are in, so text for a console goes out as characters;
// text for a file or a pipe goes out as the bytes it is. Elsewhere texts
// pass through unchanged. One implementation per platform.

#ifndef CORVANE_TOOLS_EXPLAIN_CONSOLE_H_
#define CORVANE_TOOLS_EXPLAIN_CONSOLE_H_

#include <string>

namespace corvane {
namespace explain {

enum class OutputStream { kOut, kError };
enum class TextEncoding { kAnsi, kUtf8 };

// Writes `text`, in `encoding`, to the stream.
void WriteText(OutputStream stream, const std::string& text,
               TextEncoding encoding);

// `text`, bytes of the ANSI code page, in UTF-8. Outside Windows texts are
// taken to be UTF-8 already and returned as they are.
std::string AnsiToUtf8(const std::string& text);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_CONSOLE_H_

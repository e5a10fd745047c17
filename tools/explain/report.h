// The two forms in which corvane-explain tells an Explanation: text for a
// person, in the user's language, and JSON for a program, with English keys
// and outcome names whatever the language. Both are UTF-8: the host's
// texts, bytes of the ANSI code page, are converted (HostTextToUtf8), and
// what does not convert becomes U+FFFD. The JSON object counts those bytes
// in "replacedBytes", so a JSON reader never fails on it.

#ifndef CORVANE_TOOLS_EXPLAIN_REPORT_H_
#define CORVANE_TOOLS_EXPLAIN_REPORT_H_

#include <string>

#include "tools/explain/explanation.h"
#include "tools/explain/wording.h"

namespace corvane {
namespace explain {

// Lines ending in "\n": the header's findings, the article's folder, each
// group, the trace lines as the plug-in writes them, when the plug-in acts,
// and a summary line that begins with "Summary: " ("まとめ: " in Japanese).
std::string TextReport(const Explanation& explanation, Language language);

// One JSON object on one line, ending in "\n". Its "reason" and "summary"
// texts are in `language`.
std::string JsonReport(const Explanation& explanation, Language language);

// `utf8` as a JSON string, in its quotes, with every control byte escaped.
std::string JsonString(const std::string& utf8);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_REPORT_H_

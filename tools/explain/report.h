// The two forms in which corvane-explain tells an Explanation: text for a
// person, and JSON for a program. Both keep the host's texts as they are,
// bytes of the system's ANSI code page; the caller converts the JSON to
// UTF-8 where that differs.

#ifndef CORVANE_TOOLS_EXPLAIN_REPORT_H_
#define CORVANE_TOOLS_EXPLAIN_REPORT_H_

#include <string>

#include "tools/explain/explanation.h"

namespace corvane {
namespace explain {

// Lines ending in "\n": the header's findings, the article's folder, each
// group, the trace lines, when the plug-in acts, and a summary line that
// begins with "Summary: ".
std::string TextReport(const Explanation& explanation);

// One JSON object on one line, ending in "\n".
std::string JsonReport(const Explanation& explanation);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_REPORT_H_

// The Xref field of a header as a folded field holds it. The plug-in reads
// only its first line; the groups on the continuation lines are never
// handled, and corvane-explain names them so that the user learns why their
// copies stay unread.
//
// Functions only; any thread.

#ifndef CORVANE_TOOLS_EXPLAIN_XREF_FIELD_H_
#define CORVANE_TOOLS_EXPLAIN_XREF_FIELD_H_

#include <string>
#include <vector>

namespace corvane {
namespace explain {

// The continuation lines of the first Xref field of `header`, found as the
// plug-in's own parser finds the field: each without its leading blanks
// and its line end; blank lines are left out. Empty when the field has
// none, or there is no field.
std::vector<std::string> XrefContinuationLines(const std::string& header);

// The groups an Xref line names: each blank-separated word up to its
// first ':'.
std::vector<std::string> GroupsOnXrefLine(const std::string& line);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_XREF_FIELD_H_

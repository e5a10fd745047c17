// What the plug-in did to the stand-in host, as transcript lines: helpers
// that spell out the lines a session test expects, and that read them from
// the host's journal. Each line ends in a line feed, so that a failure
// shows a diff of lines. For tests only.

#ifndef CORVANE_TESTS_HOST_SESSION_EFFECTS_H_
#define CORVANE_TESTS_HOST_SESSION_EFFECTS_H_

#include <initializer_list>
#include <string>

#include "tools/standin_host/host_state.h"
#include "tools/standin_host/transcript.h"

namespace corvane {
namespace test {

using Effects = std::string;

inline Effects Steps(std::initializer_list<Effects> parts) {
  Effects all;
  for (const Effects& part : parts) all += part;
  return all;
}

inline std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

inline Effects StatusAsked(const std::string& mailId, int answer) {
  return "BKA_GetStatus(" + Quoted(mailId) + ") -> " + std::to_string(answer) +
         "\n";
}

inline Effects HeaderAsked(const std::string& mailId) {
  return "BKA_GetHeader(" + Quoted(mailId) + ")\n";
}

// A trace line: its three writes, labels shown decoded.
inline Effects Traced(const std::string& label, const std::string& value) {
  return "debug " + Quoted(label) + "\ndebug " + Quoted(value) +
         "\ndebug \"\\n\"\n";
}

// A copy marked read: its trace line, then the host asked to set the flag.
inline Effects Marked(const std::string& copy) {
  return Traced("既読対象メールID:", copy) + "BKA_SetStatus(" + Quoted(copy) +
         ", 1, 0)\n";
}

// Every event of the host's journal since `first`, host calls of any kind
// included, so that a call nobody expected shows.
inline Effects AllEventsSince(const standin::HostState& host, size_t first) {
  Effects effects;
  const auto& journal = host.Journal();
  for (size_t i = first; i < journal.size(); ++i) {
    effects += standin::DescribeEvent(journal[i]) + "\n";
  }
  return effects;
}

// The events of the journal that show what the plug-in decided: the
// statuses and headers it asked for, its trace writes and its marks.
inline Effects DecisionsIn(const standin::HostState& host) {
  Effects effects;
  for (const standin::HostEvent& event : host.Journal()) {
    if (event.kind == standin::HostEvent::Kind::kDebugWrite ||
        event.function == "BKA_GetStatus" ||
        event.function == "BKA_GetHeader" ||
        event.function == "BKA_SetStatus") {
      effects += standin::DescribeEvent(event) + "\n";
    }
  }
  return effects;
}

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_HOST_SESSION_EFFECTS_H_

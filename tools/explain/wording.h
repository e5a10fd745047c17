// The two languages corvane-explain speaks, and the one way its texts pick
// theirs: every sentence is written in both, side by side where it is used,
// and its values are filled in by number, so that each language keeps its
// own word order.
//
// The texts are UTF-8. The Japanese ones use the words of README-ja.txt.

#ifndef CORVANE_TOOLS_EXPLAIN_WORDING_H_
#define CORVANE_TOOLS_EXPLAIN_WORDING_H_

#include <initializer_list>
#include <string>

namespace corvane {
namespace explain {

enum class Language { kEnglish, kJapanese };

// The language of the user who runs the tool (see UserLanguageIsJapanese).
Language UserLanguage();

// Reads a --lang value, "ja" or "en"; false for any other.
bool ParseLanguage(const std::string& value, Language* language);

// `english` or `japanese`, as `language` says.
inline const char* Say(Language language, const char* english,
                       const char* japanese) {
  return language == Language::kJapanese ? japanese : english;
}

// `text` with "{1}" replaced by the first of `values`, "{2}" by the second,
// and so on; other text is kept as it is.
std::string Fill(const std::string& text,
                 std::initializer_list<std::string> values);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_WORDING_H_

/*
 * Picks the tool's language, from the user's system or a --lang value, and fills the numbered
 * "{n}" slots of its sentences.
 */
#include "tools/explain/wording.h"

#include "tools/explain/system.h"

namespace corvane {
namespace explain {

Language UserLanguage() {
  return UserLanguageIsJapanese() ? Language::kJapanese : Language::kEnglish;
}

bool ParseLanguage(const std::string& value, Language* language) {
  if (value == "ja") {
    *language = Language::kJapanese;
  } else if (value == "en") {
    *language = Language::kEnglish;
  } else {
    return false;
  }
  return true;
}

std::string Fill(const std::string& text,
                 std::initializer_list<std::string> values) {
  std::string filled;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a single digit from 1 to 9 forms a slot. "{0}", "{10}" and a number past the count of
    // values stay literal. Fill("{2} of {1}", {"a", "b"}) gives "b of a".
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' &&
        text[i + 1] <= '9' && text[i + 2] == '}') {
      size_t index = static_cast<size_t>(text[i + 1] - '1');
      if (index < values.size()) {
        filled += values.begin()[index];
        i += 2;
        continue;
      }
    }
    filled += text[i];
  }
  return filled;
}

}  // namespace explain
}  // namespace corvane

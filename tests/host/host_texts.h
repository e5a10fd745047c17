// How the stand-in host hands out its texts, as a parameter of the session
// tests: each from storage of its own, or all in one buffer that each of its
// calls overwrites, as some hosts do. For tests only.

#ifndef CORVANE_TESTS_HOST_HOST_TEXTS_H_
#define CORVANE_TESTS_HOST_HOST_TEXTS_H_

#include <string>

#include "gtest/gtest.h"

namespace corvane {
namespace test {

enum class HostTexts { kSeparate, kSharedBuffer };

inline std::string NameOf(HostTexts texts) {
  return texts == HostTexts::kSharedBuffer ? "SharedBuffer" : "Separate";
}

// Names a suite's cases by the way the host hands out its texts.
inline std::string HostTextsName(
    const ::testing::TestParamInfo<HostTexts>& info) {
  return NameOf(info.param);
}

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_HOST_HOST_TEXTS_H_

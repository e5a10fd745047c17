#include "tools/explain/xref_field.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace explain {
namespace {

using Lines = std::vector<std::string>;

TEST(XrefFieldTest, FindsTheContinuationLines) {
  const struct {
    std::string header;
    Lines lines;
  } cases[] = {
      {"Xref: news a:1 b:2\r\n\r\n", {}},
      {"Xref: news a:1\r\n\tb:2\r\n\r\n", {"b:2"}},
      // Blanks or tabs, LF line ends, and the field's name in any case.
      {"XREF: news a:1\n  b:2 c:3 \n\t\td:4\nSubject: x\n\n",
       {"b:2 c:3", "d:4"}},
      // Only the first Xref field counts, as for the plug-in.
      {"Xref: news a:1\r\n\tb:2\r\nXref: other\r\n\tc:3\r\n\r\n", {"b:2"}},
      // A continuation line of another field, or of the body, is none of
      // Xref's.
      {"Subject: x\r\n\ty\r\nXref: news a:1\r\n\r\n\tb:2\r\n", {}},
      // A blank continuation line holds nothing.
      {"Xref: news a:1\r\n \r\n\tb:2\r\n\r\n", {"b:2"}},
      {"Subject: no Xref\r\n\r\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XrefContinuationLines(c.header), c.lines) << c.header;
  }
}

TEST(XrefFieldTest, NamesTheGroupsOfALine) {
  const struct {
    std::string line;
    Lines groups;
  } cases[] = {
      {"fj.comp.lang.cpp:502", {"fj.comp.lang.cpp"}},
      {"a:1  b:2\tc", {"a", "b", "c"}},
      {"a:1:2 :3", {"a", ""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GroupsOnXrefLine(c.line), c.groups) << c.line;
  }
}

}  // namespace
}  // namespace explain
}  // namespace corvane

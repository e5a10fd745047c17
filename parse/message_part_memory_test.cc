// What parsing costs in memory, for texts built to exhaust it: the parse may
// keep the tree it builds and one line buffer, nothing per level or line.
//
// The bytes are counted as tests/allocation_count.h says; under the address
// sanitizer the tests here still parse and check the tree, without the
// count.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gtest/gtest.h"
#include "parse/message_part.h"
#include "parse/message_part_test_util.h"
#include "tests/allocation_count.h"

namespace corvane {
namespace {

using test::CopyText;
using test::ForEachPart;
using test::kCountsAllocations;
using test::MaxDepth;
using test::ScopedAllocationCount;

// What the tree must hold: each line as an entry with its text, each
// sub-part, each boundary copy.
std::size_t StoredBytes(const MessagePart& top) {
  std::size_t bytes = 0;
  ForEachPart(top, [&](const MessagePart& part, int depth) {
    if (depth > 1) bytes += sizeof(MessagePart);
    if (part.Boundary() != nullptr) bytes += std::strlen(part.Boundary()) + 1;
    for (const LineList* list :
         {&part.HeaderLines(), &part.BodyLines(), &part.TrailerLines()}) {
      for (const LineNode* node = list->Head(); node != nullptr;
           node = node->next) {
        bytes += sizeof(LineNode) + node->length + 1;
      }
    }
  });
  return bytes;
}

// One line buffer (65540 bytes) and a little.
constexpr std::size_t kWorkingBytes = 65540 + 1024;

// Parses `text` as a whole message and checks that the parse held no more
// than the tree it built and kWorkingBytes. The figures go to the test
// report under `label`.
void ExpectParsedInBoundedMemory(const std::string& label,
                                 const std::string& text, MessagePart& part) {
  std::unique_ptr<char[]> copy = CopyText(text);
  const char* cursor = copy.get();
  std::size_t peak;
  {
    ScopedAllocationCount count;
    part.Parse(&cursor, nullptr);
    peak = count.Peak();
  }
  const std::size_t stored = StoredBytes(part);
  // The tree grows with the text: for these texts, whose worst case is a
  // part with three lines for every 50 bytes, by a small factor.
  EXPECT_LE(stored, 8 * text.size());
  ::testing::Test::RecordProperty(label + "_text_bytes",
                                  std::to_string(text.size()));
  ::testing::Test::RecordProperty(label + "_stored_bytes",
                                  std::to_string(stored));
  if (kCountsAllocations) {
    ::testing::Test::RecordProperty(label + "_peak_bytes",
                                    std::to_string(peak));
    EXPECT_LE(peak, stored + kWorkingBytes) << "stored " << stored;
  }
}

TEST(MessagePartMemoryTest, TenMegabyteHeader) {
  std::string text;
  const std::string filler(70, 'v');
  for (int line = 0; text.size() < 10 * 1024 * 1024; ++line) {
    text += "X-Filler-" + std::to_string(line) + ": " + filler + "\r\n";
    if (line % 1000 == 0) text += "\t" + filler + "\r\n";
    if (line % 50000 == 0) {
      text += "X-Long: " + std::string(300000, 'w') + "\r\n";
    }
  }
  text += "\r\n";
  MessagePart part;
  ExpectParsedInBoundedMemory("header", text, part);
  EXPECT_EQ(nullptr, part.FirstChild());
}

TEST(MessagePartMemoryTest, HundredThousandLevelsStayAtTheDepthLimit) {
  constexpr int kLevels = 100000;
  for (bool sameBoundary : {false, true}) {
    SCOPED_TRACE(sameBoundary ? "same boundary" : "a boundary per level");
    std::string text;
    for (int level = 1; level <= kLevels; ++level) {
      const std::string boundary =
          sameBoundary ? "b" : "b" + std::to_string(level) + ".";
      text += "Content-Type: multipart/mixed; boundary=" + boundary +
              "\r\n\r\n--" + boundary + "\r\n";
    }
    text += "\r\nleaf\r\n";
    MessagePart part;
    ExpectParsedInBoundedMemory(sameBoundary ? "same" : "own", text, part);
    EXPECT_EQ(MessagePart::kMaxDepth, MaxDepth(part));
  }
}

}  // namespace
}  // namespace corvane

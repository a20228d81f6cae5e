#include "runtime/buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/console.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

// The full-size buffer with no texts around its message.
constexpr WorkBufferVariant kBareTexts{kWorkBufferParagraphs, "", ""};

// The message as it stands on the screen, with its number and code.
std::string freeMemoryLine(const std::string& bytes6, const char* code) {
  return "* only this much free memory available = " + bytes6 + ", code = " + code + " ";
}

TEST(WorkBuffer, ShortageShowsTheLargestBlockAndTheCode) {
  struct Case {
    uint16_t freeParagraphs;
    std::string number;
  };
  for (const Case& c : {Case{2500, " 40000"}, Case{0, "     0"}, Case{0x0FBF, " 64496"}}) {
    test::TestPc pc;
    pc.machine().freeParagraphs = c.freeParagraphs;
    Console console(pc.services());
    WorkBuffer buffer(pc.services(), console, kBareTexts);
    pc.type("x");
    pc.services().bios().setCursorPosition(0, 3, 0);
    buffer.allocateWorkBuffer();
    EXPECT_TRUE(buffer.allocationFailed());
    EXPECT_FALSE(buffer.held());
    EXPECT_EQ(pc.row(3).substr(0, 59), freeMemoryLine(c.number, "08")) << c.freeParagraphs;
    EXPECT_TRUE(pc.keys.keys.empty()) << "a key is awaited";
    buffer.freeWorkBuffer();
    EXPECT_FALSE(buffer.releaseFailed()) << "nothing to give back";
  }
}

TEST(WorkBuffer, TextsAroundTheMessage) {
  struct Case {
    WorkBufferVariant variant;
    int row, column;  // where the message starts, from row 3, column 10
    int rowAfter, columnAfter;
  };
  const Case cases[] = {
      {{0x0D80, "\r\n\n ", "\r\n"}, 5, 1, 6, 0},
      {{kWorkBufferParagraphs, "\r\n\n ", "\r\n"}, 5, 1, 6, 0},
      {{kWorkBufferParagraphs, " ", "\r\n"}, 3, 11, 4, 0},
      {{kWorkBufferParagraphs, "", "\r\n"}, 3, 10, 4, 0},
      {kBareTexts, 3, 10, 3, 69},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + std::string(c.variant.before) + "\" and \"" + std::string(c.variant.after) + "\"");
    test::TestPc pc;
    Console console(pc.services());
    WorkBuffer buffer(pc.services(), console, c.variant);
    pc.type("x");
    pc.services().bios().setCursorPosition(0, 3, 10);
    buffer.showFreeMemory(0x07, 0x1234);
    EXPECT_EQ(pc.row(c.row).substr(c.column, 59), freeMemoryLine(" 74560", "07").substr(0, 59));
    EXPECT_EQ(pc.machine().cursorRow, c.rowAfter);
    EXPECT_EQ(pc.machine().cursorColumn, c.columnAfter);
  }
}

// DOS is asked for the variant's size, no more and no less: a PC with one
// paragraph too few refuses it, and one with just enough gives it.
TEST(WorkBuffer, AsksDosForTheVariantsSize) {
  constexpr WorkBufferVariant kCopyBlock{0x0D80, "", ""};
  for (uint16_t free : {uint16_t{0x0D7F}, uint16_t{0x0D80}}) {
    test::TestPc pc;
    pc.machine().freeParagraphs = free;
    Console console(pc.services());
    WorkBuffer buffer(pc.services(), console, kCopyBlock);
    pc.type("x");
    buffer.allocateWorkBuffer();
    EXPECT_EQ(buffer.allocationFailed(), free < 0x0D80) << free;
    EXPECT_EQ(buffer.sizeBytes(), 55296u);
    buffer.freeWorkBuffer();
  }
}

TEST(WorkBuffer, AllocateClearAndFree) {
  test::TestPc pc;
  Console console(pc.services());
  WorkBuffer buffer(pc.services(), console, kBareTexts);
  buffer.allocateWorkBuffer();
  ASSERT_FALSE(buffer.allocationFailed());
  ASSERT_TRUE(buffer.held());
  ASSERT_NE(buffer.data(), nullptr);
  EXPECT_EQ(buffer.sizeBytes(), 64512u);
  std::fill_n(buffer.data(), buffer.sizeBytes(), 0xA5);
  buffer.clearWorkBuffer();
  EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + buffer.sizeBytes(), [](uint8_t b) { return b == 0; }));
  uint16_t segment = buffer.segment();
  buffer.freeWorkBuffer();
  EXPECT_FALSE(buffer.releaseFailed());
  EXPECT_FALSE(buffer.held());
  EXPECT_TRUE(pc.services().dos().memoryAt(segment).empty()) << "given back";
}

}  // namespace
}  // namespace zel

#include "runtime/buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "runtime/console.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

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
    WorkBuffer buffer(pc.services(), console, workBufferVariant("lptext"));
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
    const char* program;
    int row, column;  // where the message starts, from row 3, column 10
    int rowAfter, columnAfter;
  };
  const Case cases[] = {
      {"dskcopy", 5, 1, 6, 0},  {"rslarge", 5, 1, 6, 0},  {"filecm", 3, 11, 4, 0},
      {"bkhdisk", 3, 10, 4, 0}, {"lptext", 3, 10, 3, 69},
  };
  for (const Case& c : cases) {
    test::TestPc pc;
    Console console(pc.services());
    WorkBuffer buffer(pc.services(), console, workBufferVariant(c.program));
    pc.type("x");
    pc.services().bios().setCursorPosition(0, 3, 10);
    buffer.showFreeMemory(0x07, 0x1234);
    EXPECT_EQ(pc.row(c.row).substr(c.column, 59), freeMemoryLine(" 74560", "07").substr(0, 59)) << c.program;
    EXPECT_EQ(pc.machine().cursorRow, c.rowAfter) << c.program;
    EXPECT_EQ(pc.machine().cursorColumn, c.columnAfter) << c.program;
  }
}

TEST(WorkBuffer, SizesAndUnknownPrograms) {
  EXPECT_EQ(workBufferVariant("fmtcopy").sizeParagraphs, 0x0D80);
  EXPECT_EQ(workBufferVariant("dskcopy").sizeParagraphs, 0x0D80);
  for (const char* program : {"bkhdisk", "bkdir", "bklarge", "rslarge", "filecm", "lptext"})
    EXPECT_EQ(workBufferVariant(program).sizeParagraphs, 0x0FC0) << program;
  EXPECT_THROW(workBufferVariant("keyval"), std::out_of_range);
}

TEST(WorkBuffer, AllocateClearAndFree) {
  test::TestPc pc;
  Console console(pc.services());
  WorkBuffer buffer(pc.services(), console, workBufferVariant("filecm"));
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

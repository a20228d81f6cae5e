#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/testpc.h"

namespace zel {
namespace {

TEST(Console, WriteTextStopsAtNulOrAfter512Characters) {
  test::TestPc pc;
  Console console(pc.services());
  std::string long600(600, 'x');
  pc.services().bios().setCursorPosition(0, 0, 0);
  console.writeText(long600.c_str());
  // 512 characters from row 0: six full rows and 32 cells of the seventh.
  EXPECT_EQ(pc.machine().cursorRow, 6);
  EXPECT_EQ(pc.machine().cursorColumn, 32);
  EXPECT_NE(pc.character(6, 32), 'x');
  console.writeText("");
  EXPECT_EQ(pc.machine().cursorColumn, 32);
}

TEST(Console, IndentAndMessageLine) {
  test::TestPc pc;
  Console console(pc.services());
  pc.services().bios().setCursorPosition(0, 4, 10);
  console.indentCursor();
  EXPECT_EQ(pc.machine().cursorRow, 4);
  EXPECT_EQ(pc.machine().cursorColumn, 13);
  console.showMessageLine("\r\n\n", "* hello *");
  EXPECT_EQ(pc.row(6).substr(3, 9), "* hello *");
  EXPECT_EQ(pc.machine().cursorColumn, 12);
}

TEST(Console, ReplyEchoesOnlyFrom20hTo7Ah) {
  struct Case {
    const char* script;
    uint8_t reply;
    bool echoed;
  };
  for (const Case& c : {Case{"a", 'a', true}, Case{"A", 'A', true}, Case{"{Esc}", 0x1B, false}, Case{"{{", '{', false},
                        Case{"z", 'z', true}, Case{"{Enter}", 0x0D, false}, Case{"{F1}", 0x00, false}}) {
    test::TestPc pc;
    Console console(pc.services());
    console.keepCursorShape(6, 7);
    pc.type(c.script);
    pc.services().bios().setCursorPosition(0, 10, 20);
    EXPECT_EQ(console.readReply(), c.reply) << c.script;
    EXPECT_EQ(pc.machine().cursorColumn, c.echoed ? 21 : 20) << c.script;
    if (c.echoed) {
      EXPECT_EQ(pc.character(10, 20), c.reply);
    }
    EXPECT_EQ(pc.machine().cursorStart & 0x20, 0x20) << "cursor hidden after the reply";
  }
}

TEST(Console, ReadLineFillsTheField) {
  test::TestPc pc;
  Console console(pc.services());
  LineBuffer buffer;
  buffer.maximum = 30;
  char name[30];
  pc.type("abc{Enter}");
  console.readLine(buffer, name, FieldFill::Zeros);
  EXPECT_EQ(std::string(name, 4), std::string("abc\0", 4));
  EXPECT_EQ(name[29], '\0');
  char label[11];
  pc.type("{Enter}");
  console.readLine(buffer, label, FieldFill::Blanks);
  EXPECT_EQ(std::string(label, 11), std::string(11, ' '));
}

}  // namespace
}  // namespace zel

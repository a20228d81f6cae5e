#include "runtime/doserror.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/console.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

TEST(ShowDosError, MessageOneBlankLineBelowAtColumnThree) {
  struct Case {
    uint8_t code;
    DosErrorStyle style;
    std::string shown;  // from column 3 of the message row
  };
  const Case cases[] = {
      {0x02, DosErrorStyle::Flush, "* file not found * "},
      {0x02, DosErrorStyle::LeadingBlank, " * file not found * "},
      {0x05, DosErrorStyle::Flush, "* access denied  * "},
      {0x07, DosErrorStyle::Flush, "* unknown error code * "},
      {0xFF, DosErrorStyle::Flush, "* unknown error code * "},
      {0xFF, DosErrorStyle::LeadingBlank, " * unknown error code * "},
      {0x52, DosErrorStyle::Flush, "* cannot create subdirectory * "},
      {0x1C, DosErrorStyle::LeadingBlank, " * printer out of paper * "},
      {0x10, DosErrorStyle::Flush, "* attempt to remove current directory * "},
      {0x22, DosErrorStyle::LeadingBlank, " * invalid disk change * "},
  };
  for (const Case& c : cases) {
    test::TestPc pc;
    Console console(pc.services());
    pc.services().bios().setCursorPosition(0, 4, 20);
    showDosError(console, c.style, static_cast<DosError>(c.code));
    std::string name = "code " + std::to_string(c.code);
    EXPECT_EQ(pc.row(5), std::string(80, ' ')) << name << ": a blank line between";
    EXPECT_EQ(pc.row(6).substr(0, 3 + c.shown.size() + 1), "   " + c.shown + " ") << name;
    // The message ends in CR LF LF: what follows starts one blank line lower.
    EXPECT_EQ(pc.machine().cursorRow, 8) << name;
    EXPECT_EQ(pc.machine().cursorColumn, 0) << name;
  }
}

TEST(ShowDosError, OnlyTheListedCodesHaveTheirOwnMessage) {
  const uint8_t listed[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0B, 0x0D, 0x0F, 0x10,
                            0x12, 0x13, 0x15, 0x1C, 0x1D, 0x1E, 0x22, 0x50, 0x52, 0xDF};
  int own = 0;
  for (int code = 0; code < 256; ++code) {
    bool isUnknown = dosErrorMessage(static_cast<uint8_t>(code)) == "* unknown error code * \r\n\n";
    if (!isUnknown) ++own;
  }
  EXPECT_EQ(own, static_cast<int>(std::size(listed)));
  for (uint8_t code : listed) {
    std::string_view message = dosErrorMessage(code);
    EXPECT_EQ(message.substr(0, 2), "* ") << int(code);
    EXPECT_EQ(message.substr(message.size() - 6), " * \r\n\n") << int(code);
  }
}

}  // namespace
}  // namespace zel

#include "runtime/platform/terminal/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "tests/support/judges.h"

namespace zel {
namespace {

// glibc's IBM437 converter is the judge for the printable half of the table.
std::string iconvCp437(uint8_t code) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == iconv_t(-1)) return {};
  char in[1] = {char(code)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, PrintableCodesMatchGlibc) {
  if (iconvCp437('A') != "A") ZEL_JUDGE_MISSING("the IBM437 converter of iconv");
  for (int code = 0x20; code <= 0xFE; ++code) {
    if (code == 0x7F) continue;
    EXPECT_EQ(cp437Utf8(uint8_t(code)), iconvCp437(uint8_t(code))) << std::hex << code;
  }
}

TEST(Cp437, ControlCodesShowTheVgaPictures) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  const Case cases[] = {{0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x07, U'•'}, {0x0A, U'◙'},  {0x0D, U'♪'},
                        {0x10, U'►'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x7F, U'⌂'}, {0xFF, 0x00A0}};
  for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(c.code), c.unicode) << int(c.code);
  EXPECT_EQ(cp437Utf8(0x02), "☻");
  EXPECT_EQ(cp437Utf8(0xC4), "─");
}

TEST(Cp437, Utf8EncodesEveryLength) {
  std::string out;
  for (char32_t c : {U'A', U'é', U'─', U'😀'}) appendUtf8(c, out);
  EXPECT_EQ(out, "Aé─😀");
}

}  // namespace
}  // namespace zel

#include "runtime/format.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/platform/machine/clock.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

std::string hex(uint8_t value) {
  auto digits = hexByte(value);
  return std::string(digits.begin(), digits.end());
}

TEST(Format, HexByteGivesUpperCaseDigits) {
  EXPECT_EQ(hex(0x00), "00");
  EXPECT_EQ(hex(0xFF), "FF");
  EXPECT_EQ(hex(0x0A), "0A");
  EXPECT_EQ(hex(0x9F), "9F");
  char word[5] = "....";
  hexWord(0x1AF0, word);
  EXPECT_STREQ(word, "1AF0");
}

TEST(Format, BcdTableDigitsAreTheDecimalDigits) {
  for (int n = 0; n < 100; ++n) EXPECT_EQ(hex(BcdTable[n]), (n < 10 ? "0" : "") + std::to_string(n));
}

TEST(Format, DecimalWordWritesDigitsOnlyRightAligned) {
  struct Case {
    uint16_t value;
    int width;
    std::string before, after;
  };
  for (const Case& c : {Case{7, 3, "   ", "  7"}, Case{65535, 5, "     ", "65535"}, Case{0, 3, "   ", "  0"},
                        Case{42, 5, "xxxxx", "xxx42"}}) {
    std::string field = c.before;
    decimalWord(c.value, field.data(), c.width);
    EXPECT_EQ(field, c.after) << c.value;
  }
}

TEST(Format, DecimalLongBlanksTheFieldAndKeepsTheLastDigits) {
  struct Case {
    uint32_t value;
    int width;
    std::string expected;
  };
  for (const Case& c : {Case{123456, 10, "    123456"}, Case{123456, 4, "3456"}, Case{10005, 6, " 10005"},
                        Case{0, 6, "     0"}, Case{99999999, 8, "99999999"}, Case{40000, 6, " 40000"},
                        Case{100000000 - 1, 10, "  99999999"}, Case{20000, 5, "20000"}}) {
    std::string field = std::string(static_cast<size_t>(c.width), 'x');
    decimalLong(c.value, field.data(), c.width);
    EXPECT_EQ(field, c.expected) << c.value;
  }
}

TEST(Format, DateTimeStampOnTheTestClock) {
  struct Case {
    const char* moment;
    const char* stamp;
  };
  for (const Case& c : {Case{"1999-12-31 23:59:07", "date = 12/31/99     time = 23:59:07"},
                        Case{"2001-01-01 00:05:00", "date = 01/01/01     time = 00:05:00"},
                        Case{"2005-07-04 09:08:01", "date = 07/04/05     time = 09:08:01"}}) {
    test::TestPc pc;
    ASSERT_TRUE(startTestClock(pc.machine(), c.moment));
    std::string buffer(40, '#');
    fillDateTimeStamp(pc.services().dos(), buffer.data());
    EXPECT_EQ(buffer.substr(0, 35), c.stamp);
    EXPECT_EQ(buffer.substr(35), "#####") << "only 35 bytes are written";
  }
}

TEST(Clock, TestClockAdvancesAndRejectsBadMoments) {
  test::TestPc pc;
  EXPECT_FALSE(startTestClock(pc.machine(), "1999-02-30 10:00:00"));
  EXPECT_FALSE(startTestClock(pc.machine(), "1999-12-31"));
  EXPECT_FALSE(startTestClock(pc.machine(), "1979-12-31 10:00:00"));
  ASSERT_TRUE(startTestClock(pc.machine(), "1999-12-31 23:59:59"));
  DosTime first = pc.services().dos().getTime();
  EXPECT_EQ(first.second, 59);
  DosDate date = pc.services().dos().getDate();
  EXPECT_EQ(date.year, 1999);
  EXPECT_EQ(date.dayOfWeek, 5);  // a Friday
}

}  // namespace
}  // namespace zel

#pragma once
// Conversions that fill the numeric places of message templates, and the
// date/time stamp of every banner.
#include <array>
#include <cstdint>

#include "runtime/layer.h"

namespace zel {

class DosServices;

// Entry n is the packed-BCD byte of n (0 to 99): its two hex digits are
// the two decimal digits of n.
inline constexpr std::array<uint8_t, 100> BcdTable = [] {
  std::array<uint8_t, 100> table{};
  for (int n = 0; n < 100; ++n) table[n] = static_cast<uint8_t>((n / 10) * 16 + n % 10);
  return table;
}();

// The two hex digits (upper case) of a byte, high nibble first; inline, as
// a dump makes them for every byte it shows.
inline std::array<char, 2> hexByte(uint8_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

// Four hex digits of `value`, high byte first, at `place`.
void hexWord(uint16_t value, char* place);

// The decimal digits of `value` into the field of `width` characters so
// that the last digit lands in its last character; positions left of the
// number are not touched.
void decimalWord(uint16_t value, char* field, int width);

// Blanks the field, then writes the decimal digits of `value` right-aligned;
// a number longer than the field keeps its last `width` digits.
void decimalLong(uint32_t value, char* field, int width);

// "date = mm/dd/yy     time = hh:mm:ss": 35 characters, no terminator.
inline constexpr int kDateTimeStampBytes = 35;
using DateTimeStamp = std::array<char, kDateTimeStampBytes>;

// Reads the DOS date and time and copies the filled stamp into `buffer`
// (35 bytes); nothing else of the caller's is touched.
void fillDateTimeStamp(DosServices& dos, char* buffer);

}  // namespace zel

#include "runtime/format.h"

#include <cstring>

#include "runtime/services.h"

namespace zel {
namespace {

// Two decimal digits of n (0-99) with a leading zero, through the BCD table.
void twoDigits(uint8_t n, char* place) {
  std::array<char, 2> digits = hexByte(BcdTable[n % 100]);
  place[0] = digits[0];
  place[1] = digits[1];
}

constexpr char kStampTemplate[] = "date =   /  /       time =   :  :  ";
static_assert(sizeof(kStampTemplate) - 1 == kDateTimeStampBytes);

}  // namespace

void hexWord(uint16_t value, char* place) {
  std::array<char, 2> high = hexByte(static_cast<uint8_t>(value >> 8));
  std::array<char, 2> low = hexByte(static_cast<uint8_t>(value & 0xFF));
  place[0] = high[0];
  place[1] = high[1];
  place[2] = low[0];
  place[3] = low[1];
}

void decimalWord(uint16_t value, char* field, int width) {
  char* position = field + width - 1;
  while (value >= 10) {
    *position-- = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  *position = static_cast<char>('0' + value);
}

// Works in groups of four digits, as the value is split at 10 000: a group
// below the top one is written with its inner zeros.
void decimalLong(uint32_t value, char* field, int width) {
  std::memset(field, ' ', static_cast<size_t>(width));
  char* position = field + width;
  uint32_t high = value / 10000;
  uint32_t low = value % 10000;
  for (;;) {
    for (int digits = 0; digits < 4; ++digits) {
      if (position == field) return;
      *--position = static_cast<char>('0' + low % 10);
      low /= 10;
      if (low == 0 && high == 0) return;
    }
    if (high == 0) return;
    low = high;
    high = 0;
  }
}

void fillDateTimeStamp(DosServices& dos, char* buffer) {
  DateTimeStamp stamp;
  std::memcpy(stamp.data(), kStampTemplate, kDateTimeStampBytes);
  DosDate date = dos.getDate();
  twoDigits(static_cast<uint8_t>(date.year % 100), &stamp[13]);
  twoDigits(date.month, &stamp[7]);
  twoDigits(date.day, &stamp[10]);
  DosTime time = dos.getTime();
  twoDigits(time.hour, &stamp[27]);
  twoDigits(time.minute, &stamp[30]);
  twoDigits(time.second, &stamp[33]);
  std::memcpy(buffer, stamp.data(), kDateTimeStampBytes);
}

}  // namespace zel

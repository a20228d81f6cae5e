#include "runtime/platform/volume/host/dostime.h"

namespace zel {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

PackedDateTime pack(int year, int month, int day, int hour, int minute, int second) {
  PackedDateTime value;
  value.date = static_cast<uint16_t>((year - kFirstYear) << 9 | month << 5 | day);
  value.time = static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
  return value;
}

}  // namespace

PackedDateTime dosDateTimeOf(time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return pack(kFirstYear, 1, 1, 0, 0, 0);
  int year = local.tm_year + 1900;
  if (year < kFirstYear) return pack(kFirstYear, 1, 1, 0, 0, 0);
  if (year > kLastYear) return pack(kLastYear, 12, 31, 23, 59, 58);
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  return pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
}

time_t secondsOf(PackedDateTime value) {
  std::tm local{};
  local.tm_year = (value.date >> 9) + kFirstYear - 1900;
  local.tm_mon = ((value.date >> 5) & 0x0F) - 1;
  local.tm_mday = value.date & 0x1F;
  local.tm_hour = value.time >> 11;
  local.tm_min = (value.time >> 5) & 0x3F;
  local.tm_sec = (value.time & 0x1F) * 2;
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace zel

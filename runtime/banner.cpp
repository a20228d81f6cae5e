#include "runtime/banner.h"

#include <algorithm>

namespace zel {
namespace {

// Code page 437 box characters.
constexpr char kVertical = '\xB3', kHorizontal = '\xC4';
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kLeftTee = '\xC3', kRightTee = '\xB4';

std::string field(std::string_view text, int lead, int width) {
  std::string inner(static_cast<size_t>(lead), ' ');
  inner += text;
  inner.resize(static_cast<size_t>(width), ' ');
  return inner;
}

std::string boxLine(char left, const std::string& inner, char right, bool padded, std::string_view end) {
  std::string line;
  if (padded) line += ' ';
  line += left;
  line += inner;
  line += right;
  if (padded) line += ' ';
  line += end;
  return line;
}

}  // namespace

Banner::Banner(const BannerVariant& variant) : variant_(variant) {
  const int width = variant.width;
  const bool padded = variant.padded;
  std::string rule(static_cast<size_t>(width), kHorizontal);
  std::string separator = variant.dashedSeparators
                              ? boxLine(kVertical, std::string(width, '-'), kVertical, padded, "\r\n")
                              : boxLine(kLeftTee, rule, kRightTee, padded, "\r\n");
  int bylineLead = (width - static_cast<int>(kBannerByline.size())) / 2;
  lines_[0] = boxLine(kTopLeft, rule, kTopRight, padded, "\r\n");
  lines_[1] = boxLine(kVertical, field(variant.title, variant.lead, width), kVertical, padded, "\r\n");
  lines_[2] = separator;
  lines_[3] = boxLine(kVertical, field(kBannerByline, bylineLead, width), kVertical, padded, "\r\n");
  lines_[4] = separator;
  lines_[5] = boxLine(kVertical, std::string(width, ' '), kVertical, padded, "\r\n");
  lines_[6] = boxLine(kBottomLeft, rule, kBottomRight, padded, variant.bottom);
}

void Banner::setStamp(const char* stamp) {
  std::copy(stamp, stamp + kDateTimeStampBytes, lines_[kStampLine].begin() + kStampOffset);
}

}  // namespace zel

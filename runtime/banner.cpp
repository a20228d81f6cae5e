#include "runtime/banner.h"

#include <algorithm>
#include <stdexcept>

namespace zel {
namespace {

// Code page 437 box characters.
constexpr char kVertical = '\xB3', kHorizontal = '\xC4';
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kLeftTee = '\xC3', kRightTee = '\xB4';

constexpr std::string_view kByline = "ZEL Utilities for Linux";

// Start: "\r\n\n" or "\r\n" from row 0, or a cursor move to a row (start empty).
constexpr BannerVariant kVariants[] = {
    {"utilmenu", "\r\n\n", 0, false, 40, 8, "Execute ZEL Utilities", "\r\n"},
    {"fmtddhd", "\r\n\n", 0, false, 40, 3, "Format DD or HD 5 1/4 \" Diskette", "\r\n"},
    {"fmt360", "\r\n\n", 0, false, 40, 5, "Format 5 1/4 \" 360 KB Diskette", "\r\n"},
    {"autofmt", "\r\n\n", 0, false, 40, 2, "Auto Format 5 1/4 \" 360 KB Diskettes", "\r\n"},
    {"fmtcopy", "\r\n\n", 0, false, 40, 2, "Format + Copy 5 1/4 \" 360 kb Diskette", "\r\n\n"},
    {"dskcopy", "\r\n\n", 0, false, 40, 4, "Copy 5 1/4 \" 360 kb Diskette(s)", "\r\n\n"},
    {"dskcomp", "\r\n\n", 0, false, 40, 2, "Compare Two 5 1/4 \" 360 kb Diskettes", "\r\n\n"},
    {"showbpb", "\r\n\n", 0, true, 40, 6, "Display BIOS Parameter Block", "\r\n\n"},
    {"showdbt", "\r\n", 0, false, 40, 8, "Display Disk Base Table", "\r\n"},
    {"qdir", "\r\n\n", 0, false, 40, 8, "Quick Directory List", "\r\n\n", true},
    {"bkhdisk", "\r\n\n", 0, false, 41, 11, "Backup Hard Disk", "\r\n"},
    {"bkdir", "\r\n\n", 0, false, 41, 11, "Backup Directory", "\r\n"},
    {"bklarge", "\r\n\n", 0, true, 41, 9, "Backup Large File(s)", "\r\n"},
    {"rslarge", "\r\n\n", 0, true, 41, 10, "Restore Large File", "\r\n"},
    {"filecm", "\r\n\n", 0, true, 41, 11, "File Copy / Move", "\r\n"},
    {"txtconv", "\r\n\n", 0, true, 41, 7, "Copy and Convert Text File", "\r\n"},
    {"lptext", "\r\n\n", 0, true, 40, 7, "List / Print Text File", "\r\n"},
    {"lpany", "", 2, false, 40, 8, "List / Print Any File", "\r\n\n"},
    {"recedit", "\r\n\n", 0, true, 40, 9, "File Record Edit", "\r\n\n"},
    {"vollabel", "", 5, false, 40, 6, "Volume Label Create/Change", "\r\n\n"},
    {"keyval", "\r\n", 0, false, 40, 11, "Display Key Value", "\r\n"},
    {"eraseall", "", 5, false, 40, 4, "Erase All Files on Drive A or B", "\r\n\n"},
};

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

const BannerVariant& bannerVariant(std::string_view program) {
  for (const BannerVariant& variant : kVariants)
    if (variant.program == program) return variant;
  throw std::out_of_range("no banner for program " + std::string(program));
}

std::span<const BannerVariant> bannerVariants() { return kVariants; }

Banner::Banner(const BannerVariant& variant) : variant_(variant) {
  const int width = variant.width;
  const bool padded = variant.padded;
  std::string rule(static_cast<size_t>(width), kHorizontal);
  std::string separator = variant.dashedSeparators
                              ? boxLine(kVertical, std::string(width, '-'), kVertical, padded, "\r\n")
                              : boxLine(kLeftTee, rule, kRightTee, padded, "\r\n");
  int bylineLead = (width - static_cast<int>(kByline.size())) / 2;
  lines_[0] = boxLine(kTopLeft, rule, kTopRight, padded, "\r\n");
  lines_[1] = boxLine(kVertical, field(variant.title, variant.lead, width), kVertical, padded, "\r\n");
  lines_[2] = separator;
  lines_[3] = boxLine(kVertical, field(kByline, bylineLead, width), kVertical, padded, "\r\n");
  lines_[4] = separator;
  lines_[5] = boxLine(kVertical, std::string(width, ' '), kVertical, padded, "\r\n");
  lines_[6] = boxLine(kBottomLeft, rule, kBottomRight, padded, variant.bottom);
}

void Banner::setStamp(const char* stamp) {
  std::copy(stamp, stamp + kDateTimeStampBytes, lines_[kStampLine].begin() + kStampOffset);
}

}  // namespace zel

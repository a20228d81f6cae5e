#pragma once
// The seven-line boxed title banner of every program, with the date/time
// stamp in its sixth line.
#include <array>
#include <string>
#include <string_view>

#include "runtime/format.h"
#include "runtime/layer.h"

namespace zel {

inline constexpr std::string_view kBannerByline = "ZEL Utilities for Linux";

// How a program's banner is laid out. Each program keeps its own as a
// constant; one whose title or byline does not fit between the bars does
// not build.
struct BannerVariant {
  consteval BannerVariant(std::string_view start, int startRow, bool padded, int width, int lead,
                          std::string_view title, std::string_view bottom, bool dashedSeparators = false)
      : start(start),
        startRow(startRow),
        padded(padded),
        width(width),
        lead(lead),
        title(title),
        bottom(bottom),
        dashedSeparators(dashedSeparators) {
    if (width < static_cast<int>(kBannerByline.size()) || lead < 0 || lead + static_cast<int>(title.size()) > width)
      throw "a banner's title and byline fit between its bars";
  }

  std::string_view start;  // newline text written from row 0, column 0; empty: a cursor move
  int startRow;            // the cursor move's row (column 0) when `start` is empty
  bool padded;             // one blank before and after each line
  int width;               // between the vertical bars
  int lead;                // blanks before the title
  std::string_view title;
  std::string_view bottom;  // the end of line 7
  bool dashedSeparators;
};

inline constexpr int kBannerLines = 7;
inline constexpr int kStampLine = 5;    // the sixth line
inline constexpr int kStampOffset = 4;  // the stamp goes over the line from its fifth character

class Banner {
 public:
  // `variant` outlives the banner.
  explicit Banner(const BannerVariant& variant);
  // Copies the stamp over line 6 from its fifth character on.
  void setStamp(const char* stamp);
  // Line `index` (0-6) as code page 437 bytes, with its line end.
  const std::string& line(int index) const { return lines_[index]; }
  const BannerVariant& variant() const { return variant_; }

 private:
  const BannerVariant& variant_;
  std::array<std::string, kBannerLines> lines_;
};

}  // namespace zel

#pragma once
// The seven-line boxed title banner of every program, with the date/time
// stamp in its sixth line.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "runtime/format.h"
#include "runtime/layer.h"

namespace zel {

// How a program's banner is laid out: one row of the banner variants table.
struct BannerVariant {
  std::string_view program;
  std::string_view start;  // newline text written from row 0, column 0; empty: a cursor move
  int startRow = 0;        // the cursor move's row (column 0) when `start` is empty
  bool padded = false;     // one blank before and after each line
  int width = 40;          // between the vertical bars
  int lead = 0;            // blanks before the title
  std::string_view title;
  std::string_view bottom;  // the end of line 7
  bool dashedSeparators = false;
};

// The variant of `program`; throws std::out_of_range for an unknown name.
const BannerVariant& bannerVariant(std::string_view program);
// Every variant, in table order.
std::span<const BannerVariant> bannerVariants();

inline constexpr int kBannerLines = 7;
inline constexpr int kStampLine = 5;    // the sixth line
inline constexpr int kStampOffset = 4;  // the stamp goes over the line from its fifth character

class Banner {
 public:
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

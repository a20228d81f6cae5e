#pragma once
// showdbt: the eleven bytes of the diskette parameter table at vector 1Eh,
// one labelled line each, shown again on Enter.
#include "runtime/runtime.h"

namespace zel {

inline constexpr int kDiskBaseTableBytes = 11;
inline constexpr int kTableLineBytes = 65;  // text, value field, CR LF

class Showdbt {
 public:
  explicit Showdbt(Services& pc);
  // Runs passes until a key other than Enter.
  [[noreturn]] void run();

 private:
  void onePass();
  void fillLines();
  void drawBox();
  void showLines();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  std::array<uint8_t, kDiskBaseTableBytes> table_{};
  std::array<std::array<char, kTableLineBytes + 1>, kDiskBaseTableBytes> lines_{};
};

}  // namespace zel

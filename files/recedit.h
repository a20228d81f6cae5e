#pragma once
// recedit: any file of a drive A to F shown 192 bytes at a time as
// characters and hexadecimal digits, stepped through forward and back, and
// patched in place: up to 16 bytes typed in hexadecimal at a displacement
// of the shown block, the block then written back where it was read. The
// file's length never changes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/nodiscard.h"
#include "files/fileview.h"
#include "runtime/runtime.h"

namespace zel {

inline constexpr int kRecordBytes = 192;
inline constexpr int kRecordLineBytes = 32;
inline constexpr int kRecordNameBytes = 30;  // at most 29 characters
inline constexpr int kRecordLineMaximum = 52;
inline constexpr int kMaxModifiedBytes = 16;

// A typed modification "hh:bb,bb,...": the displacement (two lower-case hex
// digits) and the bytes from the fourth character on, lower-case hex digits
// taken in pairs, anything else skipped, an odd last digit ignored.
struct Modification {
  uint8_t displacement = 0;
  std::vector<uint8_t> bytes;
};
// Empty when the displacement is not two lower-case hex digits.
std::optional<Modification> parseModification(std::string_view typed);

class Recedit {
 public:
  explicit Recedit(Services& pc);
  // Runs passes until 'c' at the record prompt or a key that ends the
  // program; the start drive and directory are current again at the end.
  [[noreturn]] void run();

 private:
  // The outcome of a step of the block loop.
  enum class ZEL_NODISCARD Step : uint8_t { Next, ContinuePrompt, NewPass };

  void onePass();
  // False when the name is refused (reported).
  bool enterName();
  Step blockLoop();
  // Reads the block at the record position chosen by the last key.
  Step readBlock();
  void showBlock();
  Step modify();
  Step writeBack(uint32_t writeBytes);
  void showFailure(DosError error, bool trailingBlanks = false);
  void closeFile();
  void continuePrompt();
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  LineBuffer lineBuffer_{};
  std::array<char, kRecordNameBytes> name_{};
  std::array<char, kRecordLineMaximum> typed_{};
  std::array<uint8_t, kRecordBytes> record_{};
  uint32_t recordPosition_ = 0;
  uint32_t shownPosition_ = 0;
  uint16_t recordLength_ = 0;
  uint8_t lastKey_ = 0;
  uint16_t handle_ = 0;
  bool fileOpen_ = false;
};

}  // namespace zel

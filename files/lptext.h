#pragma once
// lptext: a text file of a drive A to F loaded whole into the work buffer as
// display text (bytes that cannot be shown as blanks, lines broken at a fixed
// width), then shown nineteen lines to a screen page or printed in pages of
// fifty-five lines with a heading, page numbers and a closing line count.
#include <array>
#include <cstdint>
#include <span>

#include "runtime/runtime.h"

namespace zel {

inline constexpr int kTextNameBytes = 35;  // the name field; at most 34 characters typed
inline constexpr int kTextReadBlockBytes = 4096;
inline constexpr uint32_t kMaxTextFileBytes = 64512;

// How the display text of one file is made, one read block after another:
// form feeds followed by a line break, bytes that cannot be shown as blanks,
// a line break after 75 stored bytes since the last line feed.
class TextLoader {
 public:
  // `buffer` receives the text; the caller clears it. The text ends at
  // sizeBytes() (or at a zero byte before it).
  explicit TextLoader(std::span<uint8_t> buffer) : buffer_(buffer) {}
  // Appends the converted `block`; false when the text would overrun the
  // buffer: it then ends with the last byte whose conversion fitted whole.
  bool append(std::span<const uint8_t> block);
  uint32_t sizeBytes() const { return position_; }

 private:
  std::span<uint8_t> buffer_;
  uint32_t position_ = 0;
  uint8_t column_ = 0;
};

class Lptext {
 public:
  explicit Lptext(Services& pc);
  // Runs passes until a key that ends the program; the start drive and
  // directory are current again at the end.
  [[noreturn]] void run();

 private:
  void onePass();
  void chooseDrive();
  void enterName();
  // False after an open failure or a refused size (the report is shown).
  bool openAndCheckSize();
  void showTooLarge(uint32_t sizeBytes);
  // False when the user gave up a text that did not fit (the file closed).
  bool loadText();
  // False after a read failure (reported, the file closed).
  bool readIntoBuffer(bool& cut);
  bool confirmCutText();
  // False when the user quit the listing (the file is then closed).
  bool listPages();
  void showPageHeading();
  void printPages();
  void printPageHeading();
  void closeAndReport();
  void showFailure(DosError error);
  void closeFile();
  void shortPrompt();
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  WorkBuffer buffer_;
  PrinterOutput printer_;
  LineBuffer lineBuffer_{};
  std::array<char, kTextNameBytes + 1> name_{};         // NUL-padded
  std::array<char, kTextNameBytes + 1> headingName_{};  // blank-padded
  uint8_t choice_ = ' ';
  uint16_t handle_ = 0;
  bool fileOpen_ = false;
  bool printerFailed_ = false;
  uint8_t pageNumber_ = 0;
  uint16_t lineTotal_ = 0;
  uint32_t textBytes_ = 0;  // the display text's length in the work buffer
  std::array<uint8_t, kTextReadBlockBytes> readBlock_{};
};

}  // namespace zel

#pragma once
// lpany: any file of a drive A to F shown 224 bytes at a time as a
// character and hexadecimal dump; in print mode each block shown can be
// sent to the printer, two blocks to a sheet.
#include <array>
#include <cstdint>

#include "base/nodiscard.h"
#include "files/fileview.h"
#include "runtime/runtime.h"

namespace zel {

inline constexpr int kDumpBlockBytes = 224;  // 7 lines of 32 bytes
inline constexpr int kDumpLineBytes = 32;
inline constexpr int kDumpNameBytes = 35;  // at most 34 characters typed
inline constexpr int kPrintBlockBytes = 1221;

enum class DumpMode : uint8_t { List, Print };

// How the dump ended: read the next block, or stop the file.
enum class ZEL_NODISCARD DumpEnd : uint8_t { Next, Stop };

// The character a byte shows as in a dump of `mode`.
uint8_t dumpCharacter(uint8_t byte, DumpMode mode);

class Lpany {
 public:
  explicit Lpany(Services& pc);
  // Runs passes until a key that ends the program; the start drive and
  // directory are current again at the end.
  [[noreturn]] void run();

 private:
  void onePass();
  void enterName();
  // Shows the blocks until the end of the file, a failure or a stop.
  void blockLoop();
  void paintDumpScreen();
  // Shows the seven lines of the block; in print mode also into the
  // print block text.
  void showBlock(DumpMode mode);
  DumpEnd listDump();
  DumpEnd printDump();
  void printBlock();
  void showFailure(DosError error);
  // False when the close failed (reported).
  bool closeFile();
  void endLines();
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  PrinterOutput printer_;
  LineBuffer lineBuffer_{};
  std::array<char, kDumpNameBytes + 1> name_{};  // NUL-padded
  uint8_t choice_ = ' ';
  uint16_t handle_ = 0;
  bool fileOpen_ = false;
  bool printerFailed_ = false;
  uint32_t blockPosition_ = 0;  // where the block on the screen starts in the file
  std::array<uint8_t, kDumpBlockBytes> block_{};
  std::array<char, kPrintBlockBytes> printBlock_{};
  int printBlockBytes_ = 0;
  int printedBlocks_ = 0;  // on the current sheet
};

}  // namespace zel

#pragma once
// showbpb: the layout of the disk in a drive A to F as its boot sector
// describes it (the BIOS parameter block, values derived from it, the OEM
// name, the volume name, where the root directory starts), shown again on
// Enter. It changes nothing on the disk.
#include <array>
#include <cstdint>

#include "base/bootparameters.h"
#include "base/nodiscard.h"
#include "diskinfo/volumename.h"
#include "runtime/runtime.h"

namespace zel {

// The boot sector's parameter block (bytes 0Bh to 1Fh) as DOS before 3.31
// sees it, 16 bits wide (the 16-bit sector count, the hidden sectors' low
// word), and what is derived from it.
struct ParameterBlock {
  BootParameters stored;
  uint16_t hiddenSectors = 0;
  uint16_t systemArea = 0;  // the word at 1Eh, or the sectors before the data area when its low byte is 0
  uint16_t rootSectors = 0;
  uint16_t rootFirstSector = 0;
};

// Reading a drive's boot sector and root directory's first sector; the
// code shown when one of them cannot be read.
enum class ParameterReadError : uint8_t { None = 0, BootSector = 1, RootDirectory = 2 };

class Showbpb {
 public:
  explicit Showbpb(Services& pc);
  // Runs passes until Esc at the drive question or a key other than Enter
  // after the figures.
  [[noreturn]] void run();

 private:
  enum class ZEL_NODISCARD PassEnd : uint8_t { NewPass, EndProgram };
  PassEnd onePass();
  uint8_t askDrive();
  void readParameterBlock(uint8_t drive);
  ParameterReadError readSectors(uint8_t drive);
  void showFigures();
  void showNames();
  void showLines();
  void showRootAddress();
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  DirectoryContext context_;
  Banner banner_;
  std::array<uint8_t, kBootSectorBytes> sector_{};
  std::array<char, 8> oemName_{};
  ParameterBlock block_{};
  VolumeName volumeName_{};
  FindArea findArea_{};
};

}  // namespace zel

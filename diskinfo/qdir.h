#pragma once
// qdir: one directory of a drive A to F, gathered by find first/next,
// sorted by name and shown twelve lines to a page, then the disk's and the
// directory's statistics with an attribute legend.
#include <array>
#include <cstdint>

#include "diskinfo/volumename.h"
#include "runtime/runtime.h"

namespace zel {

inline constexpr int kListLineBytes = 56;  // the display-ready line, CR LF included
inline constexpr int kListSlots = 512;     // at most 511 entry lines and the end marker
inline constexpr int kDirectoryNameBytes = 11;
inline constexpr int kTypedNameBytes = 17;

// One entry as shown: name, extension, time, date, size or "[sdir]", the
// attribute in hex, CR LF. The end marker is 56 bytes of FFh.
using DirectoryListLine = std::array<uint8_t, kListLineBytes>;

struct DirectoryTotals {
  uint32_t sizeBytes = 0;       // the sizes as listed
  uint32_t allocatedBytes = 0;  // each size rounded up to whole clusters
};

class Qdir {
 public:
  explicit Qdir(Services& pc);
  // Runs passes until Esc or a key that ends the program; the start drive
  // and directory are current again at the end.
  [[noreturn]] void run();

 private:
  void onePass();
  void chooseDrive();
  void readClusterSize();
  // False after an error (the error box is shown).
  bool chooseDirectory();
  bool collectEntries();
  void addListLine();
  void listAndReport();
  // False when Esc stopped the listing.
  bool showListPages();
  void showPageHeader();
  // Writes up to twelve lines from `pageStart`; the count written.
  int showPage(int pageStart);
  int nextPageStart(int pageStart, int shown);
  void showDirectoryStatistics();
  void showErrorBox(const char* message);
  void showDosErrorBox(DosError error);
  void askAfterError();
  // Moves the cursor `columns` to the right on its row.
  void moveRight(int columns);
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  uint8_t drive_ = 2;
  VolumeName volumeName_{};
  std::array<char, kDirectoryNameBytes> directoryName_{};
  std::array<uint8_t, kBootSectorBytes> bootSector_{};
  uint16_t clusterBytes_ = 0;
  LineBuffer lineBuffer_{};
  std::array<char, kTypedNameBytes + 1> typedName_{};
  std::array<char, 2 + 2 + kTypedNameBytes + 4 + 1> pattern_{};  // "X:/name/*.*" or "X:*.*"
  FindArea findArea_{};
  std::array<DirectoryListLine, kListSlots> list_{};
  uint16_t entryCount_ = 0;
  DirectoryTotals totals_{};
};

}  // namespace zel

#pragma once
// The PC's drive bay: a panel over the program's screen that lists drives
// A: to F: and their media and changes the diskettes in A: and B: while a
// program waits; a new diskette it makes is empty (never formatted) or
// fresh from a 360 KB or 1.2 MB format. The hot key F12 opens it from any key wait; the key never
// reaches a program (the BIOS keyboard service the programs read, INT 16h
// 00h, reports no F11 or F12 on a PC). Changes go through the same media
// actions as key scripts: a program sees them at its next disk access.
// The printer line shows LPT1's kind (file, command, queue, PDF or a
// simulated status) and where it prints; L takes it offline (status 08h)
// and back, for this session only. S saves a picture of the program's
// screen (without the bay) in the PC's folder screenshots/.
#include <array>
#include <string>
#include <vector>

#include "base/freshdiskette.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/terminal/display.h"

namespace zel {

inline constexpr KeyPair kDriveBayKey{0x00, 0x86};  // F12

class DriveBay {
 public:
  // All three outlive the bay.
  DriveBay(MachineState& machine, Display& display, KeySource& keys);
  // Shows the bay until Esc or F12. The text memory, cursor and cursor
  // shape are then as they were before, so the program gets its screen
  // back exactly.
  void open();

 private:
  // Acts on one key of the drive list; false when the bay closes.
  bool handleKey(KeyPair key);
  void insertFromBox();
  void insertBoxImage(const std::string& name);
  void chooseNewDiskette();
  void makeNewDiskette(const FreshFormat* format);
  void saveScreenshot();
  // False, with the bay's message saying why, when the change was refused.
  bool changeSelected(int kind, const std::string& path);
  std::vector<std::string> boxImages() const;
  std::string boxPath() const;

  void paint();
  void paintDrives();
  void paintPrinter();
  // A list in place of the drives, under its title; `chosen` highlighted.
  void paintList(const std::string& title, const std::vector<std::string>& items, size_t chosen);
  void put(int row, int column, const std::string& text, uint8_t attribute, int width);
  void show();
  KeyPair nextKey();

  MachineState& machine_;
  Display& display_;
  KeySource& keys_;
  std::array<uint8_t, kTextMemoryBytes> programScreen_{};  // the screen under the bay
  int selected_ = 0;                                       // 0 = A:
  std::string message_;                                    // the bay's last word, on its bottom line
};

}  // namespace zel

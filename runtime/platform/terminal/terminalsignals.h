#pragma once
// Keeps the terminal restorable from signal handlers. The handlers need the
// restore bytes and termios in static storage: this is the one global with
// state in the terminal code, set by install() and cleared by uninstall().
#include <termios.h>

#include <string_view>

namespace zel {

struct TerminalModes {
  int ttyFd = -1;
  termios original{};  // restored on leave
  termios raw{};       // set on enter
  std::string_view enterBytes;  // written on enter (alternate screen, keyboard flags)
  std::string_view leaveBytes;  // written on leave
  int wakeFd = -1;  // a non-blocking pipe: 'W' after SIGWINCH, 'C' after SIGCONT
  bool ownsModes = true;  // false: only SIGWINCH and SIGCONT are watched
};

// Copies `modes`, installs the handlers and an exit hook. Does not enter the modes.
void installTerminalSignals(const TerminalModes& modes);
// Sets raw mode and writes the enter bytes (also done again after SIGCONT).
void enterTerminalModes();
// Writes the leave bytes and restores the original termios if entered. Async-signal-safe.
void leaveTerminalModes();
// Replaces the enter and leave bytes (at most 64 each), with the signals blocked.
void setTerminalModeBytes(std::string_view enterBytes, std::string_view leaveBytes);
// Leaves the modes and puts the previous signal handlers back.
void uninstallTerminalSignals();

}  // namespace zel

#pragma once
// Keeps the terminal restorable from signal handlers. The handlers need the
// restore bytes and termios in static storage: this is the one global with
// state in the terminal code, set by install() and cleared by uninstall().
//
// A process that owns the modes restores the terminal before every signal
// whose default action ends the process (all but SIGKILL, which cannot be
// caught, and SIGXFSZ, which the programs ignore so that a write past the
// file-size limit fails with EFBIG) and then dies of that signal; a signal
// the process was started with ignored stays ignored. SIGTSTP gives the
// terminal back and stops; SIGCONT sets it up again.
#include <sys/types.h>
#include <termios.h>

#include <string_view>

#include "runtime/platform/internals.h"

namespace zel {

struct TerminalModes {
  int ttyFd = -1;
  termios original{};           // restored on leave
  termios raw{};                // set on enter
  std::string_view enterBytes;  // written on enter (alternate screen, keyboard flags)
  std::string_view leaveBytes;  // written on leave
  int wakeFd = -1;              // a non-blocking pipe: 'W' after SIGWINCH, 'C' after SIGCONT
  bool ownsModes = true;        // false: only SIGWINCH and SIGCONT are watched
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
// In a forked child that runs a program of its own: every handler back to
// its default (signals ignored stay ignored, as across exec) and the
// parent's terminal forgotten, without touching the terminal.
void forgetTerminalSignals();

// Stops this process as SIGTSTP does: the terminal given back first (when
// this process owns the modes), the process stopped until SIGCONT, then the
// terminal set up again and a repaint asked for. Where nothing could
// continue it (an orphaned process group: no shell with job control), the
// kernel drops the stop and this returns at once. Async-signal-safe.
void stopWithTheTerminal();

// Waits for `child` to end and returns its wait status, following its
// stops: when the child stops (SIGTSTP sent to it alone, SIGSTOP), this
// process stops too, so that the stop reaches the shell, which takes the
// terminal back; when this process is continued (`fg` continues the whole
// process group), it sets the terminal up again and continues the child,
// which repaints. Returns 0 when there is no such child to wait for.
int waitForChild(pid_t child);

}  // namespace zel

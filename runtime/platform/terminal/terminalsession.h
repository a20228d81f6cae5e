#pragma once
// The PC's screen and keyboard on the controlling terminal (/dev/tty).
#include <termios.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/terminalshadow.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/keyboard/keydecoder.h"
#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/terminal/display.h"
#include "runtime/platform/terminal/renderer.h"
#include "runtime/platform/terminal/terminalprofile.h"

namespace zel {

struct TerminalOptions {
  int escDelayMs = 25;    // a lone Esc byte is the Esc key after this much silence
  bool ownsModes = true;  // false: a child of a running PC session; don't enter/leave modes
};

// Replies to the start-up queries found in terminal input.
struct TerminalReplies {
  bool kittyKeyboard = false;     // CSI ? flags u: the kitty keyboard protocol is there
  bool deviceAttributes = false;  // CSI ? ... c: the primary device attributes answer
};

// Removes the replies to CSI ? u and CSI c from `bytes`, leaving the keys typed meanwhile.
TerminalReplies takeTerminalReplies(std::string& bytes);

// One session on /dev/tty. While a session that owns the modes lives, the
// terminal is in raw mode (ISIG off, so Ctrl-C is a key) on the alternate
// screen, with kitty keyboard flags pushed when the terminal has them. They
// are undone by the destructor, at exit, on fatal signals (which then take
// their default action) and on SIGTSTP (and set up again on SIGCONT, with a
// repaint). SIGWINCH repaints at the new size. A child session (ownsModes
// false) repaints after SIGCONT once its parent has set the terminal up
// again. At most one session per process.
class TerminalSession final : public Display, public KeySource {
 public:
  // Throws TerminalError when the terminal cannot show the PC (see
  // terminalProfile; nothing is sent to it then), or /dev/tty cannot be
  // opened or is not a terminal.
  static std::unique_ptr<TerminalSession> open(const TerminalOptions& options, TerminalShadow& shadow);
  ~TerminalSession() override;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Renders `screen` against the shadow and writes the frame with one write().
  void present(const ScreenView& screen) override;
  void invalidate() override;
  // After a child: raw mode and the alternate screen again when this
  // session owns the modes (a child that died may have left anything), and
  // the size read again.
  void reclaim(bool repaint) override;

  // Blocks on the terminal until a key is complete; repaints the last
  // presented screen on a resize or after SIGCONT. Throws TerminalError when
  // the terminal closes.
  KeyPair nextKey(const char* waitingFor) override;
  std::vector<KeyPair> takeTypedAhead() override;

  TerminalSize size() const { return size_; }
  bool kittyKeyboard() const { return kittyKeyboard_; }

 private:
  TerminalSession(int ttyFd, const TerminalOptions& options, TerminalShadow& shadow, const TerminalProfile& profile);
  void start();
  void enterModes();
  bool queryKittyKeyboard();
  void readSize();
  void waitForInput(const char* waitingFor);
  void readInput(const char* waitingFor);
  bool drainWakeups();
  bool isSetUp() const;
  void writeAll(const std::string& bytes);
  void writeAll(const char* bytes) { writeAll(std::string(bytes)); }

  int ttyFd_ = -1;      // writes, modes, size
  int inputFd_ = -1;    // reads, non-blocking: /dev/tty opened again
  termios rawModes_{};  // set by enterModes
  int wakeRead_ = -1;   // self-pipe: signal handlers write 'W' (resize) or 'C' (continued)
  int wakeWrite_ = -1;
  TerminalOptions options_;
  TerminalShadow* shadow_ = nullptr;
  Renderer renderer_;
  TerminalSize size_;
  KeyDecoder decoder_;
  bool kittyKeyboard_ = false;
  std::string input_;  // bytes read during the start-up queries, not yet decoded
  std::deque<KeyPair> keys_;
  std::vector<KeyPair> decoded_;
  std::string frame_;
  uint8_t lastText_[kTextMemoryBytes] = {};
  ScreenView lastScreen_;
  bool presented_ = false;
};

}  // namespace zel

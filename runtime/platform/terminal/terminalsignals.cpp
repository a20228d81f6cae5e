#include "runtime/platform/terminal/terminalsignals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace zel {
namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS,  SIGFPE, SIGPIPE};
constexpr int kFatalCount = int(sizeof kFatalSignals / sizeof kFatalSignals[0]);
constexpr size_t kSequenceBytes = 64;

// Everything the handlers touch: fixed buffers, no allocation.
struct SignalState {
  int ttyFd = -1;
  termios original{};
  termios raw{};
  char enter[kSequenceBytes] = {};
  size_t enterBytes = 0;
  char leave[kSequenceBytes] = {};
  size_t leaveBytes = 0;
  int wakeFd = -1;
  bool ownsModes = false;
  volatile sig_atomic_t entered = 0;
  bool installed = false;
  bool exitHookRegistered = false;
  struct sigaction previousFatal[kFatalCount] = {};
  struct sigaction previousTstp = {}, previousCont = {}, previousWinch = {};
};

SignalState gState;  // see terminalsignals.h: the handlers' restore data

void writeFully(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= size_t(n);
  }
}

void wake(char reason) {
  if (gState.wakeFd >= 0) (void)!write(gState.wakeFd, &reason, 1);
}

void setHandler(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, previous);
}

// Restores the terminal, then lets the signal take its default action once
// the handler returns (SA_RESETHAND has put the default back; the signal is
// blocked until then). A fault re-executes its instruction and ends there.
void onFatal(int sig) {
  int savedErrno = errno;
  leaveTerminalModes();
  raise(sig);
  errno = savedErrno;
}

void onStop(int) {
  int savedErrno = errno;
  leaveTerminalModes();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops when the handler returns
  errno = savedErrno;
}

void onContinue(int) {
  int savedErrno = errno;
  if (gState.ownsModes) {
    setHandler(SIGTSTP, onStop, SA_RESTART, nullptr);
    enterTerminalModes();
  }
  wake('C');
  errno = savedErrno;
}

void onResize(int) {
  int savedErrno = errno;
  wake('W');
  errno = savedErrno;
}

void copySequence(std::string_view from, char* to, size_t& count) {
  count = std::min(from.size(), kSequenceBytes);
  std::memcpy(to, from.data(), count);
}

void atExit() { leaveTerminalModes(); }

}  // namespace

void installTerminalSignals(const TerminalModes& modes) {
  gState.ttyFd = modes.ttyFd;
  gState.original = modes.original;
  gState.raw = modes.raw;
  copySequence(modes.enterBytes, gState.enter, gState.enterBytes);
  copySequence(modes.leaveBytes, gState.leave, gState.leaveBytes);
  gState.wakeFd = modes.wakeFd;
  gState.ownsModes = modes.ownsModes;
  gState.entered = 0;
  if (modes.ownsModes) {
    for (int i = 0; i < kFatalCount; ++i)
      setHandler(kFatalSignals[i], onFatal, SA_RESETHAND, &gState.previousFatal[i]);
    setHandler(SIGTSTP, onStop, SA_RESTART, &gState.previousTstp);
    if (!gState.exitHookRegistered) gState.exitHookRegistered = std::atexit(atExit) == 0;
  }
  setHandler(SIGCONT, onContinue, SA_RESTART, &gState.previousCont);
  setHandler(SIGWINCH, onResize, SA_RESTART, &gState.previousWinch);
  gState.installed = true;
}

void enterTerminalModes() {
  if (!gState.ownsModes || gState.ttyFd < 0) return;
  tcsetattr(gState.ttyFd, TCSANOW, &gState.raw);
  writeFully(gState.ttyFd, gState.enter, gState.enterBytes);
  gState.entered = 1;
}

void leaveTerminalModes() {
  if (!gState.entered) return;
  gState.entered = 0;
  writeFully(gState.ttyFd, gState.leave, gState.leaveBytes);
  tcsetattr(gState.ttyFd, TCSANOW, &gState.original);
}

void setTerminalModeBytes(std::string_view enterBytes, std::string_view leaveBytes) {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  copySequence(enterBytes, gState.enter, gState.enterBytes);
  copySequence(leaveBytes, gState.leave, gState.leaveBytes);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void uninstallTerminalSignals() {
  if (!gState.installed) return;
  leaveTerminalModes();
  if (gState.ownsModes) {
    for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &gState.previousFatal[i], nullptr);
    sigaction(SIGTSTP, &gState.previousTstp, nullptr);
  }
  sigaction(SIGCONT, &gState.previousCont, nullptr);
  sigaction(SIGWINCH, &gState.previousWinch, nullptr);
  gState.installed = false;
  gState.ttyFd = gState.wakeFd = -1;
}

}  // namespace zel

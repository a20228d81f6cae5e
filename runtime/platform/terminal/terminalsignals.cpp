#include "runtime/platform/terminal/terminalsignals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace zel {
namespace {

// The signals whose default action ends the process, but SIGKILL (it
// cannot be caught) and SIGXFSZ (ignored by the programs, see program.cpp);
// the real-time signals SIGRTMIN to SIGRTMAX end it too.
constexpr int kFatalSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kSignalSlots = NSIG;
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
  bool fatalHandled[kSignalSlots] = {};  // a handler of ours is in place
  struct sigaction previousFatal[kSignalSlots] = {};
  struct sigaction previousTstp = {}, previousCont = {}, previousWinch = {};
};

SignalState gState;                    // see terminalsignals.h: the handlers' restore data
volatile sig_atomic_t gContinues = 0;  // SIGCONTs seen by onContinue, for waitForChild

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

// Calls `visit` for every signal that ends the process by default.
template <typename Visit>
void forEachFatalSignal(Visit visit) {
  for (int sig : kFatalSignals) visit(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < kSignalSlots; ++sig) visit(sig);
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

// Installs onFatal for `sig` unless the process was started with it
// ignored or handled otherwise (nohup's SIGHUP, a background job's SIGINT).
// The other fatal signals wait while the handler restores the terminal.
void handleFatal(int sig) {
  struct sigaction current {};
  if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = onFatal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  forEachFatalSignal([&](int other) { sigaddset(&action.sa_mask, other); });
  if (sigaction(sig, &action, &gState.previousFatal[sig]) == 0) gState.fatalHandled[sig] = true;
}

void onStop(int) {
  int savedErrno = errno;
  stopWithTheTerminal();
  errno = savedErrno;
}

void onContinue(int) {
  int savedErrno = errno;
  gContinues = gContinues + 1;
  enterTerminalModes();
  wake('C');
  errno = savedErrno;
}

void onChild(int) {}  // only ends waitForChild's sigsuspend

void onResize(int) {
  int savedErrno = errno;
  wake('W');
  errno = savedErrno;
}

// An empty sequence may have no storage at all: nothing is copied then.
void copySequence(std::string_view from, char* to, size_t& count) {
  count = std::min(from.size(), kSequenceBytes);
  std::copy_n(from.begin(), count, to);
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
    forEachFatalSignal(handleFatal);
    setHandler(SIGTSTP, onStop, SA_RESTART, &gState.previousTstp);
    if (!gState.exitHookRegistered) gState.exitHookRegistered = std::atexit(atExit) == 0;
  }
  setHandler(SIGCONT, onContinue, SA_RESTART, &gState.previousCont);
  setHandler(SIGWINCH, onResize, SA_RESTART, &gState.previousWinch);
  gState.installed = true;
}

// The enter bytes go first: a child session that sees raw mode may paint
// (see TerminalSession), and must paint on the alternate screen.
void enterTerminalModes() {
  if (!gState.ownsModes || gState.ttyFd < 0) return;
  writeFully(gState.ttyFd, gState.enter, gState.enterBytes);
  tcsetattr(gState.ttyFd, TCSANOW, &gState.raw);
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
    for (int sig = 1; sig < kSignalSlots; ++sig) {
      if (gState.fatalHandled[sig]) sigaction(sig, &gState.previousFatal[sig], nullptr);
      gState.fatalHandled[sig] = false;
    }
    sigaction(SIGTSTP, &gState.previousTstp, nullptr);
  }
  sigaction(SIGCONT, &gState.previousCont, nullptr);
  sigaction(SIGWINCH, &gState.previousWinch, nullptr);
  gState.installed = false;
  gState.ttyFd = gState.wakeFd = -1;
}

void forgetTerminalSignals() {
  for (int sig = 1; sig < kSignalSlots; ++sig) {
    struct sigaction current {};
    if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL) setHandler(sig, SIG_DFL, 0, nullptr);
  }
  bool exitHook = gState.exitHookRegistered;  // the inherited exit hook stays registered
  gState = SignalState{};
  gState.exitHookRegistered = exitHook;
  gContinues = 0;
}

void stopWithTheTerminal() {
  sigset_t tstp, held, open;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, &held);
  struct sigaction previous {};
  setHandler(SIGTSTP, SIG_DFL, 0, &previous);
  bool wasEntered = gState.entered;
  leaveTerminalModes();
  raise(SIGTSTP);
  open = held;
  sigdelset(&open, SIGTSTP);
  sigdelset(&open, SIGCONT);                 // its handler sets the terminal up at once
  sigprocmask(SIG_SETMASK, &open, nullptr);  // the stop takes effect here, until SIGCONT
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &previous, nullptr);
  // Where the stop was dropped, or SIGCONT is not watched, nothing has set
  // the terminal up again.
  if (wasEntered && !gState.entered) {
    enterTerminalModes();
    wake('C');
  }
  sigprocmask(SIG_SETMASK, &held, nullptr);
}

// SIGCHLD and SIGCONT are held but in sigsuspend, so that every SIGCONT
// that reaches this process while it waits is passed on to the child after
// this process has set the terminal up: the child's repaint comes last.
// (The shell continues the whole process group at once: the child may see
// its SIGCONT before this process has put the terminal back in raw mode.)
int waitForChild(pid_t child) {
  sigset_t watched, held;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  sigaddset(&watched, SIGCONT);
  sigprocmask(SIG_BLOCK, &watched, &held);
  struct sigaction previousChild {};
  struct sigaction previousCont {};
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onChild;  // no SA_NOCLDSTOP: stops and continues are reported too
  sigaction(SIGCHLD, &action, &previousChild);
  action.sa_handler = onContinue;
  sigaction(SIGCONT, &action, &previousCont);
  sigset_t waiting = held;
  sigdelset(&waiting, SIGCHLD);
  sigdelset(&waiting, SIGCONT);

  sig_atomic_t passedOn = gContinues;
  int status = 0;
  for (;;) {
    pid_t changed = waitpid(child, &status, WNOHANG | WUNTRACED | WCONTINUED);
    if (changed < 0 && errno == EINTR) continue;
    if (changed < 0) {  // no such child
      status = 0;
      break;
    }
    if (changed == 0) {
      if (gContinues != passedOn) {
        passedOn = gContinues;
        kill(child, SIGCONT);
      } else {
        sigsuspend(&waiting);
      }
      continue;
    }
    if (WIFSTOPPED(status)) {
      stopWithTheTerminal();
      passedOn = gContinues;
      kill(child, SIGCONT);  // also where the stop was dropped: nobody else would continue it
    } else if (!WIFCONTINUED(status)) {
      break;
    }
  }
  sigaction(SIGCHLD, &previousChild, nullptr);
  sigaction(SIGCONT, &previousCont, nullptr);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  return status;
}

}  // namespace zel

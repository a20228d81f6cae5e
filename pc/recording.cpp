#include "pc/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "runtime/platform/keyrecorder.h"

namespace zel {
namespace {

// Signals that end zelut by default and can be caught; SIGXFSZ is ignored.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM};

// What the handlers need, the one state a signal handler can reach: the
// recording to put in place and the actions it stands in front of (the
// terminal's, which give the terminal back and end the process).
struct EndingState {
  const UserOutput* output = nullptr;
  struct sigaction previous[NSIG] = {};
  bool handled[NSIG] = {};
};
EndingState gEnding;

// Puts the recording in place, then lets the signal take the action it had
// before: raised again, it waits until this handler returns.
void onEndingSignal(int sig) {
  int savedErrno = errno;
  if (const UserOutput* output = gEnding.output) {
    gEnding.output = nullptr;
    output->finishFromSignalHandler();
  }
  sigaction(sig, &gEnding.previous[sig], nullptr);
  raise(sig);
  errno = savedErrno;
}

// In front of the actions in place now (after the terminal's own are set);
// a signal zelut was started with ignored stays ignored.
void keepOnEndingSignals(const UserOutput& output) {
  gEnding.output = &output;
  for (int sig : kEndingSignals) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigfillset(&action.sa_mask);
    gEnding.handled[sig] = sigaction(sig, &action, &gEnding.previous[sig]) == 0;
  }
}

void stopKeepingOnEndingSignals() {
  for (int sig : kEndingSignals) {
    if (gEnding.handled[sig]) sigaction(sig, &gEnding.previous[sig], nullptr);
    gEnding.handled[sig] = false;
  }
  gEnding.output = nullptr;
}

}  // namespace

Recording::Recording(const std::string& path) : path_(path), output_(path) {
  if (!output_.ok()) throw std::runtime_error(output_.message());
  shared_ = ::fcntl(output_.descriptor(), F_DUPFD, 3);
  if (shared_ < 0) throw std::runtime_error("cannot record into " + path + ": " + std::strerror(errno));
}

Recording::~Recording() {
  if (shared_ >= 0) ::close(shared_);
}

Recording::KeptOnSignals::KeptOnSignals(const Recording& recording) { keepOnEndingSignals(recording.output_); }

Recording::KeptOnSignals::~KeptOnSignals() { stopKeepingOnEndingSignals(); }

void Recording::start(MachineState& machine) {
  if (!startKeyRecording(machine, shared_))
    throw std::runtime_error("cannot record into " + path_ + ": " + std::strerror(errno));
}

bool Recording::finish(MachineState& machine) {
  int error = machine.recordError;
  machine.recordFd = -1;
  ::close(shared_);
  shared_ = -1;
  if (error != 0 && error != EILSEQ) {
    std::fprintf(stderr, "zelut run: cannot record into %s: %s (it is left as it was)\n", path_.c_str(),
                 std::strerror(error));
    return false;
  }
  if (error == EILSEQ)
    std::fprintf(stderr, "zelut run: %s lacks a key or an image path that a key script cannot name\n", path_.c_str());
  if (output_.finish().ok()) return true;
  std::fprintf(stderr, "zelut run: %s\n", output_.message().c_str());
  return false;
}

}  // namespace zel

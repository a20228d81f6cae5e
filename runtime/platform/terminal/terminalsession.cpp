#include "runtime/platform/terminal/terminalsession.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/terminal/terminalsignals.h"

namespace zel {
namespace {

constexpr const char* kEnterScreen = "\x1b[?1049h";
constexpr const char* kPushKittyFlags = "\x1b[>1u";  // flag 1: disambiguate escape codes
constexpr const char* kPopKittyFlags = "\x1b[<u";
// Default colours, cursor shown in the terminal's own shape, main screen back.
constexpr const char* kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1049l";
constexpr const char* kAsciiG1 = "\x1b)B";
constexpr const char* kQueries = "\x1b[?u\x1b[c";
constexpr int kQueryTimeoutMs = 100;
constexpr size_t kReadBytes = 4096;

termios rawModeOf(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The end of a reply "ESC [ ? digits-and-semicolons final" starting at `at`, or npos.
size_t replyEnd(const std::string& bytes, size_t at, char final) {
  if (bytes.compare(at, 3, "\x1b[?") != 0) return std::string::npos;
  size_t i = at + 3;
  while (i < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) ++i;
  return i < bytes.size() && bytes[i] == final ? i + 1 : std::string::npos;
}

}  // namespace

TerminalReplies takeTerminalReplies(std::string& bytes) {
  TerminalReplies replies;
  for (size_t at = bytes.find('\x1b'); at != std::string::npos; at = bytes.find('\x1b', at)) {
    size_t end = replyEnd(bytes, at, 'u');
    bool kitty = end != std::string::npos;
    if (!kitty) end = replyEnd(bytes, at, 'c');
    if (end == std::string::npos) {
      ++at;
      continue;
    }
    (kitty ? replies.kittyKeyboard : replies.deviceAttributes) = true;
    bytes.erase(at, end - at);
  }
  return replies;
}

std::unique_ptr<TerminalSession> TerminalSession::open(const TerminalOptions& options, TerminalShadow& shadow) {
  TerminalProfile profile = terminalProfile(currentTerminalEnvironment());
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw TerminalError(std::string("no terminal: /dev/tty: ") + std::strerror(errno));
  std::unique_ptr<TerminalSession> session(new TerminalSession(fd, options, shadow, profile));
  session->start();
  return session;
}

TerminalSession::TerminalSession(int ttyFd, const TerminalOptions& options, TerminalShadow& shadow,
                                 const TerminalProfile& profile)
    : ttyFd_(ttyFd), options_(options), shadow_(&shadow), renderer_(profile) {
  lastScreen_.text = lastText_;
}

TerminalSession::~TerminalSession() {
  uninstallTerminalSignals();
  if (options_.ownsModes) shadow_->kittyKeyboard = 0;
  for (int fd : {ttyFd_, inputFd_, wakeRead_, wakeWrite_})
    if (fd >= 0) close(fd);
}

void TerminalSession::start() {
  if (!isatty(ttyFd_)) {
    close(ttyFd_);
    ttyFd_ = -1;
    throw TerminalError("no terminal: /dev/tty is not a terminal");
  }
  // Reads do not block: a read the kernel stopped with SIGTTIN (this
  // process was in the background, its parent stopped) starts again once
  // continued, and must come back to the poll, which sees the SIGCONT wake-up.
  inputFd_ = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (inputFd_ < 0) throw TerminalError(std::string("no terminal: /dev/tty: ") + std::strerror(errno));
  int pipeFds[2] = {-1, -1};
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw TerminalError("cannot create the wake-up pipe");
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  readSize();
  if (options_.ownsModes) {
    enterModes();
  } else {
    kittyKeyboard_ = shadow_->kittyKeyboard != 0;
    TerminalModes modes;
    modes.wakeFd = wakeWrite_;
    modes.ownsModes = false;
    installTerminalSignals(modes);
  }
  decoder_.setKittyProtocol(kittyKeyboard_);
}

void TerminalSession::enterModes() {
  TerminalModes modes;
  modes.ttyFd = ttyFd_;
  if (tcgetattr(ttyFd_, &modes.original) != 0) throw TerminalError("cannot read the terminal's modes");
  modes.raw = rawModeOf(modes.original);
  rawModes_ = modes.raw;
  // A terminal whose line-drawing set must be set up (enacs, which makes
  // it the second character set, G1) gets its G1 back as ASCII at the end.
  const TerminalProfile& profile = renderer_.profile();
  std::string enter = std::string(kEnterScreen) + profile.lineDrawingSetUp;
  std::string leave = profile.lineDrawingOff + (profile.lineDrawingSetUp.empty() ? "" : kAsciiG1) + kLeaveScreen;
  modes.enterBytes = enter;
  modes.leaveBytes = leave;
  modes.wakeFd = wakeWrite_;
  installTerminalSignals(modes);
  enterTerminalModes();
  kittyKeyboard_ = queryKittyKeyboard();
  if (kittyKeyboard_) {
    writeAll(kPushKittyFlags);
    setTerminalModeBytes(enter + kPushKittyFlags, kPopKittyFlags + leave);
  }
  shadow_->kittyKeyboard = kittyKeyboard_;
  shadow_->valid = 0;  // a fresh alternate screen
}

// Asks for the kitty keyboard flags and the primary device attributes, which
// every terminal answers; reads until that answer or the timeout. Other bytes
// that arrive meanwhile are typed keys and are kept.
bool TerminalSession::queryKittyKeyboard() {
  writeAll(kQueries);
  int64_t deadlineMs = nowMs() + kQueryTimeoutMs;
  TerminalReplies replies;
  std::string scanned;
  while (!replies.deviceAttributes) {
    int leftMs = int(deadlineMs - nowMs());
    pollfd fd{inputFd_, POLLIN, 0};
    if (leftMs <= 0 || poll(&fd, 1, leftMs) <= 0) break;
    char buffer[kReadBytes];
    ssize_t n = read(inputFd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    input_.append(buffer, size_t(n));
    TerminalReplies found = takeTerminalReplies(input_);
    replies.kittyKeyboard |= found.kittyKeyboard;
    replies.deviceAttributes |= found.deviceAttributes;
  }
  return replies.kittyKeyboard;
}

void TerminalSession::readSize() {
  winsize ws{};
  if (ioctl(ttyFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size_ = TerminalSize{ws.ws_row, ws.ws_col};
  }
}

void TerminalSession::present(const ScreenView& screen) {
  drainWakeups();
  std::memcpy(lastText_, screen.text, kTextMemoryBytes);
  lastScreen_ = screen;
  lastScreen_.text = lastText_;
  presented_ = true;
  frame_.clear();
  renderer_.render(lastScreen_, size_, *shadow_, frame_);
  writeAll(frame_);
}

void TerminalSession::invalidate() { shadow_->valid = 0; }

void TerminalSession::reclaim(bool repaint) {
  if (options_.ownsModes) {
    tcsetattr(ttyFd_, TCSANOW, &rawModes_);
    // A no-op where the alternate screen is still up.
    writeAll(std::string(kEnterScreen) + renderer_.profile().lineDrawingSetUp);
  }
  readSize();
  if (repaint) {
    shadow_->valid = 0;
    shadow_->penForeground = shadow_->penBackground = shadow_->penFlags = -2;
  }
}

// A session that owns the modes has set them up again before its wake-up
// (in the SIGCONT handler). A child session may wake before its parent has:
// the whole process group is continued at once. It repaints only once the
// terminal is in raw mode again, else it waits for the SIGCONT its parent
// passes on when it has set the terminal up (see waitForChild), so that
// nothing is painted over the shell's screen.
bool TerminalSession::isSetUp() const {
  if (options_.ownsModes) return true;
  termios now{};
  return tcgetattr(ttyFd_, &now) != 0 || (now.c_lflag & ICANON) == 0;
}

// Reads what the signal handlers reported; true when a repaint is due.
bool TerminalSession::drainWakeups() {
  char reasons[64];
  bool any = false;
  ssize_t n = 0;
  while ((n = read(wakeRead_, reasons, sizeof reasons)) > 0) {
    any = true;
    if (std::memchr(reasons, 'C', size_t(n))) shadow_->valid = 0;
  }
  if (any) readSize();
  return any;
}

std::vector<KeyPair> TerminalSession::takeTypedAhead() {
  if (!input_.empty()) {
    decoder_.feed(input_, decoded_);
    input_.clear();
    keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
    decoded_.clear();
  }
  std::vector<KeyPair> typed(keys_.begin(), keys_.end());
  keys_.clear();
  return typed;
}

KeyPair TerminalSession::nextKey(const char* waitingFor) {
  if (!input_.empty()) {
    decoder_.feed(input_, decoded_);
    input_.clear();
    keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
    decoded_.clear();
  }
  while (keys_.empty()) waitForInput(waitingFor);
  KeyPair key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalSession::waitForInput(const char* waitingFor) {
  pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  int timeoutMs = decoder_.needsEscDelay() ? options_.escDelayMs : -1;
  int ready = poll(fds, 2, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return;
    throw TerminalError(std::string("cannot wait for the terminal: ") + std::strerror(errno));
  }
  if (ready == 0) {
    decoder_.flushPending(decoded_);
  } else {
    if ((fds[1].revents & POLLIN) && drainWakeups() && presented_ && isSetUp()) present(lastScreen_);
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readInput(waitingFor);
  }
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
  decoded_.clear();
}

void TerminalSession::readInput(const char* waitingFor) {
  char buffer[kReadBytes];
  ssize_t n = read(inputFd_, buffer, sizeof buffer);
  if (n > 0) {
    decoder_.feed(std::string_view(buffer, size_t(n)), decoded_);
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  throw TerminalError(std::string("the terminal closed while waiting for ") + waitingFor);
}

void TerminalSession::writeAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(ttyFd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw TerminalError(std::string("cannot write to the terminal: ") + std::strerror(errno));
    done += size_t(n);
  }
}

}  // namespace zel

#include "runtime/platform/terminal/terminalsession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/terminal/vtermscreen.h"

namespace zel {
namespace {

constexpr const char* kEnterScreen = "\x1b[?1049h";
constexpr const char* kLeaveScreen = "\x1b[?1049l";
constexpr const char* kQueries = "\x1b[?u\x1b[c";
constexpr const char* kDeviceAttributes = "\x1b[?62;22c";

TEST(TerminalReplies, QueryAnswersAreTakenOutOfTheInput) {
  struct Case {
    std::string input;
    bool kitty;
    bool attributes;
    std::string keys;
  };
  const Case cases[] = {
      {"\x1b[?0u\x1b[?62;22c", true, true, ""},   {"\x1b[?62c", false, true, ""},
      {"ab\x1b[?1u", true, false, "ab"},          {"x\x1b[?64;1;9cy", false, true, "xy"},
      {"\x1b[A\x1b", false, false, "\x1b[A\x1b"},  // keys, and an Esc that is no reply
  };
  for (const Case& c : cases) {
    std::string bytes = c.input;
    TerminalReplies replies = takeTerminalReplies(bytes);
    EXPECT_EQ(replies.kittyKeyboard, c.kitty) << c.input;
    EXPECT_EQ(replies.deviceAttributes, c.attributes) << c.input;
    EXPECT_EQ(bytes, c.keys) << c.input;
  }
}

// A child process whose controlling terminal is a pty; the test plays the terminal.
class PtyChild {
 public:
  ~PtyChild() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, reports_})
      if (fd >= 0) close(fd);
  }

  // Runs `body(reportFd)` in the child, which exits 0 when it returns, 3 on
  // an exception; 7 on a TerminalError. The child's terminal is an xterm in
  // a UTF-8 locale unless `body` says otherwise.
  void start(const std::function<void(int)>& body) {
    winsize ws{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    tcgetattr(slave_, &original_);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(report[0]);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("NO_COLOR");
      try {
        body(report[1]);
      } catch (const TerminalError&) {
        _exit(7);
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    close(report[1]);
    reports_ = report[0];
  }

  // Reads terminal output until `needle` appears after `mark`; returns its end, or npos.
  size_t readUntil(std::string_view needle, size_t mark = 0, int timeoutMs = 3000) {
    for (int waitedMs = 0; waitedMs <= timeoutMs; waitedMs += 10) {
      size_t at = output.find(needle, mark);
      if (at != std::string::npos) return at + needle.size();
      readOutput(10);
    }
    return std::string::npos;
  }

  void type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // The next key the child reported, or {FFh, FFh} after a timeout.
  KeyPair nextReport(int timeoutMs = 3000) {
    pollfd fd{reports_, POLLIN, 0};
    KeyPair key{0xFF, 0xFF};
    uint8_t bytes[2];
    if (poll(&fd, 1, timeoutMs) == 1 && read(reports_, bytes, 2) == 2) key = KeyPair{bytes[0], bytes[1]};
    return key;
  }

  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    readOutput(0);
    return status;
  }

  termios slaveModes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  bool modesRestored() const {
    termios now = slaveModes();
    return now.c_lflag == original_.c_lflag && now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag;
  }
  void resize(int rows, int columns) {
    winsize ws{uint16_t(rows), uint16_t(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  pid_t pid() const { return pid_; }

  std::string output;  // everything the child wrote to its terminal

 private:
  void readOutput(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, timeoutMs) == 1) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output.append(buffer, size_t(n));
      timeoutMs = 0;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int reports_ = -1;
  pid_t pid_ = -1;
  termios original_{};
};

// The child's program: shows HELLO, reports every key until 'q', then ends the session.
void echoKeys(int reportFd, TerminalOptions options = {}) {
  std::array<uint8_t, kTextMemoryBytes> text{};
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) text[i * 2 + 1] = 0x1F;
  for (int i = 0; i < 5; ++i) text[i * 2] = uint8_t("HELLO"[i]);
  ScreenView screen;
  screen.text = text.data();
  TerminalShadow shadow;
  auto session = TerminalSession::open(options, shadow);
  session->present(screen);
  for (;;) {
    KeyPair key = session->nextKey("a test");
    uint8_t bytes[2] = {key.character, key.scanCode};
    (void)!write(reportFd, bytes, 2);
    if (key.character == 'q') break;
  }
}

// The same with a box: a corner, then HELLO in white on light grey.
void boxKeys(int reportFd) {
  std::array<uint8_t, kTextMemoryBytes> text{};
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) text[i * 2 + 1] = 0x1F;
  text[0] = 0xDA;
  for (int i = 0; i < 5; ++i) {
    text[(i + 1) * 2] = uint8_t("HELLO"[i]);
    text[(i + 1) * 2 + 1] = 0x7F;
  }
  ScreenView screen;
  screen.text = text.data();
  screen.blink = false;
  TerminalShadow shadow;
  auto session = TerminalSession::open({}, shadow);
  session->present(screen);
  while (session->nextKey("a test").character != 'q') {
  }
  (void)!write(reportFd, "q", 1);
}

TEST(TerminalSession, RawModeKeysAndRestoreOnThePty) {
  PtyChild child;
  child.start([](int fd) { echoKeys(fd); });
  ASSERT_NE(child.readUntil(kQueries), std::string::npos);
  termios raw = child.slaveModes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  child.type(kDeviceAttributes);
  ASSERT_NE(child.readUntil("HELLO"), std::string::npos);

  child.type("a\x1b[A\x03");
  EXPECT_EQ(child.nextReport(), (KeyPair{'a', 0x1E}));
  EXPECT_EQ(child.nextReport(), (KeyPair{0x00, 0x48}));  // Up
  EXPECT_EQ(child.nextReport(), (KeyPair{0x03, 0x2E}));  // Ctrl-C is a key
  child.type("\x1b");
  EXPECT_EQ(child.nextReport(), (KeyPair{0x1B, 0x01})) << "a lone Esc after the delay";
  child.type("q");
  EXPECT_EQ(child.nextReport(), (KeyPair{'q', 0x10}));

  int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(child.modesRestored());
  size_t entered = child.output.find(kEnterScreen);
  EXPECT_NE(entered, std::string::npos);
  EXPECT_NE(child.output.find(kLeaveScreen, entered), std::string::npos);
  EXPECT_EQ(child.output.find("\x1b[>1u"), std::string::npos) << "no kitty flags without an answer";
}

TEST(TerminalSession, KittyKeyboardWhenTheTerminalAnswers) {
  PtyChild child;
  child.start([](int fd) { echoKeys(fd); });
  ASSERT_NE(child.readUntil(kQueries), std::string::npos);
  child.type(std::string("\x1b[?0u") + kDeviceAttributes);
  ASSERT_NE(child.readUntil("\x1b[>1u"), std::string::npos);
  ASSERT_NE(child.readUntil("HELLO"), std::string::npos);
  child.type("\x1b[27u");
  EXPECT_EQ(child.nextReport(200), (KeyPair{0x1B, 0x01})) << "Esc without a delay";
  child.type("q");
  EXPECT_EQ(child.nextReport(), (KeyPair{'q', 0x10}));
  child.wait();
  size_t popped = child.output.find("\x1b[<u");
  ASSERT_NE(popped, std::string::npos);
  EXPECT_NE(child.output.find(kLeaveScreen, popped), std::string::npos);
}

TEST(TerminalSession, KeysTypedDuringAnUnansweredQueryAreKept) {
  PtyChild child;
  child.start([](int fd) { echoKeys(fd); });
  ASSERT_NE(child.readUntil(kQueries), std::string::npos);
  child.type("x");  // a terminal that answers neither query
  EXPECT_EQ(child.nextReport(), (KeyPair{'x', 0x2D}));
  ASSERT_NE(child.readUntil("HELLO"), std::string::npos);
  child.type("q");
  child.wait();
}

TEST(TerminalSession, SigtermWhileWaitingRestoresTheTerminalAndEnds) {
  PtyChild child;
  child.start([](int fd) { echoKeys(fd); });
  ASSERT_NE(child.readUntil(kQueries), std::string::npos);
  child.type(kDeviceAttributes);
  size_t painted = child.readUntil("HELLO");
  ASSERT_NE(painted, std::string::npos);
  kill(child.pid(), SIGTERM);
  int status = child.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(child.modesRestored());
  EXPECT_NE(child.output.find(kLeaveScreen, painted), std::string::npos);
}

// In the child: every signal at its default action and unblocked, as a
// program started from a shell has them (a test runner may ignore some),
// and no core dumps.
void plainSignals() {
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_DUMPABLE, 0);
}

// Every signal whose default action ends the process (SIGKILL aside, which
// cannot be caught): the terminal gets its modes back and leaves the
// alternate screen, then the process dies of that very signal.
TEST(TerminalSession, EveryFatalSignalRestoresTheTerminalAndEnds) {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,       SIGFPE,
                              SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU,
                              SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 3, SIGRTMAX};
  const std::string leave = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1049l";  // the session's leave bytes
  for (int sig : signals) {
    SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig));
    PtyChild child;
    child.start([](int fd) {
      plainSignals();
      echoKeys(fd);
    });
    ASSERT_NE(child.readUntil(kQueries), std::string::npos);
    child.type(kDeviceAttributes);
    size_t painted = child.readUntil("HELLO");
    ASSERT_NE(painted, std::string::npos);
    kill(child.pid(), sig);
    int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_TRUE(child.modesRestored());
    child.readUntil(leave, painted);
    EXPECT_TRUE(child.output.size() >= leave.size() && child.output.ends_with(leave))
        << "the output ends on the main screen";
  }
}

// A signal the program was started with ignored (nohup's SIGHUP) stays
// ignored: the session's handlers do not make it fatal.
TEST(TerminalSession, SignalsIgnoredAtTheStartStayIgnored) {
  PtyChild child;
  child.start([](int fd) {
    plainSignals();
    signal(SIGHUP, SIG_IGN);
    signal(SIGUSR1, SIG_IGN);
    echoKeys(fd);
  });
  ASSERT_NE(child.readUntil(kQueries), std::string::npos);
  child.type(kDeviceAttributes);
  ASSERT_NE(child.readUntil("HELLO"), std::string::npos);
  kill(child.pid(), SIGHUP);
  kill(child.pid(), SIGUSR1);
  child.type("q");
  EXPECT_EQ(child.nextReport(), (KeyPair{'q', 0x10}));
  int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(child.modesRestored());
}

// SIGTSTP where no shell could continue the process (the child is alone in
// its session, an orphaned process group: the kernel drops the stop): the
// terminal is left, set up again at once and repainted, and keys go on.
TEST(TerminalSession, AStopThatCannotHappenTakesTheTerminalBackAtOnce) {
  PtyChild child;
  child.start([](int fd) {
    plainSignals();
    echoKeys(fd);
  });
  ASSERT_NE(child.readUntil(kQueries), std::string::npos);
  child.type(kDeviceAttributes);
  size_t painted = child.readUntil("HELLO");
  ASSERT_NE(painted, std::string::npos);
  kill(child.pid(), SIGTSTP);
  size_t left = child.readUntil(kLeaveScreen, painted);
  ASSERT_NE(left, std::string::npos);
  size_t entered = child.readUntil(kEnterScreen, left);
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(child.readUntil("HELLO", entered), std::string::npos) << "repainted";
  termios raw = child.slaveModes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode again";
  child.type("q");
  EXPECT_EQ(child.nextReport(), (KeyPair{'q', 0x10}));
  int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(child.modesRestored());
}

TEST(TerminalSession, ResizeRepaintsAtTheNewSize) {
  PtyChild child;
  child.start([](int fd) { echoKeys(fd); });
  ASSERT_NE(child.readUntil(kQueries), std::string::npos);
  child.type(kDeviceAttributes);
  size_t painted = child.readUntil("HELLO");
  ASSERT_NE(painted, std::string::npos);
  child.resize(31, 100);
  // Centred: the screen's top-left cell is the terminal's row 4, column 11.
  size_t moved = child.readUntil("\x1b[4;11H", painted);
  ASSERT_NE(moved, std::string::npos);
  EXPECT_NE(child.readUntil("HELLO", moved), std::string::npos);
  child.type("q");
  child.wait();
}

TEST(TerminalSession, AChildSessionLeavesTheModesAlone) {
  PtyChild child;
  child.start([](int fd) {
    TerminalOptions options;
    options.ownsModes = false;
    echoKeys(fd, options);
  });
  ASSERT_NE(child.readUntil("HELLO"), std::string::npos);
  EXPECT_TRUE(child.modesRestored()) << "still the original modes";
  child.type("q\n");  // canonical mode: the line arrives whole
  EXPECT_EQ(child.nextReport().character, 'q');
  child.wait();
  EXPECT_EQ(child.output.find(kEnterScreen), std::string::npos);
  EXPECT_EQ(child.output.find(kLeaveScreen), std::string::npos);
  EXPECT_EQ(child.output.find(kQueries), std::string::npos);
}

// A terminal that cannot show the PC is refused before a byte is sent or a mode changed.
TEST(TerminalSession, TerminalsWithoutCursorAddressingAreRefusedUntouched) {
  for (const char* term : {"dumb", "", "no-such-terminal-type"}) {
    SCOPED_TRACE(term);
    PtyChild child;
    child.start([term](int fd) {
      setenv("TERM", term, 1);
      echoKeys(fd);
    });
    int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    EXPECT_EQ(child.output, "");
    EXPECT_TRUE(child.modesRestored());
  }
}

// A VT100 in a locale that is not UTF-8: its line-drawing set is made G1
// at the start (enacs) and G1 is ASCII again at the end.
TEST(TerminalSession, LineDrawingSetIsSetUpAndGivenBack) {
  PtyChild child;
  child.start([](int fd) {
    setenv("TERM", "vt100", 1);
    setenv("LC_ALL", "C", 1);
    echoKeys(fd);
  });
  ASSERT_NE(child.readUntil(std::string(kEnterScreen) + "\x1b(B\x1b)0"), std::string::npos);
  child.type(kDeviceAttributes);
  ASSERT_NE(child.readUntil("HELLO"), std::string::npos);
  child.type("q");
  int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(child.output.ends_with("\x0f\x1b)B\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1049l")) << child.output;
  EXPECT_TRUE(child.modesRestored());
}

// Each fall-back, played back in an outside emulator (libvterm) after the
// shell's own text: the program's screen in what the terminal can show, then
// the terminal as it was, its main screen, cursor, character set and pen.
TEST(TerminalSession, EveryFallBackGivesTheTerminalBackAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    bool colour, bold;  // colours shown; bright white as bold (8 colours or none)
    char32_t corner;    // how the program's top-left box corner shows
  };
  const Case cases[] = {
      {"NO_COLOR=1", {{"NO_COLOR", "1"}}, false, true, U'\u250C'},
      {"NO_COLOR empty", {{"NO_COLOR", ""}}, true, false, U'\u250C'},
      {"TERM=xterm", {{"TERM", "xterm"}}, true, true, U'\u250C'},
      {"TERM=vt100", {{"TERM", "vt100"}}, false, true, U'\u250C'},
      {"LANG=C", {{"LC_ALL", "C"}}, true, false, U'\u250C'},  // the line-drawing set
      {"LANG=C on a vt100", {{"LC_ALL", "C"}, {"TERM", "vt100"}}, false, true, U'\u250C'},
      {"LANG=C without line drawing", {{"LC_ALL", "C"}, {"TERM", "sun"}}, false, true, U'+'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyChild child;
    child.start([&c](int fd) {
      for (auto [name, value] : c.environment) setenv(name, value, 1);
      boxKeys(fd);
    });
    ASSERT_NE(child.readUntil(kQueries), std::string::npos);
    child.type(kDeviceAttributes);
    ASSERT_NE(child.readUntil("HELLO"), std::string::npos);
    size_t painted = child.output.size();
    test::VTermScreen vt(25, 80);
    vt.feed("$ before\r\n");
    vt.feed(child.output);
    EXPECT_EQ(vt.glyph(0, 0), c.corner);
    EXPECT_EQ(vt.rowText(0, 1, 5), "HELLO");
    VTermScreenCell cell = vt.cell(0, 1);
    EXPECT_EQ(!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), c.colour);
    EXPECT_EQ(bool(cell.attrs.bold), c.bold);
    EXPECT_EQ(bool(cell.attrs.reverse), !c.colour) << "light grey: reverse video where there are no colours";
    child.type("q");
    int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(child.modesRestored());
    vt.feed(child.output.substr(painted));
    vt.feed("lqk");
    EXPECT_EQ(vt.rowText(0, 0, 8), "$ before") << "the main screen is back";
    EXPECT_EQ(vt.rowText(1, 0, 3), "lqk") << "in ASCII, not the line-drawing set";
    cell = vt.cell(1, 0);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    EXPECT_FALSE(cell.attrs.bold || cell.attrs.reverse || cell.attrs.underline || cell.attrs.blink);
    EXPECT_TRUE(vt.cursorVisible);
  }
}

TEST(TerminalSession, NoTerminalThrows) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    setenv("TERM", "xterm", 1);
    TerminalShadow shadow;
    try {
      TerminalSession::open({}, shadow);
    } catch (const TerminalError&) {
      _exit(7);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

}  // namespace
}  // namespace zel

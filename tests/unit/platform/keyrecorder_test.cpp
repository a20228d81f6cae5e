// Recording a run's keys: what the PC reads is written as a key script the
// moment it is read, the drive bay's changes as media actions, and nothing
// goes to a descriptor that is not the run's recording.
#include "runtime/platform/keyrecorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <string>

#include "runtime/platform/drivebay.h"
#include "runtime/platform/keyboard/scancodes.h"
#include "runtime/platform/scriptkeys.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

constexpr KeyPair kEnter{0x0D, 0x1C}, kDown{0x00, 0x50}, kEsc{0x1B, 0x01}, kAltX{0x00, 0x2D};

// A recording into a file of the test's folder.
struct RecordedPc {
  test::TempDir folder;
  test::TestPc pc;
  int fd = -1;
  RecordedPc() {
    std::filesystem::create_directories(folder / "pc/diskettes");
    for (const char* image : {"a.img", "b.img"}) folder.write(std::string("pc/diskettes/") + image, "");
    setHostPath(pc.machine().pcDirectory, folder.at("pc"));
    fd = ::open(folder.at("keys").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_TRUE(startKeyRecording(pc.machine(), fd));
  }
  ~RecordedPc() { ::close(fd); }
  std::string recorded() const { return folder.read("keys"); }
};

TEST(KeyRecorder, WritesTheKeysThePcReadsAndTheBaysChangesNotTheBaysKeys) {
  RecordedPc run;
  // x, then the bay: I, Down, Enter inserts b.img into A:, Esc closes it.
  for (KeyPair key :
       {KeyPair{'x', 0x2D}, kDriveBayKey, KeyPair{'i', 0x17}, kDown, kEnter, kEsc, kEnter, KeyPair{'{', 0x1A}, kAltX})
    run.pc.keys.keys.push_back(key);
  for (KeyPair expected : {KeyPair{'x', 0x2D}, kEnter, KeyPair{'{', 0x1A}, kAltX}) {
    EXPECT_EQ(run.pc.pc().nextKey("INT 16h 00h"), expected);
  }
  EXPECT_EQ(readDriveMedia(run.pc.machine(), 0).path, run.folder.at("pc/diskettes/b.img"));
  // The image by its name in the box, which a script takes inside the box.
  EXPECT_EQ(run.recorded(), "x\n{insert A: b.img}\n{Enter}\n{{{Alt-X}");
  EXPECT_EQ(run.pc.machine().recordError, 0);
}

TEST(KeyRecorder, EjectAndProtectAreWrittenAsTheirActions) {
  RecordedPc run;
  ASSERT_TRUE(
      applyMediaAction(run.pc.machine(), {MediaAction::Kind::Insert, 'B', run.folder.at("pc/diskettes/a.img")}));
  // B, P protects the diskette in B:, P again clears it, X ejects it.
  for (KeyPair key :
       {kDriveBayKey, KeyPair{'b', 0x30}, KeyPair{'p', 0x19}, KeyPair{'p', 0x19}, KeyPair{'x', 0x2D}, kEsc, kEnter})
    run.pc.keys.keys.push_back(key);
  EXPECT_EQ(run.pc.pc().nextKey("INT 16h 00h"), kEnter);
  EXPECT_EQ(run.recorded(), "\n{protect B: on}\n\n{protect B: off}\n\n{eject B:}\n{Enter}\n");
}

// A source whose keys were all typed before the program asked.
class TypedAheadSource final : public KeySource {
 public:
  std::deque<KeyPair> typed;
  KeyPair nextKey(const char* waitingFor) override { throw KeyScriptExhausted(waitingFor); }
  std::vector<KeyPair> takeTypedAhead() override {
    std::vector<KeyPair> keys(typed.begin(), typed.end());
    typed.clear();
    return keys;
  }
};

// Keys typed ahead are written as they go into the BIOS buffer, which a
// child reads; those a full buffer drops are not typed in a replay either.
TEST(KeyRecorder, WritesTheKeysTypedAheadThatTheBufferTakes) {
  RecordedPc run;
  TypedAheadSource keys;
  for (int index = 0; index < 20; ++index) keys.typed.push_back(keyForCharacter(uint8_t('a' + index)));
  HeadlessDisplay display;
  Pc pc(run.pc.machine(), display, keys);
  pc.storeTypedAhead();
  EXPECT_EQ(run.recorded(), "abcdefghijklmnop");
  pc.nextKey("INT 16h 00h");  // from the buffer: written already
  EXPECT_EQ(run.recorded(), "abcdefghijklmnop");
}

// A process where the recording's number names another file (a host
// program that closed it and opened something else) writes nothing there.
TEST(KeyRecorder, WritesNothingToAnotherFileUnderTheSameNumber) {
  RecordedPc run;
  int number = run.fd;
  ASSERT_EQ(::close(run.fd), 0);
  int other = ::open(run.folder.at("other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(other, number) << "the lowest free number is the one just closed";
  recordKey(run.pc.machine(), KeyPair{'x', 0x2D});
  EXPECT_EQ(run.folder.read("other"), "");
  run.fd = other;
}

// A FIFO whose reader went away: the write fails with EPIPE, the program
// lives on (no SIGPIPE), and the recording stops there.
TEST(KeyRecorder, AReaderThatLeftEndsTheRecordingNotTheProgram) {
  test::TestPc pc;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  ASSERT_TRUE(startKeyRecording(pc.machine(), ends[1]));
  recordKey(pc.machine(), KeyPair{'x', 0x2D});
  EXPECT_EQ(pc.machine().recordError, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  ::close(ends[1]);
}

// A full disk: the first write that fails is kept for the run to report,
// and nothing is written after it.
TEST(KeyRecorder, TheFirstFailedWriteIsKept) {
  test::TestPc pc;
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0) << "Linux has /dev/full";
  ASSERT_TRUE(startKeyRecording(pc.machine(), full));
  recordKey(pc.machine(), KeyPair{'x', 0x2D});
  EXPECT_EQ(pc.machine().recordError, ENOSPC);
  recordMediaAction(pc.machine(), {MediaAction::Kind::Eject, 'A', {}});
  EXPECT_EQ(pc.machine().recordError, ENOSPC);
  ::close(full);
}

}  // namespace
}  // namespace zel

// Files the user names: devices and pipes written into, links followed,
// files replaced whole or left as they were, the input never overwritten;
// and the printer's append file, whose failed appends are taken back.
#include "runtime/platform/hostio/useroutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;
using Step = FileWriteResult::Step;

std::string readText(const fs::path& path) { return test::fileBytes(path); }
std::set<std::string> names(const fs::path& folder) { return test::namesIn(folder); }

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Runs `body` in a child whose file-size limit is `limitBytes`; its exit
// status.
template <typename Body>
int withSizeLimit(rlim_t limitBytes, Body body) {
  pid_t child = ::fork();
  if (child == 0) {
    rlimit limit{limitBytes, limitBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    ::_exit(body());
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UserOutput, AChainOfLinksIsFollowedAndStays) {
  test::TempDir dir;
  dir.makeDirectory("real");
  dir.write("real/picture.png", "old");
  ::chmod(dir.at("real/picture.png").c_str(), 0640);
  fs::create_symlink("real/picture.png", dir.path() / "first");  // relative to its folder
  fs::create_symlink(dir.path() / "first", dir.path() / "second");
  ASSERT_TRUE(writeUserFile(dir.at("second"), "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "first"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "second"));
  EXPECT_EQ(readText(dir.path() / "real/picture.png"), "new");
  EXPECT_EQ(fs::status(dir.path() / "real/picture.png").permissions(), fs::perms(0640)) << "the mode it had";
  EXPECT_EQ(names(dir.path() / "real"), std::set<std::string>{"picture.png"});

  fs::create_symlink(dir.path() / "real/new.png", dir.path() / "dangling");
  ASSERT_TRUE(writeUserFile(dir.at("dangling"), "made").ok());
  EXPECT_EQ(readText(dir.path() / "real/new.png"), "made") << "a link to nothing makes what it names";

  fs::create_symlink(dir.path() / "loop2", dir.path() / "loop1");
  fs::create_symlink(dir.path() / "loop1", dir.path() / "loop2");
  FileWriteResult loop = writeUserFile(dir.at("loop1"), "x");
  EXPECT_EQ(loop.error, ELOOP);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "loop1"));
}

// A FIFO is written into as `>` would, and stays a FIFO; a folder is refused.
TEST(UserOutput, APipeIsWrittenIntoAndAFolderRefused) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = readText(dir.path() / "pipe"); });
  FileWriteResult written = writeUserFile(dir.at("pipe"), std::string(200000, 'p'));
  reader.join();
  EXPECT_TRUE(written.ok()) << written.message(dir.at("pipe"));
  EXPECT_EQ(got, std::string(200000, 'p'));
  EXPECT_EQ(fs::status(dir.path() / "pipe").type(), fs::file_type::fifo);
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"pipe"});

  dir.makeDirectory("folder");
  FileWriteResult folder = writeUserFile(dir.at("folder"), "x");
  EXPECT_EQ(folder.error, EISDIR);
  EXPECT_EQ(folder.message(dir.at("folder")), "cannot write " + dir.at("folder") + ": it is a folder; name a file");
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

TEST(UserOutput, TheInputIsRefusedUnderAnyName) {
  test::TempDir dir;
  dir.write("run.prn", "input");
  fs::create_hard_link(dir.path() / "run.prn", dir.path() / "hard");
  fs::create_symlink(dir.path() / "run.prn", dir.path() / "soft");
  for (const char* name : {"run.prn", "hard", "soft"}) {
    FileWriteResult refused = writeUserFile(dir.at(name), "output", {.input = dir.at("run.prn")});
    EXPECT_EQ(refused.failed, Step::SameAsInput) << name;
    EXPECT_EQ(refused.message(dir.at(name)), dir.at(name) + " is the file being read; name another output");
  }
  EXPECT_EQ(readText(dir.path() / "run.prn"), "input");
  EXPECT_TRUE(writeUserFile(dir.at("other"), "output", {.input = dir.at("run.prn")}).ok());
}

// A write that fails on the way (a file-size limit standing in for a full
// disk) leaves the old file and nothing beside it; the first failure
// stays the result.
TEST(UserOutput, AFailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  dir.write("out.pdf", "old");
  int status = withSizeLimit(4096, [&] {
    UserOutput output(dir.at("out.pdf"));
    bool first = output.write(std::string(3000, 'a'));
    bool second = output.write(std::string(3000, 'b'));
    bool third = output.write(std::string("c"));
    FileWriteResult result = output.finish();
    return first && !second && !third && result.failed == Step::Write && result.error == EFBIG ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readText(dir.path() / "out.pdf"), "old");
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"out.pdf"});
}

TEST(AppendFile, AFailedAppendIsTakenBack) {
  test::TempDir dir;
  dir.write("lpt1.prn", std::string(4000, 'o'));
  int status = withSizeLimit(4096, [&] {
    AppendFile file;
    if (file.open(dir.at("lpt1.prn")) != 0) return 2;
    int small = file.append(bytesOf(std::string(50, 's')), 1000);
    int large = file.append(bytesOf(std::string(500, 'l')), 1000);
    return small == 0 && large == EFBIG && file.close() == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readText(dir.path() / "lpt1.prn"), std::string(4000, 'o') + std::string(50, 's'))
      << "the whole first append, nothing of the second";
}

// A FIFO as the printer file: without a reader it fails at once, and one
// that stops reading fails an append at the deadline, not never.
TEST(AppendFile, APipeThatTakesNothingFails) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.at("fifo").c_str(), 0600), 0);
  AppendFile file;
  EXPECT_EQ(file.open(dir.at("fifo")), ENXIO) << "nobody reads";
  int reader = ::open(dir.at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(file.open(dir.at("fifo")), 0);
  EXPECT_EQ(file.append(bytesOf(std::string(1 << 20, 'x')), 100), ETIMEDOUT);
  EXPECT_EQ(file.close(), 0);
  ::close(reader);
  EXPECT_EQ(fs::status(dir.path() / "fifo").type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace zel

// Writing a host file whole: the new file or the old one, never a torn one,
// nothing left beside it, no link followed, and a failure that says which
// step failed.
#include "runtime/platform/hostio/atomicfile.h"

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

#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;
using Step = FileWriteResult::Step;

std::string readText(const fs::path& path) { return test::fileBytes(path); }
std::set<std::string> names(const fs::path& folder) { return test::namesIn(folder); }

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(AtomicFile, ReplacesAFileWholeWithItsModeAndLeavesNothingBeside) {
  test::TempDir dir;
  fs::path file = dir.path() / "config.toml";
  ASSERT_TRUE(writeFileAtomically(file.string(), "first\n").ok());
  EXPECT_EQ(readText(file), "first\n");
  EXPECT_EQ(modeOf(file), 0644u);
  mode_t umaskBefore = ::umask(077);
  FileWriteResult second = writeFileAtomically(file.string(), std::string(100'000, 'x'), {.mode = 0755});
  ::umask(umaskBefore);
  ASSERT_TRUE(second.ok()) << second.message(file.string());
  EXPECT_EQ(readText(file), std::string(100'000, 'x'));
  EXPECT_EQ(modeOf(file), 0755u) << "the mode asked for, whatever the umask";
  ASSERT_TRUE(writeFileAtomically(file.string(), "").ok());
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"config.toml"});
}

TEST(AtomicFile, KeepingAnExistingFileRefusesToReplaceIt) {
  test::TempDir dir;
  fs::path file = dir.path() / "disk.img";
  ASSERT_TRUE(writeFileAtomically(file.string(), "new", {.keepExisting = true}).ok()) << "a missing file is made";
  FileWriteResult again = writeFileAtomically(file.string(), "other", {.keepExisting = true});
  EXPECT_FALSE(again.ok());
  EXPECT_TRUE(again.keptExisting());
  EXPECT_EQ(again.message(file.string()), file.string() + " exists already");
  EXPECT_EQ(readText(file), "new");
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"disk.img"});
}

TEST(AtomicFile, ALinkIsReplacedNeverFollowed) {
  test::TempDir dir;
  dir.write("victim", "precious");
  fs::path file = dir.path() / "state.toml";
  fs::create_symlink(dir.path() / "victim", file);
  ASSERT_TRUE(writeFileAtomically(file.string(), "mine").ok());
  EXPECT_EQ(readText(dir.path() / "victim"), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ(readText(file), "mine");
}

TEST(AtomicFile, AMissingFolderOrATargetThatIsAFolderFailsAndSaysWhere) {
  test::TempDir dir;
  std::string nowhere = (dir.path() / "no" / "such").string();
  FileWriteResult missing = writeFileAtomically(nowhere, "x");
  EXPECT_EQ(missing.failed, Step::OpenFolder);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(missing.message(nowhere), "cannot write " + nowhere + ": its folder: No such file or directory");
  fs::create_directories(dir.path() / "taken" / "inside");
  FileWriteResult folder = writeFileAtomically((dir.path() / "taken").string(), "x");
  EXPECT_EQ(folder.failed, Step::Replace);
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken" / "inside"));
  EXPECT_EQ(names(dir.path()), (std::set<std::string>{"taken"})) << "the temporary file is gone";
}

// A write that fails half-way (a file-size limit: EFBIG, as a full disk
// gives ENOSPC) keeps the old file and removes the temporary one. Run in a
// child, whose limit and signal disposition go with it.
TEST(AtomicFile, AWriteThatFailsHalfWayKeepsTheOldFile) {
  test::TempDir dir;
  fs::path file = dir.path() / "config.toml";
  ASSERT_TRUE(writeFileAtomically(file.string(), "old contents\n").ok());
  pid_t child = ::fork();
  if (child == 0) {
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    FileWriteResult result = writeFileAtomically(file.string(), std::string(10'000, 'n'));
    ::_exit(result.failed == Step::Write && result.error == EFBIG ? 0 : 1);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write step fails with EFBIG";
  EXPECT_EQ(readText(file), "old contents\n");
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"config.toml"});
  FileWriteResult full{Step::Write, ENOSPC};
  EXPECT_EQ(full.message(file.string()),
            "cannot write " + file.string() + ": No space left on device (it is left as it was)");
  // A file that was not there is not said to be left as it was.
  std::string fresh = (dir.path() / "fresh.png").string();
  EXPECT_EQ(full.message(fresh), "cannot write " + fresh + ": No space left on device");
  FileWriteResult readOnly{Step::Create, EROFS};
  EXPECT_EQ(readOnly.message(fresh), "cannot write " + fresh + ": Read-only file system");
  EXPECT_EQ(readOnly.message(file.string()), "cannot write " + file.string() +
                                                 ": no new file can be made beside it to take its place: Read-only "
                                                 "file system (it is left as it was)");
}

// The temporary file's name cannot be guessed: links planted at the names a
// writer could pick are never opened, and two writers never share a name.
TEST(AtomicFile, TemporaryNamesAreNewEveryTime) {
  test::TempDir dir;
  dir.write("victim", "precious");
  fs::path file = dir.path() / "d.img.tracks";
  for (const char* planted :
       {".d.img.tracks.new", "d.img.tracks.new", ".d.img.tracks.tmp", ".d.img.tracks.0000000000000000"})
    fs::create_symlink(dir.path() / "victim", dir.path() / planted);
  for (int round = 0; round < 50; ++round)
    ASSERT_TRUE(writeFileAtomically(file.string(), "round " + std::to_string(round)).ok());
  EXPECT_EQ(readText(dir.path() / "victim"), "precious");
  EXPECT_EQ(readText(file), "round 49");
  EXPECT_EQ(names(dir.path()).size(), 6u) << "the target, the victim and the four links: no temporary is left";
}

}  // namespace
}  // namespace zel

// The PC's own files under attack from outside: `zelut insert/eject/protect`
// from many shells at once, and a disk that fills up under `zelut insert`
// and `zelut init`. The files are old or new, never torn, and a failure
// says so with status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/support/commandrun.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

const std::string kZelut = std::string(ZELUT_BIN_DIR) + "/zelut";

using Output = test::CommandOutput;

std::string readText(const fs::path& path) { return test::fileBytes(path); }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// `zelut ARGUMENTS` whose files may grow to `fileLimitBytes` at most (0: no
// limit): past it a write fails with EFBIG, as on a full disk. With
// `killAtFileStep` (0: none) it kills itself at that step of its file writes
// (ZELUT_KILL_AT_FILE_STEP, see runtime/platform/hostio/atomicfile.h). The
// status is -1 when a signal ended it.
Output zelutLimited(const std::vector<std::string>& arguments, rlim_t fileLimitBytes, int killAtFileStep = 0) {
  test::CommandCall call{{kZelut}, {}, fileLimitBytes, {}};
  call.argv.insert(call.argv.end(), arguments.begin(), arguments.end());
  if (killAtFileStep) call.environment.push_back("ZELUT_KILL_AT_FILE_STEP=" + std::to_string(killAtFileStep));
  return test::runCommand(call);
}

Output zelut(const std::vector<std::string>& arguments) { return zelutLimited(arguments, 0); }

// Every name in `folder`, at any depth, with the size of each file.
std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().lexically_relative(folder).string();
    names.insert(entry.is_regular_file() ? name + " " + std::to_string(entry.file_size()) : name);
  }
  return names;
}

constexpr const char* kSections[] = {"[drives]",   "[protect]", "[diskette_drives]", "[memory]",
                                     "[keyboard]", "[files]",   "[printer]"};

// Four writers, the diskettes of A: and B: (each ending on an image it never
// inserted before) and their write protection, and four readers, all at once
// on one PC. With one shared temporary file and no lock, writers failed,
// sections went and changes to the other drive were lost.
TEST(PcFiles, ConcurrentMediaChangesLoseNothing) {
  test::TempDir pc;
  std::string at = "--pc " + pc.path().string();
  ASSERT_EQ(zelut({"init", "--pc", pc.path().string()}).status, 0);
  for (const char* image : {"a1.img", "a2.img", "a-last.img", "b1.img", "b2.img", "b-last.img"})
    pc.write("diskettes/" + std::string(image), "");

  constexpr int kRounds = 25;
  std::string z = kZelut + " ";
  std::vector<std::string> loops = {
      "insert " + at + " A: a1.img && " + z + "insert " + at + " A: a2.img",
      "protect " + at + " A: on && " + z + "protect " + at + " A: off",
      "insert " + at + " B: b1.img && " + z + "insert " + at + " B: b2.img",
      "protect " + at + " B: on && " + z + "protect " + at + " B: off",
  };
  std::vector<std::string> lasts = {"insert " + at + " A: a-last.img", "protect " + at + " A: on",
                                    "insert " + at + " B: b-last.img", "protect " + at + " B: on"};
  std::string script = "cd " + pc.path().string() + "\n";
  for (size_t writer = 0; writer < loops.size(); ++writer)
    script += "(i=0; while [ $i -lt " + std::to_string(kRounds) + " ]; do " + z + loops[writer] +
              " >/dev/null || echo FAILED; i=$((i+1)); done; " + z + lasts[writer] +
              " >/dev/null || echo FAILED) >log" + std::to_string(writer) + " 2>&1 &\n";
  for (int reader = 0; reader < 4; ++reader)
    script += "(i=0; while [ $i -lt " + std::to_string(2 * kRounds) + " ]; do " + z + "status " + at +
              " >/dev/null || echo FAILED; i=$((i+1)); done) >read" + std::to_string(reader) + " 2>&1 &\n";
  script += "wait\n";
  pc.write("attack.sh", script);
  ASSERT_EQ(std::system(("timeout 60 sh " + (pc.path() / "attack.sh").string()).c_str()), 0);

  for (const char* log : {"log0", "log1", "log2", "log3", "read0", "read1", "read2", "read3"}) {
    std::string text = readText(pc.path() / log);
    EXPECT_TRUE(text.empty()) << log << ": every command succeeds, every read sees a whole file\n"
                              << text.substr(0, 600);
  }
  std::string config = readText(pc.path() / "config.toml");
  for (const char* section : kSections) EXPECT_TRUE(has(config, section)) << section << "\n" << config;
  // Protection is the diskette's: whichever image was in the drive when the
  // last protect came. Put both last images under protection now.
  for (const char* drive : {"A:", "B:"})
    ASSERT_EQ(zelut({"protect", "--pc", pc.path().string(), drive, "on"}).status, 0);
  Output status = zelut({"status", "--pc", pc.path().string()});
  ASSERT_EQ(status.status, 0) << status.errors;
  EXPECT_TRUE(
      has(status.out, "A:  diskette  " + (pc.path() / "diskettes/a-last.img").string() + "  (write-protected)\n"))
      << status.out;
  EXPECT_TRUE(
      has(status.out, "B:  diskette  " + (pc.path() / "diskettes/b-last.img").string() + "  (write-protected)\n"))
      << status.out;
  EXPECT_TRUE(has(status.out, "C:  folder    " + (pc.path() / "c").string())) << status.out;
  EXPECT_TRUE(has(status.out, "free memory: 589824 bytes")) << status.out;
  for (const auto& entry : fs::recursive_directory_iterator(pc.path())) {
    std::string name = entry.path().filename().string();
    bool temporary = name[0] == '.' || (name.rfind("config.toml", 0) == 0 && name != "config.toml");
    EXPECT_FALSE(temporary) << "a temporary file is left: " << entry.path();
  }
}

// A disk that fills up while `zelut insert` writes config.toml: the old file
// stays whole, nothing is left beside it, and the command fails with status 1
// and a message naming the file. It used to empty the file and exit 0.
TEST(PcFiles, AFullDiskLeavesTheConfigurationAsItWas) {
  test::TempDir pc;
  ASSERT_EQ(zelut({"init", "--pc", pc.path().string()}).status, 0);
  pc.write("diskettes/disk3.img", "");
  ASSERT_EQ(zelut({"insert", "--pc", pc.path().string(), "A:", "disk3.img"}).status, 0);
  std::string before = readText(pc.path() / "config.toml");
  ASSERT_GT(before.size(), 64u);
  // A first change makes what any change makes beside config.toml (its lock).
  Output primed = zelut({"protect", "--pc", pc.path().string(), "B:", "off"});
  ASSERT_EQ(primed.status, 0) << primed.errors;
  before = readText(pc.path() / "config.toml");
  std::set<std::string> files = listing(pc.path());

  Output insert = zelutLimited({"insert", "--pc", pc.path().string(), "A:", "disk1.img"}, 64);
  EXPECT_EQ(insert.status, 1);
  EXPECT_TRUE(has(insert.errors, "config.toml")) << insert.errors;
  EXPECT_TRUE(has(insert.errors, "File too large")) << insert.errors;
  EXPECT_EQ(readText(pc.path() / "config.toml"), before);
  EXPECT_EQ(listing(pc.path()), files) << "no temporary file is left";
  Output status = zelut({"status", "--pc", pc.path().string()});
  EXPECT_EQ(status.status, 0) << status.errors;
  EXPECT_TRUE(has(status.out, "A:  diskette  " + (pc.path() / "diskettes/disk3.img").string() + "\n")) << status.out;
}

// The hidden files of the PC's folder and of its drive C (where the
// temporary files of its writers are), by path beneath the PC.
std::vector<std::string> temporariesOf(const fs::path& pc) {
  std::vector<std::string> names;
  for (const fs::path& folder : {pc, pc / "c"})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().lexically_relative(pc));
  std::sort(names.begin(), names.end());
  return names;
}

// `zelut insert` killed at each step of its file writes in turn, on the
// same PC as it was each time, until a run is not killed: config.toml is
// the old one or the new one, `zelut status` reads it, and the temporary
// files the killed writer left go with the next start and change, while a
// file of the user's that only looks alike stays.
TEST(PcFiles, KilledChangesLeaveAWholeConfigurationAndNoLitter) {
  test::TempDir work;
  const fs::path pc = work.path() / "pc", kept = work.path() / "kept";
  ASSERT_EQ(zelut({"init", "--pc", pc.string()}).status, 0);
  ASSERT_EQ(zelut({"eject", "--pc", pc.string(), "A:"}).status, 0);
  std::ofstream(pc / ".config.toml.mine") << "the user's";
  fs::copy(pc, kept, fs::copy_options::recursive);
  const std::string before = readText(pc / "config.toml");
  ASSERT_EQ(zelut({"insert", "--pc", pc.string(), "A:", "disk1.img"}).status, 0);
  const std::string after = readText(pc / "config.toml");
  ASSERT_NE(after, before);

  int killed = 0, leftBehind = 0;
  for (int step = 1; step <= 100; ++step) {
    SCOPED_TRACE("killed at file-write step " + std::to_string(step));
    fs::remove_all(pc);
    fs::copy(kept, pc, fs::copy_options::recursive);
    Output insert = zelutLimited({"insert", "--pc", pc.string(), "A:", "disk1.img"}, 0, step);
    if (insert.status != -1) {
      EXPECT_EQ(insert.status, 0) << insert.errors;
      EXPECT_EQ(readText(pc / "config.toml"), after);
      break;
    }
    ++killed;
    leftBehind += temporariesOf(pc).size() > 1;
    std::string now = readText(pc / "config.toml");
    EXPECT_TRUE(now == before || now == after) << now;
    Output status = zelut({"status", "--pc", pc.string()});
    EXPECT_EQ(status.status, 0) << status.errors;
    ASSERT_EQ(zelut({"eject", "--pc", pc.string(), "A:"}).status, 0) << "the next change";
    EXPECT_EQ(temporariesOf(pc), std::vector<std::string>{".config.toml.mine"});
  }
  std::printf("zelut insert killed at each of its %d file-write steps, %d leaving a temporary file\n", killed,
              leftBehind);
  EXPECT_GE(killed, 4) << "four steps to the file written, config.toml";
  EXPECT_GE(leftBehind, 3) << "a kill before the rename leaves the temporary file";
}

// A new PC on a disk that fills up: `zelut init` fails with status 1, and
// what it could not write whole is not there, so that the next start makes
// it. It used to leave a cut menu file for ever and exit 0.
TEST(PcFiles, AFullDiskLeavesNoHalfMadePc) {
  test::TempDir pc;
  Output init = zelutLimited({"init", "--pc", pc.path().string()}, 512);
  EXPECT_EQ(init.status, 1);
  EXPECT_TRUE(has(init.errors, "File too large")) << init.errors;
  for (const auto& entry : fs::recursive_directory_iterator(pc.path())) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    EXPECT_FALSE(name[0] == '.' || has(name, ".new")) << "a temporary file is left: " << entry.path();
    EXPECT_LT(entry.file_size(), 512u) << entry.path() << " is cut at the limit";
  }
  ASSERT_EQ(zelut({"init", "--pc", pc.path().string()}).status, 0);
  std::string menu = readText(pc.path() / "c/zelut.mnu");
  EXPECT_TRUE(has(menu, "12  erase all files on A: or B:\r\n")) << "the menu is whole";
  EXPECT_EQ(fs::file_size(pc.path() / "c/zelut.tbl"), 22u * 14);
  Output status = zelut({"status", "--pc", pc.path().string()});
  EXPECT_EQ(status.status, 0) << status.errors;
  EXPECT_TRUE(has(status.out, "LPT1: file " + (pc.path() / "lpt1.prn").string())) << status.out;
}

}  // namespace
}  // namespace zel

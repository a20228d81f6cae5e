// `zelut run --keys-file`: the file is read up to the longest key script the
// machine holds, and a longer one (or one without end) is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/platform/machine/machine.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string errors;
};

// At most 1 GB of address space; a sanitizer build reserves far more than
// that for its shadow memory, and is bounded by the time limit alone.
#ifdef ZELUT_SANITIZED
constexpr const char* kAddressLimit = "";
#else
constexpr const char* kAddressLimit = "ulimit -v 1048576; ";
#endif

// `zelut run --keys-file FILE keyval` without a terminal, bounded in memory
// and to 30 s, so that a reader without limit fails the test instead of
// filling the machine's memory.
Output runWithKeysFile(const std::string& file) {
  test::TempDir pc, out;
  fs::path errors = out.path() / "err";
  std::string command = std::string(kAddressLimit) + "timeout -s KILL 30 setsid -w " + std::string(ZELUT_BIN_DIR) +
                        "/zelut run --pc " + pc.path().string() + " --keys-file " + file + " keyval 2>" +
                        errors.string() + " </dev/null >/dev/null";
  int status = std::system(command.c_str());
  std::ifstream text(errors, std::ios::binary);
  std::ostringstream read;
  read << text.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read.str()};
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(KeysFile, AFileWithoutEndIsRefused) {
  Output run = runWithKeysFile("/dev/zero");
  EXPECT_EQ(run.status, 2) << "a usage error\n" << run.errors;
  EXPECT_TRUE(has(run.errors, "/dev/zero is longer than a key script may be (262144 bytes)")) << run.errors;
}

TEST(KeysFile, TheLongestScriptRunsAndOneByteMoreIsRefused) {
  test::TempDir dir;
  std::string script = "{Esc}{Esc}";  // keyval shows Esc, then ends; line breaks are ignored
  script.resize(kKeyScriptBytes, '\n');
  fs::path longest = dir.path() / "longest.keys", longer = dir.path() / "longer.keys";
  std::ofstream(longest, std::ios::binary) << script;
  std::ofstream(longer, std::ios::binary) << script << '\n';
  Output fits = runWithKeysFile(longest.string());
  EXPECT_EQ(fits.status, 0) << fits.errors;
  Output over = runWithKeysFile(longer.string());
  EXPECT_EQ(over.status, 2) << over.errors;
  EXPECT_TRUE(has(over.errors, "longer.keys is longer than a key script may be")) << over.errors;
}

TEST(KeysFile, AnUnreadableFileIsAUsageError) {
  test::TempDir dir;
  for (const fs::path& file : {dir.path() / "missing.keys", dir.path()}) {
    Output run = runWithKeysFile(file.string());
    EXPECT_EQ(run.status, 2) << file;
    EXPECT_TRUE(has(run.errors, "cannot read " + file.string())) << run.errors;
  }
}

}  // namespace
}  // namespace zel

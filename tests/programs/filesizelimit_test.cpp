// A format under a file-size limit (RLIMIT_FSIZE) that the image outgrows:
// the write past the limit fails and fmt360 says so, instead of dying of
// SIGXFSZ.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "runtime/platform/machine/machine.h"
#include "tests/programs/formatrun.h"

namespace zel {
namespace {

constexpr uint64_t kFullDdImageBytes = 368'640;

// The soft RLIMIT_FSIZE of this process (and so of the runs it starts), put
// back at the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = std::min(bytes, previous_.rlim_max);
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
  bool set() const { return set_; }

 private:
  rlimit previous_{};
  bool set_ = false;
};

bool screenHas(const test::FormatBench::Run& run, const std::string& text) {
  return std::any_of(run.screen.begin(), run.screen.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

TEST(FileSizeLimit, AFormatPastTheLimitIsAWriteError) {
  // Room for the machine record (a file in memory, under the limit too) and
  // part of the diskette, not all of it.
  const uint64_t limitBytes = (sizeof(MachineState) + 4 * 9216 + 4095) / 4096 * 4096;
  ASSERT_LT(limitBytes, kFullDdImageBytes - 9216) << "the machine record leaves no room for the test";
  test::FormatBench bench;
  std::string image = bench.image("limited.img");
  test::FormatBench::Run stopped, retried;
  {
    FileSizeLimit limit(limitBytes);
    ASSERT_TRUE(limit.set());
    stopped = bench.run("fmt360", "as", "--drive A=" + image);
    retried = bench.run("fmt360", "as{Enter}{Esc}", "--drive A=" + image);
  }
  EXPECT_EQ(stopped.result.status, 3) << "waits at the re-try prompt, alive\n" << stopped.result.errors;
  EXPECT_TRUE(screenHas(stopped, "* error(s) while formatting, press return for re-try ! :")) << stopped.result.screen;
  EXPECT_LE(std::filesystem::file_size(image), limitBytes);
  EXPECT_EQ(retried.result.status, 0) << "Enter asks for the drive again, Esc ends\n" << retried.result.errors;
}

}  // namespace
}  // namespace zel

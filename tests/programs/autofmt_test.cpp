// autofmt headless: drives A and B in turn, the re-try on the same drive.
#include <gtest/gtest.h>

#include "tests/programs/formatrun.h"

namespace zel {
namespace {

using test::FormatBench;

class AutofmtTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
  // The option for B comes last, so a test that appends ":ro" to the result write-protects drive B
  // alone.
  std::string drives() const { return "--drive A=" + bench.image("a1.img") + " --drive B=" + bench.image("b.img"); }
  FormatBench bench;
};

constexpr char kAskA[] = " * insert diskette in drive \"a\"";
constexpr char kAskB[] = " * insert diskette in drive \"b\"";

TEST_F(AutofmtTest, AlternatesBetweenTheDrives) {
  // The first two Enters format a1.img in A and b.img in B. A's diskette is changed before the
  // third Enter, so a2.img takes the third format and a1.img keeps its own.
  auto run = bench.run("autofmt", "{Enter}{Enter}{insert A: " + bench.image("a2.img") + "}{Enter}", drives());
  // Status 3 means the keys ran out while the program still waited at a prompt, so the screen rows
  // show that prompt; 0 means it ended.
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_TRUE(run.rowHas(10, kAskB)) << "the fourth diskette goes into B";
  EXPECT_TRUE(run.rowHas(12, " * press return to continue, "));
  EXPECT_TRUE(run.rowHas(14, " * or press esc to stop :  "));
  for (const char* name : {"a1.img", "b.img", "a2.img"}) test::expectFreshDiskette(bench.image(name), test::kFreshDd);
}

TEST_F(AutofmtTest, ARetryStaysOnTheFailedDrive) {
  std::string locked = drives() + ":ro";
  auto failed = bench.run("autofmt", "{Enter}{Enter}", locked);
  ASSERT_EQ(failed.result.status, 3);
  EXPECT_TRUE(failed.rowHas(16, " * current drive = \"b\", current track =  0 * "));
  EXPECT_TRUE(failed.rowHas(18, " * error(s) while formatting, press return for re-try ! * "));
  // The third Enter answers the re-try prompt and only brings back the insert prompt, still for B.
  auto again = bench.run("autofmt", "{Enter}{Enter}{Enter}", locked);
  EXPECT_TRUE(again.rowHas(10, kAskB));
  // Protection comes off between the re-try reply and the insert reply, so the fourth Enter
  // formats B.
  auto then = bench.run("autofmt", "{Enter}{Enter}{Enter}{protect B: off}{Enter}", locked);
  EXPECT_TRUE(then.rowHas(10, kAskA)) << "after B succeeds, A is next";
  test::expectFreshDiskette(bench.image("b.img"), test::kFreshDd);
}

TEST_F(AutofmtTest, AnyOtherKeyAtTheInsertPromptEnds) {
  // The first two scripts stop at the prompt for A, the last at the prompt for B after one format.
  for (const char* script : {"{Esc}", "x", "{Enter}{Esc}"})
    EXPECT_EQ(bench.run("autofmt", script, drives()).result.status, 0) << script;
  auto failed = bench.run("autofmt", "{Enter}{Enter}q", drives() + ":ro");
  EXPECT_EQ(failed.result.status, 0) << "a key other than Enter at the re-try prompt";
}

}  // namespace
}  // namespace zel

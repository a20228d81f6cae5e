// showdbt headless: the parameter table as it stands, also after the
// format programs ran in earlier invocations on the same PC.
#include <gtest/gtest.h>

#include "tests/programs/formatrun.h"

namespace zel {
namespace {

using test::FormatBench;

// The value fields (characters 60 to 62 of each line, after its " = ") on
// rows 9 to 19.
std::vector<std::string> values(const FormatBench::Run& run) {
  std::vector<std::string> fields;
  for (int row = 9; row <= 19; ++row) {
    const std::string& line = run.screen.at(row);
    size_t equals = line.find(" = ");
    fields.push_back(equals == std::string::npos ? "" : line.substr(equals + 3, 3));
  }
  return fields;
}

TEST(Showdbt, ShowsTheAtDefaults) {
  FormatBench bench;
  auto run = bench.run("showdbt", "", "");
  ASSERT_EQ(run.result.status, 3) << "waits at its prompt";
  std::vector<std::string> expected = {"223", "  2", " 37", "  2", " 15", " 27", "255", " 84", " F6", " 15", "  8"};
  EXPECT_EQ(values(run), expected);
  EXPECT_TRUE(run.rowHas(1, "┌"));
  EXPECT_TRUE(run.rowHas(2, "        Display Disk Base Table         "));
  EXPECT_TRUE(run.rowHas(9, " * step rate/head unload time in milliseconds............ = 223"));
  EXPECT_TRUE(run.rowHas(17, " * initial data value for newly formatted sectors ( hex ) =  F6"));
  EXPECT_TRUE(run.rowHas(22, " * to re-display, press return, to exit, press esc :  "));
  // The box: corners at (8, 1), (8, 69), (20, 1), (20, 69).
  EXPECT_EQ(run.screen[8].substr(3, 3), "┌");
  EXPECT_EQ(run.screen[20].substr(3, 3), "└");
  EXPECT_NE(run.screen[8].find("┐"), std::string::npos);
  EXPECT_NE(run.screen[20].find("┘"), std::string::npos);
}

TEST(Showdbt, EnterShowsAgainAnyOtherKeyEnds) {
  FormatBench bench;
  EXPECT_EQ(bench.run("showdbt", "{Enter}", "").result.status, 3);
  for (const char* key : {"{Esc}", "x", " "}) EXPECT_EQ(bench.run("showdbt", key, "").result.status, 0) << key;
}

TEST(Showdbt, SectorsPerTrackOutlastTheFormatPrograms) {
  ZEL_REQUIRE_FAT_JUDGES();
  FormatBench bench;
  std::string image = bench.image("d.img");
  ASSERT_EQ(bench.run("fmtddhd", "ahq{Esc}", "--drive A=" + image).result.status, 0);
  EXPECT_EQ(values(bench.run("showdbt", "", "")).at(4), " 15");
  ASSERT_EQ(bench.run("fmt360", "aq{Esc}", "--drive A=" + image).result.status, 0);
  EXPECT_EQ(values(bench.run("showdbt", "", "")).at(4), "  9");
  EXPECT_NE(bench.state().find("verify = true"), std::string::npos) << "DOS verify stays on too";
}

}  // namespace
}  // namespace zel

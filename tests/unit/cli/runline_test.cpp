// The usual run line read without a command tree: what it takes, and every
// line it leaves to the tree (whose help and error texts those lines get).
#include "pc/runline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

std::optional<RunOptions> read(std::vector<std::string> words) {
  words.insert(words.begin(), "zelut");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return readPlainRunLine(int(argv.size()), argv.data());
}

TEST(PlainRunLine, TakesEveryValueOptionAndTheProgramsTail) {
  std::optional<RunOptions> run =
      read({"--record", "root.keys", "run",      "--pc",    "/p",      "--drive",
            "A=a.img",  "--drive",   "C=/c:ro",  "--force", "--clock", "2020-01-02 03:04:05",
            "--keys",   "ab{Enter}", "--screen", "s.txt",   "--attrs", "a.txt",
            "--png",    "p.png",     "--aspect", "4:3",     "keyval",  "--keys",
            "x",        "-v"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->pcDirectory, "/p");
  EXPECT_EQ(run->drives, (std::vector<std::string>{"A=a.img", "C=/c:ro"}));
  EXPECT_TRUE(run->force);
  EXPECT_EQ(run->clock, "2020-01-02 03:04:05");
  EXPECT_EQ(run->keys, "ab{Enter}");
  EXPECT_EQ(run->screenFile, "s.txt");
  EXPECT_EQ(run->attrsFile, "a.txt");
  EXPECT_EQ(run->pngFile, "p.png");
  EXPECT_EQ(run->aspect, "4:3");
  EXPECT_EQ(run->recordFile, "root.keys");  // before the command it is run's too
  EXPECT_EQ(run->program, "keyval");
  EXPECT_EQ(run->arguments, (std::vector<std::string>{"--keys", "x", "-v"}));
}

TEST(PlainRunLine, RootPcAndRunsOwnRecordStand) {
  std::optional<RunOptions> run = read({"--pc", "/root", "run", "--record", "own.keys", "--record", "x"});
  EXPECT_FALSE(run);  // a second --record
  run = read({"--pc", "/root", "--record", "root.keys", "run", "--record", "own.keys", "utilmenu"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->pcDirectory, "/root");
  EXPECT_EQ(run->recordFile, "own.keys");
  EXPECT_FALSE(run->keys);
  EXPECT_TRUE(run->arguments.empty());
}

TEST(PlainRunLine, LeavesEveryOtherLineToTheCommandTree) {
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"status"},
      {"run"},
      {"run", "--keys", "x"},  // no program
      {"run", "nosuch"},       // the tree and run say what it is
      {"run", "", "x"},        // an empty program name
      {"run", "--help", "keyval"},
      {"--help", "run", "keyval"},
      {"run", "--list"},
      {"run", "--keys-file", "k.txt", "keyval"},
      {"run", "--keys=x", "keyval"},
      {"run", "--drive=A=a.img", "keyval"},
      {"run", "--bogus", "keyval"},
      {"run", "-h", "keyval"},
      {"run", "--pc", "", "keyval"},      // an empty directory is refused
      {"run", "--screen", "", "keyval"},  // and an empty file name
      {"run", "--keys", "", "keyval"},
      {"run", "--keys", "-x", "keyval"},                // a value like an option
      {"run", "--aspect", "wide", "keyval"},            // an aspect it does not know
      {"run", "--keys", "a", "--keys", "b", "keyval"},  // once each
      {"run", "--force", "--force", "keyval"},
      {"--pc", "/a", "run", "--pc", "/b", "keyval"},
      {"--pc", "/a", "--pc", "/b", "run", "keyval"},
      {"--pc", "run", "keyval"},
      {"--pc"},
      {"run", "--drive"},
      {"keyval", "run", "keyval"},
  };
  for (const std::vector<std::string>& line : lines) {
    std::string shown;
    for (const std::string& word : line) shown += " '" + word + "'";
    EXPECT_FALSE(read(line)) << "zelut" << shown;
  }
}

}  // namespace
}  // namespace zel

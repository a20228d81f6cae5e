// The command line's help and usage errors on a command tree of the tests'
// own: what a command added anywhere gets without work of its own.
#include "pc/commandhelp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

bool has(const std::string& text, const std::string& wanted) { return text.find(wanted) != std::string::npos; }

TEST(CloseNames, EditsOfTwoAtMostOrABeginning) {
  const std::vector<std::string> known{"run", "reset", "status", "disk", "showbpb", "showdbt", "fmt360"};
  struct Case {
    const char* typed;
    std::vector<std::string> meant;
  };
  const Case cases[] = {
      {"statsu", {"status"}},            // neighbours swapped: one edit
      {"STATUS", {"status"}},            // case aside
      {"fmt36", {"fmt360"}},             // one letter short
      {"dsik", {"disk"}},                // swapped
      {"rest", {"reset"}},               // one letter short, nearer than "run"
      {"showbpx", {"showbpb"}},          // the nearest alone
      {"show", {"showbpb", "showdbt"}},  // no near one: those it begins
      {"r", {"run", "reset"}},           // a letter is near every short name: beginnings only
      {"xyzzy", {}},                     //
      {"", {}},                          //
      {"showbpbshowdbt", {}},            //
  };
  for (const Case& c : cases) EXPECT_EQ(closeNames(c.typed, known), c.meant) << c.typed;
  EXPECT_EQ(closeNames("f", std::vector<std::string>{"fa", "fb", "fc", "fd"}), std::vector<std::string>{})
      << "four beginnings are too many to help";
  EXPECT_EQ(didYouMean("show", known), "; did you mean 'showbpb' or 'showdbt'?");
  EXPECT_EQ(didYouMean("xyzzy", known), "");
}

// A tree as zelut's: a root with a footer and an option on either side of
// the command, a command with commands of its own, and options whose
// values only their type names.
struct Tree {
  CLI::App app{"the root's description", "zelut"};
  std::string pc, pdf, path, aspect;
  CLI::App* disk = nullptr;
  CLI::App* convert = nullptr;

  Tree() {
    app.footer("the root's footer");
    app.add_option("--pc", pc, "the PC")->type_name("DIR");
    disk = app.add_subcommand("disk", "diskette images")->require_subcommand(1);
    convert = disk->add_subcommand("convert", "convert an image");
    convert->add_option("path", path, "the image")->required();
    convert->add_option("--pdf", pdf, "a value named by its type alone");
    convert->add_option("--pc", pc, "the PC")->type_name("DIR");
    convert->add_option("--aspect", aspect, "a choice whose values hold colons")
        ->check(CLI::IsMember({"square", "4:3"}));
    shapeCommandHelp(app);
  }

  // What reportParseError says of `words` on stderr, and its status.
  std::pair<int, std::string> parse(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    testing::internal::CaptureStderr();
    int status = 0;
    try {
      app.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
      status = reportParseError(app, error);
    }
    return {status, testing::internal::GetCapturedStderr()};
  }
};

TEST(CommandHelp, ACommandAddedAnywhereGetsTheLayout) {
  Tree tree;
  std::string help = tree.convert->help();
  EXPECT_EQ(help.rfind("Usage: zelut disk convert [OPTIONS] PATH\n\nconvert an image\n", 0), 0u) << help;
  EXPECT_TRUE(has(help, "Arguments:\n  PATH ")) << help;
  EXPECT_TRUE(has(help, "  --pdf PDF ")) << help;
  EXPECT_TRUE(has(help, "  --pc DIR ")) << help;
  EXPECT_TRUE(has(help, "  --aspect square|4:3 ")) << help;
  EXPECT_TRUE(has(help, "  -h,--help ")) << help;
  EXPECT_FALSE(has(help, "footer")) << "the root's footer is the root's: " << help;
  EXPECT_FALSE(has(help, "TEXT")) << help;
  std::string disk = tree.disk->help();
  EXPECT_EQ(disk.rfind("Usage: zelut disk [OPTIONS] COMMAND\n", 0), 0u) << disk;
  EXPECT_TRUE(has(disk, "\nCommands:\n  convert ")) << disk;
  EXPECT_TRUE(has(tree.app.help(), "the root's footer"));
}

TEST(CommandHelp, UsageErrorsBelongToTheirCommand) {
  struct Case {
    std::vector<std::string> words;
    const char* said;
  };
  const Case cases[] = {
      {{"zelut", "dsik"}, "zelut: unknown command 'dsik'; did you mean 'disk'?\nTry 'zelut --help'"},
      {{"zelut", "disk"}, "zelut disk: a command is missing: 'convert'\nTry 'zelut disk --help'"},
      {{"zelut", "disk", "convrt"}, "zelut disk: unknown command 'convrt'; did you mean 'convert'?\n"},
      {{"zelut", "disk", "convert"}, "zelut disk convert: path is required\nTry 'zelut disk convert --help'"},
      {{"zelut", "disk", "convert", "x", "y"}, "zelut disk convert: unexpected argument 'y'\n"},
      {{"zelut", "disk", "convert", "x", "--pfd=a"},
       "zelut disk convert: unknown option '--pfd'; did you mean '--pdf'"},
      {{"zelut", "disk", "convert", "x", "--p"}, "zelut disk convert: unknown option '--p'; did you mean '--pc'?\n"},
      {{"zelut", "--pc", "x", "disk", "convert", "x", "--pcc", "y"},
       "zelut disk convert: unknown option '--pcc'; did "
       "you mean '--pc'?\n"},
  };
  for (const Case& c : cases) {
    Tree tree;
    auto [status, said] = tree.parse(c.words);
    EXPECT_EQ(status, kUsageErrorStatus) << c.said;
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
  }
}

}  // namespace
}  // namespace zel

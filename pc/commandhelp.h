#pragma once
// How zelut's command line helps: the layout of every command's --help,
// and usage errors in words, with the names that exist and the one that was
// probably meant. Both apply to a whole CLI11 command tree, so a command
// added anywhere gets them without work of its own.
#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

inline constexpr int kUsageErrorStatus = 2;

// The names of `known` that `typed` probably means: those within the
// smallest edit distance (insertions, deletions, substitutions and swaps of
// neighbours, case aside) of at most 2, or else those it is the beginning
// of; at most three, in the order of `known`. Empty when none is close.
std::vector<std::string> closeNames(std::string_view typed, std::span<const std::string> known);

// "; did you mean 'status'?" (or "'a' or 'b'") for closeNames, or "".
std::string didYouMean(std::string_view typed, std::span<const std::string> known);

// A help of this layout, applied by shapeCommandHelp: the usage line
// ("Usage: zelut disk new [OPTIONS] PATH"), the description, the
// arguments, options and commands; placeholders as their options name them
// (--pc DIR, --size 360|1200); a footer only where the command has one of
// its own. `usageTail` ends the usage line of a command that takes what
// CLI11 does not see (the program and its arguments of `zelut run`), or
// whose last positional, taking the rest of the line, holds words of more
// than one kind (`[DOSPATH...] HOSTDIR` of `zelut disk export`).
class CommandFormatter : public CLI::Formatter {
 public:
  explicit CommandFormatter(std::string usageTail = {});

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;
  std::string make_option_name(const CLI::Option* option, bool positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_option_desc(const CLI::Option* option) const override;
  std::string make_option_usage(const CLI::Option* option) const override;

 private:
  std::string usageTail_;
};

// A check for a value that names a file or folder: an empty one (an unset
// variable in `--png "$OUT"`) is a usage error, never the default.
CLI::Validator namesAFile();

// Ends the usage line of `command` with `tail`.
void setUsageTail(CLI::App* command, std::string tail);

// Gives `app` and every command under it the help above and the same help
// flag. Call it once all commands are added, before parsing.
void shapeCommandHelp(CLI::App& app);

// A hint for a word given where a command of the root belongs and that
// names none ("fmt360": "to run a program: zelut run fmt360"), or nothing.
using UnknownCommandHint = std::function<std::optional<std::string>(const std::string& word)>;

// What a failed parse of `app` ends with: help and the version on stdout,
// status 0; a usage error on stderr, naming the command it belongs to
// ("zelut disk: unknown command 'nwe'; did you mean 'new'?") and where its
// help is, status 2.
int reportParseError(const CLI::App& app, const CLI::ParseError& error, const UnknownCommandHint& hint = {});

// "zelut disk new": the names from the root to `command`.
std::string commandPath(const CLI::App* command);

}  // namespace zel

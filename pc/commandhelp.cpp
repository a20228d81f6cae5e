#include "pc/commandhelp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace zel {
namespace {

constexpr size_t kMostSuggestions = 3;
constexpr size_t kFarthestSuggestion = 2;
constexpr const char* kCommandsGroup = "Commands";

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// The optimal string alignment distance: insertions, deletions,
// substitutions and swaps of two neighbours, each one step, case aside.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

bool startsWith(std::string_view name, std::string_view start) {
  if (start.size() > name.size()) return false;
  return std::equal(start.begin(), start.end(), name.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// "'a'", "'a' or 'b'", "'a', 'b' or 'c'".
std::string quotedList(std::span<const std::string> names, const char* last) {
  std::string text;
  for (size_t index = 0; index < names.size(); ++index) {
    if (index) text += index + 1 == names.size() ? last : ", ";
    text += "'" + names[index] + "'";
  }
  return text;
}

std::vector<const CLI::App*> namedCommands(const CLI::App* app) {
  return app->get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
}

std::vector<std::string> commandNames(const CLI::App* app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : namedCommands(app)) names.push_back(sub->get_name());
  return names;
}

// The options a command takes: its own and those of the commands above it
// (--pc goes on either side of the command).
std::vector<std::string> optionNames(const CLI::App* app) {
  std::vector<std::string> names;
  for (; app; app = app->get_parent())
    for (const CLI::Option* option : app->get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
      for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
  std::vector<std::string> unique;
  for (const std::string& name : names)
    if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
  return unique;
}

// The commands parsed, from the root down to the last one named.
std::vector<const CLI::App*> parsedChain(const CLI::App& app) {
  std::vector<const CLI::App*> chain{&app};
  while (!chain.back()->get_subcommands().empty()) chain.push_back(chain.back()->get_subcommands().front());
  return chain;
}

struct UsageProblem {
  const CLI::App* command;
  std::string message;
};

// A word the command did not take: an option it does not know, a command
// that is none of its own, or an argument too many.
std::string valueName(const CLI::Option* option);

UsageProblem describeLeftOver(const CLI::App* command, const std::string& word, const UnknownCommandHint& hint) {
  if (word.size() > 1 && word[0] == '-') {
    std::string name = word.substr(0, word.find('='));
    // An option of a command above, given where this one does not take it.
    for (const CLI::App *below = command, *above = command->get_parent(); above;
         below = above, above = above->get_parent())
      if (above->get_option_no_throw(name))
        return {command, "'" + name + "' is no option here; " + commandPath(above) + " takes it before '" +
                             below->get_name() + "'"};
    // An option of a command below ("zelut --keys-file F", which is run's).
    std::vector<std::string> owners;
    std::string launcher;
    for (const CLI::App* sub : namedCommands(command))
      if (const CLI::Option* option = sub->get_option_no_throw(name)) {
        owners.push_back(commandPath(sub));
        if (sub->get_prefix_command() && !command->get_parent() && !valueName(option).empty())
          launcher = " (" + commandPath(sub) + " " + name + " " + valueName(option) + " utilmenu for the launcher)";
      }
    if (!owners.empty()) return {command, "'" + name + "' is an option of " + quotedList(owners, " and ") + launcher};
    return {command, "unknown option '" + name + "'" + didYouMean(name, optionNames(command))};
  }
  std::vector<std::string> names = commandNames(command);
  if (names.empty() || !command->get_subcommands().empty()) return {command, "unexpected argument '" + word + "'"};
  std::string message = "unknown command '" + word + "'";
  std::string suggestion = didYouMean(word, names);
  std::optional<std::string> hinted = hint && !command->get_parent() ? hint(word) : std::nullopt;
  if (hinted) return {command, message + "; " + *hinted};
  if (!suggestion.empty()) return {command, message + suggestion};
  return {command, message + "; the commands are " + quotedList(names, " and ")};
}

// The first command of the chain that was given a word it does not take,
// or lacks the command it needs; else the error in its own words, for the
// last command named.
UsageProblem describeProblem(const CLI::App& app, const CLI::ParseError& error, const UnknownCommandHint& hint) {
  std::vector<const CLI::App*> chain = parsedChain(app);
  for (const CLI::App* command : chain) {
    std::vector<std::string> left = command->remaining(false);
    // What a prefix command leaves from its first word that is no option on
    // is its program's.
    bool own = !command->get_prefix_command() || (!left.empty() && left.front().starts_with("-"));
    if (own && !left.empty()) return describeLeftOver(command, left.front(), hint);
    std::vector<std::string> names = commandNames(command);
    if (!names.empty() && command->get_subcommands().empty() && command->get_require_subcommand_min() > 0)
      return {command, "a command is missing: " + quotedList(names, " or ")};
  }
  // CLI11's words, as a sentence within ours: "drive is required", but
  // "DRIVE is required" as it is.
  std::string message = error.what();
  if (message.size() > 1 && std::islower(static_cast<unsigned char>(message[1]))) message[0] = lower(message[0]);
  return {chain.back(), message};
}

// A placeholder CLI11 gives by type alone, which says nothing of the value.
bool isTypePlaceholder(std::string_view name) {
  for (std::string_view type : {"TEXT", "INT", "UINT", "FLOAT", "NUMBER", "BOOLEAN", "ENUM", "CHAR"})
    if (name == type) return true;
  return false;
}

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "TEXT:DIR" -> "DIR", "INT:{360,1200}" -> "360|1200", and a value that
// only its type names after its option ("--pdf TEXT" -> "--pdf PDF"): the
// most telling name of the value an option takes.
std::string valueName(const CLI::Option* option) {
  std::string name = option->get_type_name();
  size_t colon = name.find(':');
  if (colon != std::string::npos && isTypePlaceholder(name.substr(0, colon))) name = name.substr(colon + 1);
  if (name.size() > 2 && name.front() == '{' && name.back() == '}') {
    name = name.substr(1, name.size() - 2);
    std::replace(name.begin(), name.end(), ',', '|');
  }
  if (isTypePlaceholder(name) && !option->get_lnames().empty()) name = upper(option->get_lnames().front());
  return name;
}

void shapeCommand(CLI::App* command, const std::shared_ptr<CommandFormatter>& formatter) {
  if (!std::dynamic_pointer_cast<CommandFormatter>(command->get_formatter())) command->formatter(formatter);
  command->set_help_flag("-h,--help", "show this help and end");
  if (command->get_parent() && !command->get_name().empty()) command->group(kCommandsGroup);
  for (CLI::App* sub : command->get_subcommands([](CLI::App*) { return true; })) shapeCommand(sub, formatter);
}

}  // namespace

std::vector<std::string> closeNames(std::string_view typed, std::span<const std::string> known) {
  std::vector<std::string> close;
  size_t best = kFarthestSuggestion + 1;
  for (const std::string& name : known) {
    size_t distance = editDistance(typed, name);
    if (distance >= typed.size() || distance > best) continue;  // a word of one or two letters is close to all
    if (distance < best) close.clear();
    best = distance;
    close.push_back(name);
  }
  if (close.empty() && !typed.empty())
    for (const std::string& name : known)
      if (startsWith(name, typed)) close.push_back(name);
  if (close.size() > kMostSuggestions) close.clear();  // too many to help
  return close;
}

std::string didYouMean(std::string_view typed, std::span<const std::string> known) {
  std::vector<std::string> close = closeNames(typed, known);
  return close.empty() ? std::string() : "; did you mean " + quotedList(close, " or ") + "?";
}

CommandFormatter::CommandFormatter(std::string usageTail) : usageTail_(std::move(usageTail)) {
  label("Positionals", "Arguments");
}

std::string CommandFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
  std::string footer = make_footer(app);
  return make_usage(app, name) + make_description(app) + make_positionals(app) + make_groups(app, mode) +
         make_subcommands(app, mode) + (footer.empty() ? "" : "\n" + footer);
}

std::string CommandFormatter::make_usage(const CLI::App* app, std::string) const {
  std::string usage = "Usage: " + commandPath(app);
  if (!app->get_options([](const CLI::Option* option) { return option->nonpositional(); }).empty())
    usage += " [OPTIONS]";
  // A usage tail names the words that a positional taking the rest of the line holds.
  for (const CLI::Option* positional : app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
    if (usageTail_.empty() || positional->get_expected_max() < CLI::detail::expected_max_vector_size)
      usage += " " + make_option_usage(positional);
  if (!namedCommands(app).empty()) usage += app->get_require_subcommand_min() > 0 ? " COMMAND" : " [COMMAND]";
  if (!usageTail_.empty()) usage += " " + usageTail_;
  return usage + "\n";
}

std::string CommandFormatter::make_description(const CLI::App* app) const {
  std::string description = app->get_description();
  return description.empty() ? std::string() : "\n" + description + "\n";
}

// A command's own footer: one it took over from the command above it when
// it was added is that command's, not its own.
std::string CommandFormatter::make_footer(const CLI::App* app) const {
  std::string footer = app->get_footer();
  if (app->get_parent() && app->get_parent()->get_footer() == footer) return {};
  footer.erase(0, footer.find_first_not_of('\n'));
  return footer.empty() ? footer : footer + "\n";
}

std::string CommandFormatter::make_option_name(const CLI::Option* option, bool positional) const {
  return positional ? upper(option->get_name(true, false)) : option->get_name(false, true);
}

std::string CommandFormatter::make_option_opts(const CLI::Option* option) const {
  if (!option->nonpositional()) return {};
  if (!option->get_option_text().empty()) return " " + option->get_option_text();
  if (option->get_type_size() == 0) return {};
  std::string text = " " + valueName(option);
  if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
  return text;
}

std::string CommandFormatter::make_option_desc(const CLI::Option* option) const {
  std::string description = option->get_description();
  for (const CLI::Option* other : option->get_excludes()) description += " (not with " + other->get_name() + ")";
  for (const CLI::Option* other : option->get_needs()) description += " (with " + other->get_name() + ")";
  return description;
}

std::string CommandFormatter::make_option_usage(const CLI::Option* option) const {
  std::string usage = upper(option->get_name(true, false));
  if (option->get_expected_max() >= CLI::detail::expected_max_vector_size) usage += "...";
  return option->get_required() ? usage : "[" + usage + "]";
}

CLI::Validator namesAFile() {
  return CLI::Validator([](const std::string& value) { return value.empty() ? "the name is empty" : std::string(); },
                        "");
}

void setUsageTail(CLI::App* command, std::string tail) {
  command->formatter(std::make_shared<CommandFormatter>(std::move(tail)));
}

void shapeCommandHelp(CLI::App& app) { shapeCommand(&app, std::make_shared<CommandFormatter>()); }

std::string commandPath(const CLI::App* command) {
  std::string path = command->get_name();
  for (const CLI::App* above = command->get_parent(); above; above = above->get_parent())
    path = above->get_name() + " " + path;
  return path;
}

int reportParseError(const CLI::App& app, const CLI::ParseError& error, const UnknownCommandHint& hint) {
  std::optional<UsageProblem> unknown;
  if (error.get_exit_code() == 0) {
    // Help asked of a command that does not exist ("zelut statsu --help") is
    // no help of the command above it.
    const CLI::App* last = parsedChain(app).back();
    std::vector<std::string> left = last->remaining(false);
    bool commandWord =
        !left.empty() && !left.front().starts_with("-") && !namedCommands(last).empty() && !last->get_prefix_command();
    if (!commandWord) return app.exit(error, std::cout, std::cerr);  // help or the version, on stdout: status 0
    unknown = describeLeftOver(last, left.front(), hint);
  }
  UsageProblem problem = unknown ? *unknown : describeProblem(app, error, hint);
  std::string path = commandPath(problem.command);
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", path.c_str(), problem.message.c_str(),
               path.c_str());
  return kUsageErrorStatus;
}

}  // namespace zel

#include "pc/runline.h"

#include <array>
#include <string>
#include <string_view>

#include "pc/programs.h"

namespace zel {
namespace {

// What an option of run sets, and whether a second one is taken.
struct RunField {
  std::string_view name;
  std::string RunOptions::*text = nullptr;                  // a value: the text it sets
  std::optional<std::string> RunOptions::*maybe = nullptr;  // or the optional one
  bool repeats = false;                                     // --drive: one value each time
};

constexpr std::array<RunField, 9> kValueFields{{
    {"--pc", &RunOptions::pcDirectory},
    {"--drive", nullptr, nullptr, true},
    {"--clock", &RunOptions::clock},
    {"--keys", nullptr, &RunOptions::keys},
    {"--screen", &RunOptions::screenFile},
    {"--attrs", &RunOptions::attrsFile},
    {"--png", &RunOptions::pngFile},
    {"--record", &RunOptions::recordFile},
    {"--aspect", nullptr, &RunOptions::aspect},
}};

// A value taken as it stands: not empty (the file options and --pc refuse
// that), not one CLI11 could take for an option, and an aspect it knows.
bool plainValue(std::string_view option, std::string_view value) {
  if (value.empty() || value.front() == '-') return false;
  return option != "--aspect" || value == "square" || value == "4:3";
}

// The options before "run": --pc and --record, once each.
std::optional<int> readRoot(int argc, const char* const* argv, std::string& pc, std::string& record) {
  int at = 1;
  for (; at < argc && std::string_view(argv[at]) != "run"; at += 2) {
    std::string_view word = argv[at];
    std::string* field = word == "--pc" ? &pc : word == "--record" ? &record : nullptr;
    if (!field || !field->empty() || at + 1 >= argc || !plainValue(word, argv[at + 1])) return std::nullopt;
    *field = argv[at + 1];
  }
  if (at >= argc) return std::nullopt;
  return at + 1;
}

}  // namespace

std::optional<RunOptions> readPlainRunLine(int argc, const char* const* argv) {
  std::string rootPc, rootRecord;
  std::optional<int> at = readRoot(argc, argv, rootPc, rootRecord);
  if (!at) return std::nullopt;
  RunOptions run;
  std::array<bool, kValueFields.size()> given{};
  int index = *at;
  for (; index < argc && argv[index][0] == '-'; ++index) {
    std::string_view word = argv[index];
    if (word == "--force") {
      if (run.force) return std::nullopt;
      run.force = true;
      continue;
    }
    size_t field = 0;
    while (field < kValueFields.size() && kValueFields[field].name != word) ++field;
    if (field == kValueFields.size() || index + 1 >= argc || !plainValue(word, argv[index + 1])) return std::nullopt;
    const RunField& set = kValueFields[field];
    if (given[field] && !set.repeats) return std::nullopt;
    given[field] = true;
    std::string value = argv[++index];
    if (set.text)
      run.*set.text = std::move(value);
    else if (set.maybe)
      run.*set.maybe = std::move(value);
    else
      run.drives.push_back(std::move(value));
  }
  // No program, or a word that names none: the tree says what it is.
  if (index >= argc || !isProgramName(argv[index])) return std::nullopt;
  if (!rootPc.empty() && !run.pcDirectory.empty()) return std::nullopt;
  if (run.pcDirectory.empty()) run.pcDirectory = rootPc;
  if (run.recordFile.empty()) run.recordFile = rootRecord;
  run.program = argv[index];
  run.arguments.assign(argv + index + 1, argv + argc);
  return run;
}

}  // namespace zel

#include "runtime/platform/session/plaintoml.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace zel {
namespace {

bool bareKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool printable(char c) { return c >= ' ' && c <= '~'; }

bool blank(char c) { return c == ' ' || c == '\t'; }

// The bare key that `line` starts with at `at`, moving past it.
std::string_view bareKey(std::string_view line, size_t& at) {
  size_t begin = at;
  while (at < line.size() && bareKeyCharacter(line[at])) ++at;
  return line.substr(begin, at - begin);
}

void skipBlanks(std::string_view line, size_t& at) {
  while (at < line.size() && blank(line[at])) ++at;
}

// The rest of the line from `at`: blanks, then nothing or a comment of
// printable characters and tabs.
bool endsPlainly(std::string_view line, size_t at) {
  skipBlanks(line, at);
  if (at == line.size()) return true;
  return line[at] == '#' &&
         std::all_of(line.begin() + at, line.end(), [](char c) { return c == '\t' || printable(c); });
}

// A decimal whole number as TOML spells it: no sign but '-', no leading
// zero, no underscores, and short enough to fit.
std::optional<int64_t> plainNumber(std::string_view digits) {
  std::string_view magnitude = digits.starts_with('-') ? digits.substr(1) : digits;
  if (magnitude.empty() || magnitude.size() > 18 || (magnitude.size() > 1 && magnitude[0] == '0')) return std::nullopt;
  if (!std::all_of(magnitude.begin(), magnitude.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// The value that `line` holds from `at` to its end, or false.
bool readValue(std::string_view line, size_t at, toml::table& into, std::string_view key) {
  if (line[at] == '"') {
    size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos || !endsPlainly(line, close + 1)) return false;
    std::string_view text = line.substr(at + 1, close - at - 1);
    if (!std::all_of(text.begin(), text.end(), [](char c) { return printable(c) && c != '\\'; })) return false;
    return into.insert(key, std::string(text)).second;
  }
  size_t end = at;
  while (end < line.size() && !blank(line[end]) && line[end] != '#') ++end;
  if (!endsPlainly(line, end)) return false;
  std::string_view word = line.substr(at, end - at);
  if (word == "true" || word == "false") return into.insert(key, word == "true").second;
  std::optional<int64_t> number = plainNumber(word);
  return number && into.insert(key, *number).second;
}

// One line into `root`, under the section `current` points at.
bool readLine(std::string_view line, toml::table& root, toml::table*& current) {
  size_t at = 0;
  skipBlanks(line, at);
  if (at == line.size() || line[at] == '#') return endsPlainly(line, at);
  if (line[at] == '[') {
    std::string_view name = bareKey(line, ++at);
    if (name.empty() || at == line.size() || line[at] != ']' || !endsPlainly(line, at + 1)) return false;
    auto [section, made] = root.insert(name, toml::table{});
    current = section->second.as_table();
    return made;
  }
  std::string_view key = bareKey(line, at);
  skipBlanks(line, at);
  if (key.empty() || at == line.size() || line[at] != '=') return false;
  skipBlanks(line, ++at);
  return at < line.size() && readValue(line, at, *current, key);
}

}  // namespace

std::optional<toml::table> readPlainToml(std::string_view text) {
  toml::table root;
  toml::table* current = &root;
  for (size_t at = 0; at < text.size();) {
    size_t newline = std::min(text.find('\n', at), text.size());
    if (!readLine(text.substr(at, newline - at), root, current)) return std::nullopt;
    at = newline + 1;
  }
  return root;
}

}  // namespace zel

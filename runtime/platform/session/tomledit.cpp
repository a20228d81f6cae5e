/*
 * Edits one key of a TOML text line by line instead of parsing and rewriting the whole, so lines
 * it does not touch keep their wording. The text is split into lines, a single pass tracks the
 * current section and looks for the key, and the lines are joined again. The key is quoted here
 * when needed, but the value goes in as given, so a caller with plain text passes it through
 * tomlString first.
 */
#include "runtime/platform/session/tomledit.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace zel {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool isBareKeyCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// The name of a "[section]" line; nullopt for any other line.
std::optional<std::string> sectionOf(std::string_view line) {
  line = trimmed(line);
  if (line.size() < 2 || line.front() != '[' || line[1] == '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(trimmed(line.substr(1, close - 1)));
}

// The key of a "key = value" line, unquoted; nullopt for any other line.
std::optional<std::string> keyOf(std::string_view line) {
  line = trimmed(line);
  if (line.empty() || line.front() == '#' || line.front() == '[') return std::nullopt;
  std::string key;
  size_t at = 0;
  if (line.front() == '"') {
    for (at = 1; at < line.size() && line[at] != '"'; ++at) {
      // A backslash takes the next character as it is, so an escaped quote does not end the key:
      // "a\"b" = 1 yields a"b.
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      key += line[at];
    }
    if (at >= line.size()) return std::nullopt;
    ++at;
  } else {
    while (at < line.size() && isBareKeyCharacter(line[at])) key += line[at++];
  }
  std::string_view rest = trimmed(line.substr(at));
  // A dotted key such as a.b = 1 is no match: the bare scan stops at the dot, where '=' must
  // follow.
  if (key.empty() || rest.empty() || rest.front() != '=') return std::nullopt;
  return key;
}

// A final newline adds no empty last line: "a\n" and "a" both give one line, and the result ends
// in a newline either way.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string tomlString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string tomlKey(std::string_view key) {
  bool bare = !key.empty();
  for (char c : key) bare = bare && isBareKeyCharacter(c);
  return bare ? std::string(key) : tomlString(key);
}

std::string withTomlValue(std::string_view text, std::string_view section, std::string_view key,
                          std::optional<std::string_view> value) {
  std::vector<std::string> lines = linesOf(text);
  std::string newLine = value ? tomlKey(key) + " = " + std::string(*value) : std::string();
  std::optional<size_t> sectionLine, lastKeyLine;
  std::string current;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (auto name = sectionOf(lines[index])) {
      current = *name;
      // The header counts as the last key line until a key is found, so an empty section gets its
      // new key right below the header.
      if (current == section) sectionLine = lastKeyLine = index;
      continue;
    }
    if (current != section) continue;
    auto found = keyOf(lines[index]);
    if (!found) continue;
    lastKeyLine = index;
    if (*found != key) continue;
    if (value)
      lines[index] = newLine;
    else
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    // Clearing the value keeps both insertions below from running; a removal that finds no key
    // skips them too.
    value.reset();  // done
    sectionLine.reset();
    break;
  }
  if (value && sectionLine) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastKeyLine + 1), newLine);
  } else if (value) {
    if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(newLine);
  }
  std::string result;
  for (const std::string& line : lines) result += line + "\n";
  return result;
}

}  // namespace zel

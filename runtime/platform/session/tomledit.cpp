#include "runtime/platform/session/tomledit.h"

#include <algorithm>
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

// TOML's structure read flat, for its depth alone: where each key and value
// sits counted from the root. Strings and comments are stepped over whole
// (nothing in them nests); anything the scan does not know is skipped, so
// a broken text ends the scan rather than fooling it into recursion.
class NestingScan {
 public:
  explicit NestingScan(std::string_view text) : text_(text) {}

  // The offset of the first byte past the nesting limit; npos when none.
  size_t firstTooDeep() {
    while (at_ < text_.size() && !tooDeep_) step();
    return tooDeep_ ? at_ : std::string_view::npos;
  }

 private:
  enum class Context { LineStart, Header, Key, Value, Rest };
  struct Open {
    char bracket;  // '[' an array, '{' an inline table
    int depth;     // the depth of that array or table
  };

  bool deeper(int depth) { return tooDeep_ = tooDeep_ || depth > kMaxTomlNesting; }

  void startKey(int base) {
    context_ = Context::Key;
    keyBase_ = base;
    parts_ = 1;
  }

  void step() {
    char c = text_[at_];
    if (c == '"' || c == '\'') {
      if (context_ == Context::LineStart) startKey(headerDepth_);
      skipString(c);
      return;
    }
    if (c == '#') {
      size_t end = text_.find('\n', at_);
      at_ = end == std::string_view::npos ? text_.size() : end;
      return;
    }
    if (c == '\n') {
      if (opens_.empty() || context_ == Context::Header || context_ == Context::Rest) context_ = Context::LineStart;
    } else {
      (this->*kSteps[static_cast<int>(context_)])(c);
      if (tooDeep_) return;
    }
    ++at_;
  }

  void lineStart(char c) {
    if (c == ' ' || c == '\t' || c == '\r') return;
    if (c != '[') {
      startKey(headerDepth_);
      key(c);
      return;
    }
    context_ = Context::Header;
    parts_ = 1;
    if (at_ + 1 < text_.size() && text_[at_ + 1] == '[') {
      ++at_;
      ++parts_;  // an array of tables holds its tables one level down
    }
    deeper(parts_);
  }

  void header(char c) {
    if (c == '.') {
      deeper(++parts_);
    } else if (c == ']') {
      headerDepth_ = parts_;
      context_ = Context::Rest;
    }
  }

  void key(char c) {
    if (c == '.') {
      deeper(keyBase_ + ++parts_);
    } else if (c == '=') {
      valueDepth_ = keyBase_ + parts_;
      context_ = Context::Value;
      deeper(valueDepth_);
    } else if (c == '}') {
      close();  // an empty inline table, or one after a trailing comma
    }
  }

  void value(char c) {
    if (c == '[' || c == '{') {
      opens_.push_back({c, valueDepth_});
      if (deeper(valueDepth_ + 1)) return;
      if (c == '[') ++valueDepth_;
      if (c == '{') startKey(valueDepth_);
    } else if (c == ',' && !opens_.empty()) {
      if (opens_.back().bracket == '[') valueDepth_ = opens_.back().depth + 1;
      if (opens_.back().bracket == '{') startKey(opens_.back().depth);
    } else if (c == ']' || c == '}') {
      close();
    }
  }

  void close() {
    if (!opens_.empty()) opens_.pop_back();
    context_ = Context::Value;
  }

  void rest(char) {}

  // From the opening quote to past the closing one. A one-line string ends
  // at its line's end whatever it holds: a parser stops there if it is left
  // open, so the scan never takes for text what a parser reads as structure.
  void skipString(char quote) {
    std::string_view triple = quote == '"' ? std::string_view("\"\"\"") : std::string_view("'''");
    bool multiLine = text_.substr(at_, 3) == triple;
    at_ += multiLine ? 3 : 1;
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (!multiLine && (c == quote || c == '\n')) {
        if (c == quote) ++at_;
        return;
      }
      if (multiLine && text_.substr(at_, 3) == triple) {
        at_ += 3;
        while (at_ < text_.size() && text_[at_] == quote) ++at_;  // up to two quotes end the contents
        return;
      }
      bool escape = c == '\\' && quote == '"' && at_ + 1 < text_.size() && (multiLine || text_[at_ + 1] != '\n');
      at_ += escape ? 2 : 1;
    }
  }

  using Step = void (NestingScan::*)(char);
  static constexpr Step kSteps[] = {&NestingScan::lineStart, &NestingScan::header, &NestingScan::key,
                                    &NestingScan::value, &NestingScan::rest};

  std::string_view text_;
  size_t at_ = 0;
  bool tooDeep_ = false;
  Context context_ = Context::LineStart;
  int headerDepth_ = 0;      // the depth of the table the last header opened
  int keyBase_ = 0;          // the depth of the table the key being read is in
  int parts_ = 0;            // parts of the key or header being read
  int valueDepth_ = 0;       // the depth of the value being read
  std::vector<Open> opens_;  // at most kMaxTomlNesting: the scan stops past it
};

}  // namespace

std::optional<TomlPlace> tooDeeplyNested(std::string_view text) {
  size_t offset = NestingScan(text).firstTooDeep();
  if (offset == std::string_view::npos) return std::nullopt;
  size_t newline = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  size_t lineStart = newline == std::string_view::npos ? 0 : newline + 1;
  TomlPlace place;
  place.line +=
      static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n'));
  place.column = offset - lineStart + 1;
  return place;
}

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

#pragma once
// Changing one key of a TOML file as text, so that everything else the user
// wrote (comments, blank lines, order, spelling of other values) stays as it
// was. Made for the PC's flat config: [section] headers and key = value
// lines; the caller parses the result to check it.
//
// Also a guard for the parser: a TOML text nested deeper than any settings
// file needs is refused by a flat scan before it reaches a parser that
// recurses (or a table tree whose teardown does).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform/internals.h"

namespace zel {

// `text` with `key` of `[section]` set to `value` (TOML as text, e.g. a
// quoted string or `true`): its line rewritten in place, or a new line after
// the section's last key, or the section added at the end. With no value,
// the key's line goes.
std::string withTomlValue(std::string_view text, std::string_view section, std::string_view key,
                          std::optional<std::string_view> value);

// `text` as a TOML basic string, quoted and escaped.
std::string tomlString(std::string_view text);

// `key` as it stands on the left of '=': bare when it can be, else quoted.
std::string tomlKey(std::string_view key);

// How deep a TOML text may nest: the parts of a table header, the dotted
// parts of a key, arrays and inline tables, counted together from the root.
inline constexpr int kMaxTomlNesting = 32;

// Where a TOML text first nests deeper than kMaxTomlNesting (line and
// column from 1, in bytes); nullopt when it never does. One pass, no
// recursion, whatever the text: a text that is no valid TOML at all gets
// either answer, and its parser says what is wrong with it.
struct TomlPlace {
  size_t line = 1;
  size_t column = 1;
};
std::optional<TomlPlace> tooDeeplyNested(std::string_view text);

}  // namespace zel

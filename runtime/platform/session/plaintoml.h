#pragma once
// The PC's config as it is mostly written, read without the TOML parser:
// [section] headers of one bare name, and bare keys set to a basic string
// of plain ASCII, a decimal whole number, true or false, with comments and
// blank lines between. The parser reads a text a character at a time
// through several layers; this reads such a text in one pass.
#include <toml++/toml.h>

#include <optional>
#include <string_view>

namespace zel {

// The table the TOML parser makes of `text` when `text` has only that
// form; nullopt for anything else (other forms, a key or section given
// twice, a CR, characters outside printable ASCII, a text that is no
// TOML), which the parser then reads and, where it must, refuses. The
// values carry no source positions: a caller that refuses one asks the
// parser for the place.
std::optional<toml::table> readPlainToml(std::string_view text);

}  // namespace zel

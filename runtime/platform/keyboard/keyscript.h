#pragma once
// Key scripts: the keys (and diskette changes) of a headless run, as text.
//
// Syntax (UTF-8): each character types itself as keyForCharacter gives it
// (characters outside ASCII as their code page 437 byte); line breaks (LF,
// CR LF, CR) are ignored, so that a script can be split over lines; "{{" and
// "}}" type braces. A name in braces is one key, see keyForName: {Enter},
// {F1}, {Shift-F1}, {Ctrl-A}, {Alt-X}, {PgDn}, ... Media actions, for drives
// A: and B: (the drive letter in either case):
//   {insert A: PATH}   the image at PATH (the rest up to the brace) into A:
//   {eject A:}         A: empty
//   {protect A: on}    the diskette in A: write-protected; "off" clears it
// An unknown name, an unclosed "{" or a lone "}" makes the script invalid.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/keypair.h"
#include "runtime/platform/internals.h"

namespace zel {

struct MediaAction {
  enum class Kind : uint8_t { Insert, Eject, ProtectOn, ProtectOff };
  Kind kind = Kind::Eject;
  char drive = 'A';  // 'A' or 'B'
  std::string path;  // the image, for Insert
  friend bool operator==(const MediaAction&, const MediaAction&) = default;
};

using ScriptItem = std::variant<KeyPair, MediaAction>;

// Nullopt when `script` is valid, else a message naming the first offending
// text and its byte offset, e.g. "unknown key name {Foo} at byte 3".
std::optional<std::string> validateKeyScript(std::string_view script);

// The item at `offset` (bytes), advancing `offset` past it; nullopt at the
// end of the script. Invalid text is skipped: validate a script first to
// report it.
std::optional<ScriptItem> nextScriptItem(std::string_view script, uint32_t& offset);

// The script text that types `key`, which nextScriptItem reads back as the
// same pair: a character key as its character ("a", "{{", "}}", "é" for
// 82h), any other key by name in braces ("{Enter}", "{Alt-X}", "{Pad*}").
// Empty for a pair that no key gives, which no script can type.
std::string scriptTextOf(KeyPair key);

// The script text of `action`: "{insert A: PATH}", "{eject B:}",
// "{protect A: on}". Empty for an insert whose path a script cannot hold
// (a brace, a line break, blanks at either end, or none at all).
std::string scriptTextOf(const MediaAction& action);

}  // namespace zel

#pragma once
// The key pairs of a US PC keyboard as INT 16h function 00h returns them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/keypair.h"
#include "runtime/platform/internals.h"

namespace zel {

// Modifier keys held with a key. The BIOS honours one of them at a time,
// Alt before Ctrl before Shift, the order its keyboard handler tests them.
struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// Keys known by name rather than by the character they type. The keypad
// entries are the grey keys whose characters also exist on the main block.
enum class NamedKey : uint8_t {
  Esc,
  Enter,
  Tab,
  Backspace,
  Space,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  KeypadStar,
  KeypadMinus,
  KeypadPlus,
  KeypadSlash,
  KeypadEnter,
};

// The pair for `ascii` typed on a US keyboard. Printable characters carry the
// scan code of their key; control characters are the key or Ctrl combination
// that types them: 08h Backspace (not Ctrl-H), 09h Tab, 0Dh Enter, 1Bh Esc,
// 0Ah Ctrl-J, 00h Ctrl-2, 1Ch-1Fh Ctrl-\ ] 6 -, 7Fh Ctrl-Backspace.
// Bytes 80h-FFh have no key: they come with scan code 00h, as Alt with the
// keypad types them.
KeyPair keyForCharacter(uint8_t ascii);

// The pair for the key that types `ascii` (as above) with `mods` held as well,
// e.g. ('a', Alt) -> 00h/1Eh, ('[', Ctrl) -> 1Bh/1Ah. Nullopt when the BIOS
// gives no key for that combination (Ctrl-1, Alt with a byte from 80h).
std::optional<KeyPair> keyForCharacter(uint8_t ascii, KeyModifiers mods);

// The pair for `key` with `mods`; nullopt when the BIOS has no such key.
std::optional<KeyPair> keyForNamedKey(NamedKey key, KeyModifiers mods);

// The pair for a key script name: a key name (Enter, Esc, Tab, Backspace,
// Space, F1-F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
// the grey keypad's Pad* Pad- Pad+ Pad/ PadEnter),
// optionally after modifier prefixes "Shift-", "Ctrl-", "Alt-"; or one
// character after a modifier prefix ("Ctrl-A", "Alt-0", "Ctrl-["). Names are
// case-insensitive. Nullopt for an unknown name or a combination the BIOS
// does not have.
std::optional<KeyPair> keyForName(std::string_view name);

// The key script name of `key` as keyForName reads it back: "Enter",
// "Shift-F1", "Ctrl-A", "Alt-0", "Pad*". Nullopt for a pair that no key
// of the table gives, and for a character key without a modifier, which
// types itself (keyForCharacter).
std::optional<std::string> nameForKey(KeyPair key);

}  // namespace zel

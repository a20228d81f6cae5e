// Key pairs of the US PC keyboard.
//
// Sources: IBM Personal Computer AT Technical Reference and IBM PC XT 5160
// Technical Reference, section "101/102-Key Keyboard", tables "Character
// Codes" and "Keyboard Extended Functions"; Ralf Brown's Interrupt List,
// INT 16h AH=00h/10h. Codes marked (101) are those of the enhanced keyboard:
// a strict IBM BIOS hands them out through function 10h only, like many
// compatible BIOSes our function 00h passes them on with the E0h prefix
// byte turned into 00h.
#include "runtime/platform/keyboard/scancodes.h"

#include <array>
#include <cctype>

namespace zel {
namespace {

// One layer of a key: the pair it gives, or none when the BIOS ignores it.
struct Entry {
  uint8_t character = 0;
  uint8_t scanCode = 0;
  bool present = false;
};

constexpr Entry chr(uint8_t character, uint8_t scanCode) { return {character, scanCode, true}; }
constexpr Entry ext(uint8_t scanCode) { return {0x00, scanCode, true}; }
constexpr Entry none{};

enum Layer : uint8_t { Plain, Shifted, Control, Alternate, LayerCount };

struct KeyRow {
  std::string_view name;  // the key script name; empty for character keys, named by their character
  std::array<Entry, LayerCount> layers;
};

constexpr size_t kNamedKeyCount = static_cast<size_t>(NamedKey::KeypadEnter) + 1;

// Rows 0..kNamedKeyCount-1 are the NamedKey values in order; the character
// keys of the main block follow. Layers: plain, Shift, Ctrl, Alt.
constexpr KeyRow kKeyRows[] = {
    {"Esc", {chr(0x1B, 0x01), chr(0x1B, 0x01), chr(0x1B, 0x01), ext(0x01)}},        // Alt (101)
    {"Enter", {chr(0x0D, 0x1C), chr(0x0D, 0x1C), chr(0x0A, 0x1C), ext(0x1C)}},      // Alt (101)
    {"Tab", {chr(0x09, 0x0F), ext(0x0F), ext(0x94), ext(0xA5)}},                    // Ctrl, Alt (101)
    {"Backspace", {chr(0x08, 0x0E), chr(0x08, 0x0E), chr(0x7F, 0x0E), ext(0x0E)}},  // Alt (101)
    {"Space", {chr(0x20, 0x39), chr(0x20, 0x39), chr(0x20, 0x39), chr(0x20, 0x39)}},
    // F1-F10: 3Bh-44h, Shift 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h.
    {"F1", {ext(0x3B), ext(0x54), ext(0x5E), ext(0x68)}},
    {"F2", {ext(0x3C), ext(0x55), ext(0x5F), ext(0x69)}},
    {"F3", {ext(0x3D), ext(0x56), ext(0x60), ext(0x6A)}},
    {"F4", {ext(0x3E), ext(0x57), ext(0x61), ext(0x6B)}},
    {"F5", {ext(0x3F), ext(0x58), ext(0x62), ext(0x6C)}},
    {"F6", {ext(0x40), ext(0x59), ext(0x63), ext(0x6D)}},
    {"F7", {ext(0x41), ext(0x5A), ext(0x64), ext(0x6E)}},
    {"F8", {ext(0x42), ext(0x5B), ext(0x65), ext(0x6F)}},
    {"F9", {ext(0x43), ext(0x5C), ext(0x66), ext(0x70)}},
    {"F10", {ext(0x44), ext(0x5D), ext(0x67), ext(0x71)}},
    {"F11", {ext(0x85), ext(0x87), ext(0x89), ext(0x8B)}},  // (101)
    {"F12", {ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)}},  // (101)
    // Cursor keys: Shift leaves them unchanged; Ctrl-Up/Down/Ins/Del and all
    // Alt forms are (101).
    {"Up", {ext(0x48), ext(0x48), ext(0x8D), ext(0x98)}},
    {"Down", {ext(0x50), ext(0x50), ext(0x91), ext(0xA0)}},
    {"Left", {ext(0x4B), ext(0x4B), ext(0x73), ext(0x9B)}},
    {"Right", {ext(0x4D), ext(0x4D), ext(0x74), ext(0x9D)}},
    {"Home", {ext(0x47), ext(0x47), ext(0x77), ext(0x97)}},
    {"End", {ext(0x4F), ext(0x4F), ext(0x75), ext(0x9F)}},
    {"PgUp", {ext(0x49), ext(0x49), ext(0x84), ext(0x99)}},
    {"PgDn", {ext(0x51), ext(0x51), ext(0x76), ext(0xA1)}},
    {"Ins", {ext(0x52), ext(0x52), ext(0x92), ext(0xA2)}},
    {"Del", {ext(0x53), ext(0x53), ext(0x93), ext(0xA3)}},
    // Grey keypad keys; Ctrl and Alt forms are (101). Keypad / and Enter
    // carry E0h-prefixed codes that function 00h reports as 35h and 1Ch.
    {"Pad*", {chr('*', 0x37), chr('*', 0x37), ext(0x96), ext(0x37)}},
    {"Pad-", {chr('-', 0x4A), chr('-', 0x4A), ext(0x8E), ext(0x4A)}},
    {"Pad+", {chr('+', 0x4E), chr('+', 0x4E), ext(0x90), ext(0x4E)}},
    {"Pad/", {chr('/', 0x35), chr('/', 0x35), ext(0x95), ext(0xA4)}},
    {"PadEnter", {chr(0x0D, 0x1C), chr(0x0D, 0x1C), chr(0x0A, 0x1C), ext(0xA6)}},
    // Main block, top row. Alt-1..Alt-0 are 78h-81h, Alt-- 82h, Alt-= 83h.
    {"", {chr('`', 0x29), chr('~', 0x29), none, ext(0x29)}},  // Alt (101)
    {"", {chr('1', 0x02), chr('!', 0x02), none, ext(0x78)}},
    {"", {chr('2', 0x03), chr('@', 0x03), chr(0x00, 0x03), ext(0x79)}},
    {"", {chr('3', 0x04), chr('#', 0x04), none, ext(0x7A)}},
    {"", {chr('4', 0x05), chr('$', 0x05), none, ext(0x7B)}},
    {"", {chr('5', 0x06), chr('%', 0x06), none, ext(0x7C)}},
    {"", {chr('6', 0x07), chr('^', 0x07), chr(0x1E, 0x07), ext(0x7D)}},
    {"", {chr('7', 0x08), chr('&', 0x08), none, ext(0x7E)}},
    {"", {chr('8', 0x09), chr('*', 0x09), none, ext(0x7F)}},
    {"", {chr('9', 0x0A), chr('(', 0x0A), none, ext(0x80)}},
    {"", {chr('0', 0x0B), chr(')', 0x0B), none, ext(0x81)}},
    {"", {chr('-', 0x0C), chr('_', 0x0C), chr(0x1F, 0x0C), ext(0x82)}},
    {"", {chr('=', 0x0D), chr('+', 0x0D), none, ext(0x83)}},
    // Letters: Ctrl gives 01h-1Ah, Alt gives 00h, both with the letter's code.
    {"", {chr('q', 0x10), chr('Q', 0x10), chr(0x11, 0x10), ext(0x10)}},
    {"", {chr('w', 0x11), chr('W', 0x11), chr(0x17, 0x11), ext(0x11)}},
    {"", {chr('e', 0x12), chr('E', 0x12), chr(0x05, 0x12), ext(0x12)}},
    {"", {chr('r', 0x13), chr('R', 0x13), chr(0x12, 0x13), ext(0x13)}},
    {"", {chr('t', 0x14), chr('T', 0x14), chr(0x14, 0x14), ext(0x14)}},
    {"", {chr('y', 0x15), chr('Y', 0x15), chr(0x19, 0x15), ext(0x15)}},
    {"", {chr('u', 0x16), chr('U', 0x16), chr(0x15, 0x16), ext(0x16)}},
    {"", {chr('i', 0x17), chr('I', 0x17), chr(0x09, 0x17), ext(0x17)}},
    {"", {chr('o', 0x18), chr('O', 0x18), chr(0x0F, 0x18), ext(0x18)}},
    {"", {chr('p', 0x19), chr('P', 0x19), chr(0x10, 0x19), ext(0x19)}},
    {"", {chr('[', 0x1A), chr('{', 0x1A), chr(0x1B, 0x1A), ext(0x1A)}},  // Alt (101)
    {"", {chr(']', 0x1B), chr('}', 0x1B), chr(0x1D, 0x1B), ext(0x1B)}},  // Alt (101)
    {"", {chr('a', 0x1E), chr('A', 0x1E), chr(0x01, 0x1E), ext(0x1E)}},
    {"", {chr('s', 0x1F), chr('S', 0x1F), chr(0x13, 0x1F), ext(0x1F)}},
    {"", {chr('d', 0x20), chr('D', 0x20), chr(0x04, 0x20), ext(0x20)}},
    {"", {chr('f', 0x21), chr('F', 0x21), chr(0x06, 0x21), ext(0x21)}},
    {"", {chr('g', 0x22), chr('G', 0x22), chr(0x07, 0x22), ext(0x22)}},
    {"", {chr('h', 0x23), chr('H', 0x23), chr(0x08, 0x23), ext(0x23)}},
    {"", {chr('j', 0x24), chr('J', 0x24), chr(0x0A, 0x24), ext(0x24)}},
    {"", {chr('k', 0x25), chr('K', 0x25), chr(0x0B, 0x25), ext(0x25)}},
    {"", {chr('l', 0x26), chr('L', 0x26), chr(0x0C, 0x26), ext(0x26)}},
    {"", {chr(';', 0x27), chr(':', 0x27), none, ext(0x27)}},              // Alt (101)
    {"", {chr('\'', 0x28), chr('"', 0x28), none, ext(0x28)}},             // Alt (101)
    {"", {chr('\\', 0x2B), chr('|', 0x2B), chr(0x1C, 0x2B), ext(0x2B)}},  // Alt (101)
    {"", {chr('z', 0x2C), chr('Z', 0x2C), chr(0x1A, 0x2C), ext(0x2C)}},
    {"", {chr('x', 0x2D), chr('X', 0x2D), chr(0x18, 0x2D), ext(0x2D)}},
    {"", {chr('c', 0x2E), chr('C', 0x2E), chr(0x03, 0x2E), ext(0x2E)}},
    {"", {chr('v', 0x2F), chr('V', 0x2F), chr(0x16, 0x2F), ext(0x2F)}},
    {"", {chr('b', 0x30), chr('B', 0x30), chr(0x02, 0x30), ext(0x30)}},
    {"", {chr('n', 0x31), chr('N', 0x31), chr(0x0E, 0x31), ext(0x31)}},
    {"", {chr('m', 0x32), chr('M', 0x32), chr(0x0D, 0x32), ext(0x32)}},
    {"", {chr(',', 0x33), chr('<', 0x33), none, ext(0x33)}},  // Alt (101)
    {"", {chr('.', 0x34), chr('>', 0x34), none, ext(0x34)}},  // Alt (101)
    {"", {chr('/', 0x35), chr('?', 0x35), none, ext(0x35)}},  // Alt (101)
};

constexpr size_t kRowCount = std::size(kKeyRows);
static_assert(kKeyRows[kNamedKeyCount - 1].layers[Plain].character == 0x0D, "keypad Enter row");
static_assert(kKeyRows[static_cast<size_t>(NamedKey::Del)].name == "Del");

// Where a character is typed: a row and the layer of that row.
struct Slot {
  uint8_t row = 0;
  Layer layer = Plain;
  bool present = false;
};

// Character 00h of an extended key means "no character"; of the keys that
// give 00h only Ctrl-2 (scan code 03h) types the NUL character.
bool typesCharacter(const Entry& entry) {
  return entry.present && entry.character < 0x80 && (entry.character != 0 || entry.scanCode == 0x03);
}

void assignLayer(std::array<Slot, 128>& index, size_t firstRow, size_t endRow, Layer layer) {
  for (size_t row = firstRow; row < endRow; ++row) {
    const Entry& entry = kKeyRows[row].layers[layer];
    if (typesCharacter(entry)) {
      index[entry.character] = {static_cast<uint8_t>(row), layer, true};
    }
  }
}

// ASCII code -> the key that types it. Later assignments win: the plain
// Backspace, Tab, Enter and Esc keys over Ctrl-H, Ctrl-I, Ctrl-M, Ctrl-[;
// Ctrl-J over Ctrl-Enter; the main block over the keypad.
std::array<Slot, 128> buildCharacterIndex() {
  std::array<Slot, 128> index{};
  assignLayer(index, 0, kNamedKeyCount, Control);
  assignLayer(index, kNamedKeyCount, kRowCount, Control);
  assignLayer(index, 0, kNamedKeyCount, Shifted);
  assignLayer(index, 0, kNamedKeyCount, Plain);
  assignLayer(index, kNamedKeyCount, kRowCount, Shifted);
  assignLayer(index, kNamedKeyCount, kRowCount, Plain);
  for (size_t row = 0; row <= static_cast<size_t>(NamedKey::Space); ++row) {
    index[kKeyRows[row].layers[Plain].character] = {static_cast<uint8_t>(row), Plain, true};
  }
  return index;
}

const std::array<Slot, 128>& characterIndex() {
  static const std::array<Slot, 128> index = buildCharacterIndex();
  return index;
}

Layer layerFor(KeyModifiers mods) {
  if (mods.alt) return Alternate;
  if (mods.ctrl) return Control;
  if (mods.shift) return Shifted;
  return Plain;
}

KeyModifiers modifiersOf(Layer layer) {
  return {.shift = layer == Shifted, .alt = layer == Alternate, .ctrl = layer == Control};
}

std::optional<KeyPair> pairFor(size_t row, KeyModifiers mods) {
  const Entry& entry = kKeyRows[row].layers[layerFor(mods)];
  if (!entry.present) return std::nullopt;
  return KeyPair{entry.character, entry.scanCode};
}

KeyModifiers merged(KeyModifiers a, KeyModifiers b) {
  return {.shift = a.shift || b.shift, .alt = a.alt || b.alt, .ctrl = a.ctrl || b.ctrl};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Strips one leading modifier prefix from `name` into `mods`; false if none.
bool takeModifierPrefix(std::string_view& name, KeyModifiers& mods) {
  struct Prefix {
    std::string_view text;
    bool KeyModifiers::*flag;
  };
  static constexpr Prefix kPrefixes[] = {
      {"Shift-", &KeyModifiers::shift}, {"Ctrl-", &KeyModifiers::ctrl}, {"Alt-", &KeyModifiers::alt}};
  for (const Prefix& prefix : kPrefixes) {
    if (name.size() > prefix.text.size() && equalsIgnoringCase(name.substr(0, prefix.text.size()), prefix.text)) {
      mods.*prefix.flag = true;
      name.remove_prefix(prefix.text.size());
      return true;
    }
  }
  return false;
}

std::optional<size_t> namedRow(std::string_view name) {
  for (size_t row = 0; row < kNamedKeyCount; ++row) {
    if (!kKeyRows[row].name.empty() && equalsIgnoringCase(kKeyRows[row].name, name)) return row;
  }
  return std::nullopt;
}

}  // namespace

KeyPair keyForCharacter(uint8_t ascii) {
  if (ascii >= 0x80) return {ascii, 0x00};
  const Slot& slot = characterIndex()[ascii];
  const Entry& entry = kKeyRows[slot.row].layers[slot.layer];
  return {entry.character, entry.scanCode};
}

std::optional<KeyPair> keyForCharacter(uint8_t ascii, KeyModifiers mods) {
  if (ascii >= 0x80) {
    if (mods.alt || mods.ctrl) return std::nullopt;
    return KeyPair{ascii, 0x00};
  }
  const Slot& slot = characterIndex()[ascii];
  return pairFor(slot.row, merged(modifiersOf(slot.layer), mods));
}

std::optional<KeyPair> keyForNamedKey(NamedKey key, KeyModifiers mods) {
  return pairFor(static_cast<size_t>(key), mods);
}

std::optional<KeyPair> keyForName(std::string_view name) {
  KeyModifiers mods;
  bool anyModifier = false;
  while (takeModifierPrefix(name, mods)) anyModifier = true;
  if (std::optional<size_t> row = namedRow(name)) return pairFor(*row, mods);
  if (!anyModifier || name.size() != 1) return std::nullopt;
  const auto character = static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(name[0])));
  if (character < 0x21 || character > 0x7E) return std::nullopt;
  return keyForCharacter(character, mods);
}

namespace {

constexpr std::string_view kLayerPrefixes[LayerCount] = {"", "Shift-", "Ctrl-", "Alt-"};

// The name of the key in `row` held in `layer`: the named keys by their
// name, the character keys by their plain character (letters upper case);
// empty for a character key's plain and Shift layers, which type their
// character, and for entries the BIOS does not have.
std::string nameOf(size_t row, Layer layer) {
  const KeyRow& key = kKeyRows[row];
  if (!key.layers[layer].present) return {};
  if (!key.name.empty()) return std::string(kLayerPrefixes[layer]) + std::string(key.name);
  if (layer == Plain || layer == Shifted) return {};
  char plain = char(std::toupper(key.layers[Plain].character));
  return std::string(kLayerPrefixes[layer]) + plain;
}

}  // namespace

// The first row and layer that give the pair, named keys before the keypad
// and the main block (plain Enter before the keypad's, which is the same
// pair), each layer checked against keyForName.
std::optional<std::string> nameForKey(KeyPair key) {
  for (size_t row = 0; row < kRowCount; ++row) {
    for (size_t layer = 0; layer < LayerCount; ++layer) {
      const Entry& entry = kKeyRows[row].layers[layer];
      if (!entry.present || entry.character != key.character || entry.scanCode != key.scanCode) continue;
      std::string name = nameOf(row, Layer(layer));
      if (!name.empty() && keyForName(name) == key) return name;
    }
  }
  return std::nullopt;
}

}  // namespace zel

// The BIOS key pair table, checked against the IBM tables' values.
#include "runtime/platform/keyboard/scancodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "tests/unit/keyboard/keytestsupport.h"

namespace zel {
namespace {

struct NameCase {
  std::string_view name;
  std::optional<KeyPair> expected;
};

// One line per key family; values from the IBM technical reference tables.
const NameCase kNameCases[] = {
    {"Enter", key(0x0D, 0x1C)},
    {"Esc", key(0x1B, 0x01)},
    {"Backspace", key(0x08, 0x0E)},
    {"Tab", key(0x09, 0x0F)},
    {"Shift-Tab", extended(0x0F)},
    {"Space", key(0x20, 0x39)},
    {"F1", extended(0x3B)},
    {"F10", extended(0x44)},
    {"F11", extended(0x85)},
    {"F12", extended(0x86)},
    {"Shift-F1", extended(0x54)},
    {"Shift-F10", extended(0x5D)},
    {"Shift-F11", extended(0x87)},
    {"Ctrl-F1", extended(0x5E)},
    {"Ctrl-F12", extended(0x8A)},
    {"Alt-F1", extended(0x68)},
    {"Alt-F10", extended(0x71)},
    {"Alt-F12", extended(0x8C)},
    {"Up", extended(0x48)},
    {"Down", extended(0x50)},
    {"Left", extended(0x4B)},
    {"Right", extended(0x4D)},
    {"Home", extended(0x47)},
    {"End", extended(0x4F)},
    {"PgUp", extended(0x49)},
    {"PgDn", extended(0x51)},
    {"Ins", extended(0x52)},
    {"Del", extended(0x53)},
    {"Ctrl-Left", extended(0x73)},
    {"Ctrl-Right", extended(0x74)},
    {"Ctrl-End", extended(0x75)},
    {"Ctrl-PgDn", extended(0x76)},
    {"Ctrl-Home", extended(0x77)},
    {"Ctrl-PgUp", extended(0x84)},
    {"Ctrl-Up", extended(0x8D)},
    {"Ctrl-Down", extended(0x91)},
    {"Alt-Del", extended(0xA3)},
    {"Shift-Up", extended(0x48)},
    {"Ctrl-A", key(0x01, 0x1E)},
    {"Ctrl-Z", key(0x1A, 0x2C)},
    {"Ctrl-M", key(0x0D, 0x32)},
    {"Ctrl-H", key(0x08, 0x23)},
    {"Alt-A", extended(0x1E)},
    {"Alt-Z", extended(0x2C)},
    {"Alt-1", extended(0x78)},
    {"Alt-9", extended(0x80)},
    {"Alt-0", extended(0x81)},
    {"Alt--", extended(0x82)},
    {"Alt-=", extended(0x83)},
    {"Ctrl-[", key(0x1B, 0x1A)},
    {"Ctrl-\\", key(0x1C, 0x2B)},
    {"Ctrl-]", key(0x1D, 0x1B)},
    {"Ctrl-6", key(0x1E, 0x07)},
    {"Ctrl--", key(0x1F, 0x0C)},
    {"Ctrl-2", key(0x00, 0x03)},
    {"Ctrl-Enter", key(0x0A, 0x1C)},
    {"Ctrl-Backspace", key(0x7F, 0x0E)},
    {"ctrl-a", key(0x01, 0x1E)},
    {"ALT-x", extended(0x2D)},
    {"enter", key(0x0D, 0x1C)},
    {"Ctrl-Alt-Del", extended(0xA3)},  // Alt wins, as in the BIOS
    {"Ctrl-Shift-F2", extended(0x5F)},
    // Not keys: unknown names, bare characters, combinations the BIOS ignores.
    {"Foo", std::nullopt},
    {"a", std::nullopt},
    {"Ctrl-1", std::nullopt},
    {"Ctrl-;", std::nullopt},
    {"Ctrl-", std::nullopt},
    {"F13", std::nullopt},
    {"", std::nullopt},
    {"Alt-", std::nullopt},
};

TEST(ScanCodes, KeyForNameGivesTheBiosPair) {
  for (const NameCase& c : kNameCases) {
    EXPECT_EQ(keyForName(c.name), c.expected) << "name " << c.name;
  }
}

struct CharacterCase {
  uint8_t ascii;
  KeyPair expected;
};

// Characters as typed: shifted characters keep their key's scan code,
// control bytes are the key that types them.
const CharacterCase kCharacterCases[] = {
    {'a', key('a', 0x1E)},   {'A', key('A', 0x1E)},   {'z', key('z', 0x2C)},   {'0', key('0', 0x0B)},
    {'1', key('1', 0x02)},   {'!', key('!', 0x02)},   {'@', key('@', 0x03)},   {'^', key('^', 0x07)},
    {'*', key('*', 0x09)},   {'+', key('+', 0x0D)},   {'-', key('-', 0x0C)},   {'_', key('_', 0x0C)},
    {'/', key('/', 0x35)},   {'?', key('?', 0x35)},   {'~', key('~', 0x29)},   {'|', key('|', 0x2B)},
    {'"', key('"', 0x28)},   {':', key(':', 0x27)},   {'{', key('{', 0x1A)},   {'}', key('}', 0x1B)},
    {'<', key('<', 0x33)},   {'>', key('>', 0x34)},   {' ', key(' ', 0x39)},   {0x0D, key(0x0D, 0x1C)},
    {0x1B, key(0x1B, 0x01)}, {0x08, key(0x08, 0x0E)}, {0x09, key(0x09, 0x0F)}, {0x0A, key(0x0A, 0x24)},
    {0x01, key(0x01, 0x1E)}, {0x1A, key(0x1A, 0x2C)}, {0x00, key(0x00, 0x03)}, {0x1C, key(0x1C, 0x2B)},
    {0x1F, key(0x1F, 0x0C)}, {0x7F, key(0x7F, 0x0E)}, {0x82, key(0x82, 0x00)}, {0xFF, key(0xFF, 0x00)},
};

TEST(ScanCodes, KeyForCharacterGivesTheKeyThatTypesIt) {
  for (const CharacterCase& c : kCharacterCases) {
    EXPECT_EQ(keyForCharacter(c.ascii), c.expected) << "character " << int{c.ascii};
  }
}

TEST(ScanCodes, EveryPrintableCharacterHasAKeyThatTypesIt) {
  for (int ascii = 0x20; ascii < 0x7F; ++ascii) {
    const KeyPair pair = keyForCharacter(static_cast<uint8_t>(ascii));
    EXPECT_EQ(pair.character, ascii);
    EXPECT_NE(pair.scanCode, 0) << "character " << static_cast<char>(ascii);
  }
}

TEST(ScanCodes, ModifiersFollowTheBiosPrecedence) {
  const KeyModifiers ctrlAlt{.alt = true, .ctrl = true};
  EXPECT_EQ(keyForCharacter('a', ctrlAlt), extended(0x1E));
  EXPECT_EQ(keyForCharacter('A', KeyModifiers{.alt = true}), extended(0x1E));
  EXPECT_EQ(keyForCharacter('!', KeyModifiers{.alt = true}), extended(0x78));
  EXPECT_EQ(keyForCharacter('a', KeyModifiers{.shift = true}), key('A', 0x1E));
  EXPECT_EQ(keyForCharacter(0x01, KeyModifiers{.alt = true}), extended(0x1E));
  EXPECT_EQ(keyForCharacter(0x82, KeyModifiers{.alt = true}), std::nullopt);
  EXPECT_EQ(keyForNamedKey(NamedKey::F5, KeyModifiers{.shift = true, .ctrl = true}), extended(0x62));
}

}  // namespace
}  // namespace zel

// Key scripts: what a script types and which scripts are refused.
#include "runtime/platform/keyboard/keyscript.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/platform/keyboard/scancodes.h"
#include "tests/unit/keyboard/keytestsupport.h"

namespace zel {
namespace {

using Items = std::vector<ScriptItem>;

MediaAction insert(char drive, std::string path) { return {MediaAction::Kind::Insert, drive, std::move(path)}; }
MediaAction media(MediaAction::Kind kind, char drive) { return {kind, drive, {}}; }

std::string describe(const ScriptItem& item) {
  if (const KeyPair* pair = std::get_if<KeyPair>(&item)) return ::testing::PrintToString(*pair);
  const MediaAction& action = std::get<MediaAction>(item);
  return "media " + std::to_string(static_cast<int>(action.kind)) + " " + action.drive + ": " + action.path;
}

Items itemsOf(std::string_view script) {
  Items items;
  uint32_t offset = 0;
  while (std::optional<ScriptItem> item = nextScriptItem(script, offset)) items.push_back(*item);
  return items;
}

struct ValidCase {
  std::string script;
  Items expected;
};

const ValidCase kValidCases[] = {
    {"", {}},
    {"aB1 ", {key('a', 0x1E), key('B', 0x30), key('1', 0x02), key(' ', 0x39)}},
    {"{Enter}{Esc}{Tab}{Backspace}", {key(0x0D, 0x1C), key(0x1B, 0x01), key(0x09, 0x0F), key(0x08, 0x0E)}},
    {"{F1}{F12}{Shift-F1}{Ctrl-F1}{Alt-F1}",
     {extended(0x3B), extended(0x86), extended(0x54), extended(0x5E), extended(0x68)}},
    {"{Up}{Down}{Left}{Right}{Home}{End}{PgUp}{PgDn}{Ins}{Del}",
     {extended(0x48), extended(0x50), extended(0x4B), extended(0x4D), extended(0x47), extended(0x4F), extended(0x49),
      extended(0x51), extended(0x52), extended(0x53)}},
    {"{Ctrl-A}{Ctrl-Z}{Alt-A}{Alt-Z}{Alt-0}{Alt-9}",
     {key(0x01, 0x1E), key(0x1A, 0x2C), extended(0x1E), extended(0x2C), extended(0x81), extended(0x80)}},
    {"{{x}}", {key('{', 0x1A), key('x', 0x2D), key('}', 0x1B)}},
    {"y\nn\r\n{Enter}\r", {key('y', 0x15), key('n', 0x31), key(0x0D, 0x1C)}},
    {"\xC3\xA9\t", {key(0x82, 0), key(0x09, 0x0F)}},
    {"{insert A: /tmp/disk one.img}x", {insert('A', "/tmp/disk one.img"), key('x', 0x2D)}},
    {"{insert b:images/a.img }", {insert('B', "images/a.img")}},
    {"{eject A:}{protect B: on}{protect a: OFF}",
     {media(MediaAction::Kind::Eject, 'A'), media(MediaAction::Kind::ProtectOn, 'B'),
      media(MediaAction::Kind::ProtectOff, 'A')}},
};

TEST(KeyScript, ValidScriptsGiveTheirItems) {
  for (const ValidCase& c : kValidCases) {
    EXPECT_EQ(validateKeyScript(c.script), std::nullopt) << "script " << escapedBytes(c.script);
    const Items items = itemsOf(c.script);
    ASSERT_EQ(items.size(), c.expected.size()) << "script " << escapedBytes(c.script);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i], c.expected[i]) << "script " << escapedBytes(c.script) << " item " << i << " is "
                                         << describe(items[i]);
    }
  }
}

struct InvalidCase {
  std::string script;
  std::string message;  // expected within the error
};

const InvalidCase kInvalidCases[] = {
    {"ab{Foo}", "unknown key name {Foo} at byte 2"},
    {"{Enter", "unclosed brace {Enter at byte 0"},
    {"{Ent\ner}", "unclosed brace {Ent at byte 0"},
    {"{Ent{Esc}", "unclosed brace {Ent at byte 0"},
    {"a}b", "lone } at byte 1"},
    {"{}", "unknown key name {} at byte 0"},
    {"{Ctrl-1}", "unknown key name {Ctrl-1}"},
    {"{insert C: x.img}", "drive A: or B:"},
    {"{insert A:}", "malformed media action {insert A:}"},
    {"{eject A: now}", "malformed media action"},
    {"{protect A: maybe}", "malformed media action"},
    {"\xE2\x82\xAC", "not in code page 437"},
    {"ok\xFF", "invalid UTF-8 at byte 2"},
};

TEST(KeyScript, InvalidScriptsAreNamed) {
  for (const InvalidCase& c : kInvalidCases) {
    const std::optional<std::string> error = validateKeyScript(c.script);
    ASSERT_TRUE(error.has_value()) << "script " << escapedBytes(c.script);
    EXPECT_NE(error->find(c.message), std::string::npos) << "script " << escapedBytes(c.script) << ": " << *error;
  }
}

TEST(KeyScript, ReadingSkipsInvalidTextAndStopsAtTheEnd) {
  const std::string script = "a{Foo}b}";
  EXPECT_EQ(itemsOf(script), (Items{key('a', 0x1E), key('b', 0x30)}));
  uint32_t offset = static_cast<uint32_t>(script.size());
  EXPECT_EQ(nextScriptItem(script, offset), std::nullopt);
  EXPECT_EQ(offset, script.size());
}

// Every pair the keyboard gives (the key of each character, every key name
// and every character with each modifier): the keys a recording meets.
std::set<std::pair<uint8_t, uint8_t>> everyKeyboardPair() {
  std::set<std::pair<uint8_t, uint8_t>> pairs;
  auto add = [&](std::optional<KeyPair> pair) {
    if (pair) pairs.insert({pair->character, pair->scanCode});
  };
  const char* names[] = {"Esc",   "Enter", "Tab",  "Backspace", "Space", "Up",  "Down", "Left",
                         "Right", "Home",  "End",  "PgUp",      "PgDn",  "Ins", "Del",  "Pad*",
                         "Pad-",  "Pad+",  "Pad/", "PadEnter",  "F1",    "F2",  "F3",   "F4",
                         "F5",    "F6",    "F7",   "F8",        "F9",    "F10", "F11",  "F12"};
  const KeyModifiers mods[] = {{}, {.shift = true}, {.ctrl = true}, {.alt = true}};
  for (const char* name : names)
    for (const char* prefix : {"", "Shift-", "Ctrl-", "Alt-"}) add(keyForName(std::string(prefix) + name));
  for (int ascii = 0; ascii < 256; ++ascii) {
    add(keyForCharacter(uint8_t(ascii)));
    for (const KeyModifiers& held : mods) add(keyForCharacter(uint8_t(ascii), held));
  }
  return pairs;
}

// What a recording writes for a key reads back as that key, alone: each
// pair of the keyboard, however it is written.
TEST(KeyScript, EveryKeyIsWrittenAsTextThatTypesIt) {
  const auto pairs = everyKeyboardPair();
  EXPECT_GT(pairs.size(), 300u);
  for (const auto& [character, scanCode] : pairs) {
    const KeyPair pair{character, scanCode};
    const std::string text = scriptTextOf(pair);
    ASSERT_FALSE(text.empty()) << ::testing::PrintToString(pair) << " has no script text";
    EXPECT_EQ(validateKeyScript(text), std::nullopt) << escapedBytes(text);
    EXPECT_EQ(itemsOf(text), Items{pair}) << ::testing::PrintToString(pair) << " written as " << escapedBytes(text);
  }
}

TEST(KeyScript, KeysAreWrittenAsCharactersWhereTheyTypeOne) {
  const struct {
    KeyPair key;
    std::string text;
  } cases[] = {
      {key('a', 0x1E), "a"},
      {key('A', 0x1E), "A"},
      {key(' ', 0x39), " "},
      {key('{', 0x1A), "{{"},
      {key('}', 0x1B), "}}"},
      {key(0x82, 0x00), "\xC3\xA9"},  // é
      {key(0xFF, 0x00), "\xC2\xA0"},  // no-break space
      {key(0x0D, 0x1C), "{Enter}"},
      {key(0x0A, 0x1C), "{Ctrl-Enter}"},  // not Ctrl-J, which is 0A/24
      {key(0x0A, 0x24), "{Ctrl-J}"},
      {key(0x1B, 0x1A), "{Ctrl-[}"},  // not Esc, which is 1B/01
      {key(0x00, 0x03), "{Ctrl-2}"},
      {extended(0x2D), "{Alt-X}"},
      {extended(0x88), "{Shift-F12}"},
      {key('*', 0x37), "{Pad*}"},  // the keypad's, not Shift-8's
      {key('*', 0x09), "*"},
      {extended(0xA6), "{Alt-PadEnter}"},
      {key('a', 0x99), ""},  // no key gives it
  };
  for (const auto& c : cases) EXPECT_EQ(scriptTextOf(c.key), c.text) << ::testing::PrintToString(c.key);
}

TEST(KeyScript, MediaActionsAreWrittenAsTheScriptReadsThem) {
  const struct {
    MediaAction action;
    std::string text;
  } cases[] = {
      {insert('A', "old/a.img"), "{insert A: old/a.img}"},
      {insert('B', "/tmp/disk one.img"), "{insert B: /tmp/disk one.img}"},
      {media(MediaAction::Kind::Eject, 'B'), "{eject B:}"},
      {media(MediaAction::Kind::ProtectOn, 'A'), "{protect A: on}"},
      {media(MediaAction::Kind::ProtectOff, 'B'), "{protect B: off}"},
      // Paths a script cannot hold.
      {insert('A', "a}b.img"), ""},
      {insert('A', "a{b.img"), ""},
      {insert('A', "a\nb.img"), ""},
      {insert('A', " lead.img"), ""},
      {insert('A', ""), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scriptTextOf(c.action), c.text) << describe(c.action);
    if (!c.text.empty()) EXPECT_EQ(itemsOf(c.text), Items{c.action}) << c.text;
  }
}

}  // namespace
}  // namespace zel

// Terminal bytes -> BIOS key pairs, for each terminal family.
#include "runtime/platform/keyboard/keydecoder.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "runtime/platform/keyboard/scancodes.h"
#include "tests/unit/keyboard/keytestsupport.h"

namespace zel {
namespace {

using Keys = std::vector<KeyPair>;

struct DecodeCase {
  const char* family;
  std::string bytes;
  Keys expected;
};

// Expected pairs: F-keys 3Bh-44h, Shift 54h+, Ctrl 5Eh+, Alt 68h+; F11/F12
// 85h/86h; arrows Up 48h Down 50h Left 4Bh Right 4Dh; Home 47h End 4Fh
// PgUp 49h PgDn 51h Ins 52h Del 53h.
const DecodeCase kCases[] = {
    // Text and control bytes.
    {"text", "aZ1! ", {key('a', 0x1E), key('Z', 0x2C), key('1', 0x02), key('!', 0x02), key(' ', 0x39)}},
    {"text", "\x01\x1A", {key(0x01, 0x1E), key(0x1A, 0x2C)}},
    {"text", "\x7F\x08", {key(0x08, 0x0E), key(0x08, 0x0E)}},
    {"text", "\r\n\t", {key(0x0D, 0x1C), key(0x0A, 0x24), key(0x09, 0x0F)}},
    {"text", std::string("\0\x1C\x1D\x1E\x1F", 5),
     {key(0x00, 0x03), key(0x1C, 0x2B), key(0x1D, 0x1B), key(0x1E, 0x07), key(0x1F, 0x0C)}},
    {"utf-8", "\xC3\xA9\xE2\x96\x91\xC3\x9F", {key(0x82, 0), key(0xB0, 0), key(0xE1, 0)}},
    {"utf-8", "\xE2\x82\xAC" "a", {key('a', 0x1E)}},               // euro sign: not in CP437
    {"utf-8", "\xFF\x80" "a\xC3", {key('a', 0x1E)}},              // stray bytes, cut-off character
    {"utf-8", "\xC0\xAF" "b", {key('b', 0x30)}},                  // overlong '/'
    // xterm (also gnome-terminal, kitty and tmux with xterm keys).
    {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", {extended(0x48), extended(0x50), extended(0x4D), extended(0x4B)}},
    {"xterm", "\x1bOA\x1bOD\x1b[H\x1b[F\x1bOH\x1bOF",
     {extended(0x48), extended(0x4B), extended(0x47), extended(0x4F), extended(0x47), extended(0x4F)}},
    {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E)}},
    {"xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {extended(0x3F), extended(0x40), extended(0x41), extended(0x42), extended(0x43), extended(0x44),
      extended(0x85), extended(0x86)}},
    {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {extended(0x52), extended(0x53), extended(0x49), extended(0x51)}},
    {"xterm", "\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;6P\x1b[1;7P",
     {extended(0x54), extended(0x5E), extended(0x68), extended(0x5E), extended(0x68)}},
    {"xterm", "\x1b[15;2~\x1b[24;5~\x1b[23;3~\x1b[1;2S\x1b[21;5~",
     {extended(0x58), extended(0x8A), extended(0x8B), extended(0x57), extended(0x67)}},
    {"xterm", "\x1b[1;5A\x1b[1;5B\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
     {extended(0x8D), extended(0x91), extended(0x73), extended(0x74), extended(0x77), extended(0x75)}},
    {"xterm", "\x1b[5;5~\x1b[6;5~\x1b[2;5~\x1b[3;5~", {extended(0x84), extended(0x76), extended(0x92), extended(0x93)}},
    {"xterm", "\x1b[1;3A\x1b[3;3~\x1b[1;2A\x1b[Z", {extended(0x98), extended(0xA3), extended(0x48), extended(0x0F)}},
    {"xterm", "\x1b[27;5;97~\x1b[27;3;49~\x1b[27;2;13~", {key(0x01, 0x1E), extended(0x78), key(0x0D, 0x1C)}},
    // Linux console.
    {"linux", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E), extended(0x3F)}},
    {"linux", "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {extended(0x47), extended(0x4F), extended(0x52), extended(0x53), extended(0x49), extended(0x51)}},
    {"linux", "\x1b\x1b[[A", {extended(0x68)}},
    // PuTTY.
    {"putty", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E)}},
    {"putty", "\x1b[1~\x1b[4~\x1b\x1b[11~\x1b\x1b[A", {extended(0x47), extended(0x4F), extended(0x68), extended(0x98)}},
    // rxvt and urxvt.
    {"rxvt", "\x1b[7~\x1b[8~\x1b[23~\x1b[24~", {extended(0x47), extended(0x4F), extended(0x85), extended(0x86)}},
    {"rxvt", "\x1b[25~\x1b[26~\x1b[28~\x1b[34~", {extended(0x56), extended(0x57), extended(0x58), extended(0x5D)}},
    {"rxvt", "\x1b[11^\x1b[23$\x1b[24^\x1b[11@", {extended(0x5E), extended(0x87), extended(0x8A), extended(0x5E)}},
    {"rxvt", "\x1b[2$\x1b[3^\x1b[7^\x1b[8^\x1b[5^\x1b[6^",
     {extended(0x52), extended(0x93), extended(0x77), extended(0x75), extended(0x84), extended(0x76)}},
    {"rxvt", "\x1b[a\x1b[d\x1bOa\x1bOb\x1bOc\x1bOd",
     {extended(0x48), extended(0x4B), extended(0x8D), extended(0x91), extended(0x74), extended(0x73)}},
    // tmux and screen (TERM screen or tmux): Home/End as 1~/4~.
    {"tmux", "\x1b[1~\x1b[4~\x1bOP\x1b[1;5A\x1b[15;5~",
     {extended(0x47), extended(0x4F), extended(0x3B), extended(0x8D), extended(0x62)}},
    // Konsole: older versions put the modifier right after SS3.
    {"konsole", "\x1bO2P\x1bO5Q\x1bO3S\x1bO1;2R", {extended(0x54), extended(0x5F), extended(0x6B), extended(0x56)}},
    // Keypad in application mode.
    {"keypad", "\x1bOp\x1bOw\x1bOy\x1bOn",
     {key('0', 0x52), key('7', 0x47), key('9', 0x49), key('.', 0x53)}},
    {"keypad", "\x1bOM\x1bOj\x1bOk\x1bOm\x1bOo",
     {key(0x0D, 0x1C), key('*', 0x37), key('+', 0x4E), key('-', 0x4A), key('/', 0x35)}},
    // Alt as an Esc prefix.
    {"alt", "\x1b" "a\x1b" "A\x1b" "1\x1b" "0\x1b-",
     {extended(0x1E), extended(0x1E), extended(0x78), extended(0x81), extended(0x82)}},
    {"alt", "\x1b\x7F\x1b\r\x1b\t\x1b\x01", {extended(0x0E), extended(0x1C), extended(0xA5), extended(0x1E)}},
    {"alt", "\x1b\x1b", {key(0x1B, 0x01), key(0x1B, 0x01)}},
    {"alt", "\x1b\x1bx", {key(0x1B, 0x01), extended(0x2D)}},
    {"alt", "\x1b[", {extended(0x1A)}},
    {"alt", "\x1bO", {extended(0x18)}},
    {"alt", "\x1b\xC3\xA9", {key(0x1B, 0x01), key(0x82, 0)}},
    // kitty keyboard protocol, disambiguate flag.
    {"kitty", "\x1b[27u\x1b[97;5u\x1b[97;3u\x1b[97;6u",
     {key(0x1B, 0x01), key(0x01, 0x1E), extended(0x1E), key(0x01, 0x1E)}},
    {"kitty", "\x1b[49;3u\x1b[13;3u\x1b[127;5u\x1b[9;2u\x1b[9;5u",
     {extended(0x78), extended(0x1C), key(0x7F, 0x0E), extended(0x0F), extended(0x94)}},
    {"kitty", "\x1b[1;5P\x1b[13~\x1b[13;2~\x1b[1;3D", {extended(0x5E), extended(0x3D), extended(0x56), extended(0x9B)}},
    {"kitty", "\x1b[57399u\x1b[57414u\x1b[57419u\x1b[57426u\x1b[57411u",
     {key('0', 0x52), key(0x0D, 0x1C), extended(0x48), extended(0x53), key('*', 0x37)}},
    {"kitty", "\x1b[97;5:1u\x1b[97;5:2u\x1b[97;5:3u\x1b[1;5:3A", {key(0x01, 0x1E), key(0x01, 0x1E)}},
    {"kitty", "\x1b[97:65;6u\x1b[97;5;1u\x1b[233u", {key(0x01, 0x1E), key(0x01, 0x1E), key(0x82, 0)}},
    {"kitty", "\x1b[57441u\x1b[57376u\x1b[57358;65u\x1b[49;5u" "a", {key('a', 0x1E)}},
    // Unknown and malformed sequences, reports and replies: dropped whole.
    {"dropped", "\x1b[99;9Zx", {key('x', 0x2D)}},
    {"dropped", "\x1b[?1;2c\x1b[?1u\x1b[?2004;1$yx", {key('x', 0x2D)}},
    {"dropped", "\x1b[I\x1b[Ox", {key('x', 0x2D)}},
    {"dropped", "\x1b[<0;10;5M\x1b[<0;10;5mx", {key('x', 0x2D)}},
    {"dropped", "\x1b[M !!x", {key('x', 0x2D)}},
    {"dropped", "\x1b[12;40R\x1b[1;2;3;4;5Ax", {key('x', 0x2D)}},
    {"dropped", "\x1b[123456789012345678901234567890123456789012345678901234567890123456789;5Ax", {key('x', 0x2D)}},
    {"dropped", "\x1b[1;5\x01", {key(0x01, 0x1E)}},          // cut short by a control byte
    {"dropped", "\x1b[[Zx\x1b[1;5", {key('x', 0x2D)}},       // unknown console key; sequence cut off
    {"paste", "\x1b[200~hi\r\x1b[201~", {key('h', 0x23), key('i', 0x17), key(0x0D, 0x1C)}},
};

std::string describe(const Keys& keys) {
  std::string text;
  for (const KeyPair& pair : keys) text += ::testing::PrintToString(pair) + " ";
  return text;
}

void expectDecodes(const std::string& bytes, const Keys& expected, const char* family) {
  const Keys whole = decodeKeys(bytes);
  EXPECT_EQ(whole, expected) << family << " input \"" << escapedBytes(bytes) << "\" gave " << describe(whole);
  KeyDecoder decoder;
  Keys split;
  for (const char byte : bytes) decoder.feed(std::string_view(&byte, 1), split);
  decoder.flushPending(split);
  EXPECT_EQ(split, expected) << family << " input \"" << escapedBytes(bytes) << "\" fed byte by byte gave "
                             << describe(split);
}

TEST(KeyDecoder, DecodesEveryTerminalFamily) {
  for (const DecodeCase& c : kCases) expectDecodes(c.bytes, c.expected, c.family);
}

TEST(KeyDecoder, LoneEscWaitsForTheDelay) {
  KeyDecoder decoder;
  Keys keys;
  decoder.feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.needsEscDelay());
  decoder.flushPending(keys);
  EXPECT_EQ(keys, (Keys{key(0x1B, 0x01)}));
  EXPECT_FALSE(decoder.hasPending());
  decoder.feed("a", keys);  // after the delay: a plain key, not Alt-A
  EXPECT_EQ(keys, (Keys{key(0x1B, 0x01), key('a', 0x1E)}));
}

TEST(KeyDecoder, KeepsAnUnfinishedSequenceAcrossFeeds) {
  KeyDecoder decoder;
  Keys keys;
  decoder.feed("x\x1b[1;", keys);
  EXPECT_EQ(keys, (Keys{key('x', 0x2D)}));
  EXPECT_TRUE(decoder.hasPending());
  decoder.feed("5", keys);
  decoder.feed("Py\xC3", keys);
  EXPECT_EQ(keys, (Keys{key('x', 0x2D), extended(0x5E), key('y', 0x15)}));
  decoder.feed("\xA9", keys);
  EXPECT_EQ(keys.back(), key(0x82, 0));
  EXPECT_FALSE(decoder.hasPending());
}

TEST(KeyDecoder, KittyProtocolNeedsNoEscDelay) {
  KeyDecoder decoder;
  decoder.setKittyProtocol(true);
  Keys keys;
  decoder.feed("\x1b[", keys);
  EXPECT_TRUE(decoder.hasPending());
  EXPECT_FALSE(decoder.needsEscDelay());
  decoder.feed("27u", keys);
  EXPECT_EQ(keys, (Keys{key(0x1B, 0x01)}));
}

// --- libvterm as an independent source of xterm-style key input ---------

class VtermKeys {
 public:
  VtermKeys() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    vterm_state_reset(vterm_obtain_state(vt_), 1);
  }
  ~VtermKeys() { vterm_free(vt_); }
  VtermKeys(const VtermKeys&) = delete;
  VtermKeys& operator=(const VtermKeys&) = delete;

  // Puts the terminal into cursor-key and keypad application mode.
  void applicationMode() {
    const std::string modes = "\x1b[?1h\x1b=";
    vterm_input_write(vt_, modes.data(), modes.size());
  }
  std::string key(VTermKey keyCode, int mods) {
    vterm_keyboard_key(vt_, keyCode, static_cast<VTermModifier>(mods));
    return output();
  }
  std::string character(uint32_t c, int mods) {
    vterm_keyboard_unichar(vt_, c, static_cast<VTermModifier>(mods));
    return output();
  }

 private:
  std::string output() {
    char buffer[64];
    const size_t length = vterm_output_read(vt_, buffer, sizeof buffer);
    return std::string(buffer, length);
  }
  VTerm* vt_;
};

KeyModifiers modifiersOf(int vtermMods) {
  return {.shift = (vtermMods & VTERM_MOD_SHIFT) != 0,
          .alt = (vtermMods & VTERM_MOD_ALT) != 0,
          .ctrl = (vtermMods & VTERM_MOD_CTRL) != 0};
}

Keys expectedKeys(std::optional<KeyPair> pair) { return pair ? Keys{*pair} : Keys{}; }

struct VtermNamedKey {
  VTermKey vtermKey;
  NamedKey key;
};
const VtermNamedKey kVtermNamedKeys[] = {
    {VTERM_KEY_ENTER, NamedKey::Enter},  {VTERM_KEY_TAB, NamedKey::Tab},
    {VTERM_KEY_BACKSPACE, NamedKey::Backspace}, {VTERM_KEY_ESCAPE, NamedKey::Esc},
    {VTERM_KEY_UP, NamedKey::Up},        {VTERM_KEY_DOWN, NamedKey::Down},
    {VTERM_KEY_LEFT, NamedKey::Left},    {VTERM_KEY_RIGHT, NamedKey::Right},
    {VTERM_KEY_INS, NamedKey::Ins},      {VTERM_KEY_DEL, NamedKey::Del},
    {VTERM_KEY_HOME, NamedKey::Home},    {VTERM_KEY_END, NamedKey::End},
    {VTERM_KEY_PAGEUP, NamedKey::PgUp},  {VTERM_KEY_PAGEDOWN, NamedKey::PgDn},
};

void checkVtermNamedKeys(VtermKeys& terminal, const char* mode) {
  std::vector<VtermNamedKey> keys(std::begin(kVtermNamedKeys), std::end(kVtermNamedKeys));
  for (int n = 1; n <= 12; ++n) {
    keys.push_back({static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)),
                    static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + n - 1)});
  }
  for (const VtermNamedKey& entry : keys) {
    for (int mods = 0; mods <= VTERM_ALL_MODS_MASK; ++mods) {
      Keys expected = expectedKeys(keyForNamedKey(entry.key, modifiersOf(mods)));
      // Alt-Esc arrives as Esc Esc, which is two Escs.
      if (entry.key == NamedKey::Esc && mods == VTERM_MOD_ALT) expected = {key(0x1B, 0x01), key(0x1B, 0x01)};
      const std::string family = std::string("libvterm ") + mode + " key " + std::to_string(entry.vtermKey) +
                                 " mods " + std::to_string(mods);
      expectDecodes(terminal.key(entry.vtermKey, mods), expected, family.c_str());
    }
  }
}

TEST(KeyDecoder, DecodesTheNamedKeysLibvtermSends) {
  VtermKeys terminal;
  checkVtermNamedKeys(terminal, "normal");
  terminal.applicationMode();
  checkVtermNamedKeys(terminal, "application");
}

// libvterm sends Ctrl-H and Ctrl-Space as the bytes 08h and 00h, which are
// Backspace and Ctrl-2 (it sends Ctrl-I and Ctrl-M as CSI u).
std::optional<KeyPair> legacyCtrlKey(char c, KeyModifiers mods) {
  const KeyModifiers withoutCtrl{.shift = mods.shift, .alt = mods.alt, .ctrl = false};
  if (c == 'h') return keyForNamedKey(NamedKey::Backspace, withoutCtrl);
  if (c == ' ') return keyForCharacter(0x00, withoutCtrl);
  return keyForCharacter(static_cast<uint8_t>(c), mods);
}

TEST(KeyDecoder, DecodesTheCharactersLibvtermSends) {
  VtermKeys terminal;
  const std::string characters = "abhimz019-=[];',./\\` ABZ";
  const int modifierSets[] = {0, VTERM_MOD_ALT, VTERM_MOD_CTRL, VTERM_MOD_CTRL | VTERM_MOD_ALT};
  for (const char c : characters) {
    for (const int mods : modifierSets) {
      const KeyModifiers modifiers = modifiersOf(mods);
      const bool legacyCtrl = modifiers.ctrl && ((c >= 'a' && c <= 'z') || c == ' ');
      const Keys expected = expectedKeys(legacyCtrl ? legacyCtrlKey(c, modifiers) : keyForCharacter(c, modifiers));
      const std::string family = std::string("libvterm character '") + c + "' mods " + std::to_string(mods);
      expectDecodes(terminal.character(static_cast<uint8_t>(c), mods), expected, family.c_str());
    }
  }
  expectDecodes(terminal.character(0xE9, 0), {key(0x82, 0)}, "libvterm e-acute");
  expectDecodes(terminal.character(0x2591, 0), {key(0xB0, 0)}, "libvterm light shade");
}

}  // namespace
}  // namespace zel

// Terminal bytes -> BIOS key pairs, for each terminal family.
#include "runtime/platform/keyboard/keydecoder.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    {"text",
     std::string("\0\x1C\x1D\x1E\x1F", 5),
     {key(0x00, 0x03), key(0x1C, 0x2B), key(0x1D, 0x1B), key(0x1E, 0x07), key(0x1F, 0x0C)}},
    {"utf-8", "\xC3\xA9\xE2\x96\x91\xC3\x9F", {key(0x82, 0), key(0xB0, 0), key(0xE1, 0)}},
    {"utf-8",
     "\xE2\x82\xAC"
     "a",
     {key('a', 0x1E)}},  // euro sign: not in CP437
    {"utf-8",
     "\xFF\x80"
     "a\xC3",
     {key('a', 0x1E)}},  // stray bytes, cut-off character
    {"utf-8",
     "\xC0\xAF"
     "b",
     {key('b', 0x30)}},  // overlong '/'
    // xterm (also gnome-terminal, kitty and tmux with xterm keys).
    {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", {extended(0x48), extended(0x50), extended(0x4D), extended(0x4B)}},
    {"xterm",
     "\x1bOA\x1bOD\x1b[H\x1b[F\x1bOH\x1bOF",
     {extended(0x48), extended(0x4B), extended(0x47), extended(0x4F), extended(0x47), extended(0x4F)}},
    {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E)}},
    {"xterm",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {extended(0x3F), extended(0x40), extended(0x41), extended(0x42), extended(0x43), extended(0x44), extended(0x85),
      extended(0x86)}},
    {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {extended(0x52), extended(0x53), extended(0x49), extended(0x51)}},
    {"xterm",
     "\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;6P\x1b[1;7P",
     {extended(0x54), extended(0x5E), extended(0x68), extended(0x5E), extended(0x68)}},
    {"xterm",
     "\x1b[15;2~\x1b[24;5~\x1b[23;3~\x1b[1;2S\x1b[21;5~",
     {extended(0x58), extended(0x8A), extended(0x8B), extended(0x57), extended(0x67)}},
    {"xterm",
     "\x1b[1;5A\x1b[1;5B\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
     {extended(0x8D), extended(0x91), extended(0x73), extended(0x74), extended(0x77), extended(0x75)}},
    {"xterm", "\x1b[5;5~\x1b[6;5~\x1b[2;5~\x1b[3;5~", {extended(0x84), extended(0x76), extended(0x92), extended(0x93)}},
    {"xterm", "\x1b[1;3A\x1b[3;3~\x1b[1;2A\x1b[Z", {extended(0x98), extended(0xA3), extended(0x48), extended(0x0F)}},
    {"xterm", "\x1b[27;5;97~\x1b[27;3;49~\x1b[27;2;13~", {key(0x01, 0x1E), extended(0x78), key(0x0D, 0x1C)}},
    // Linux console.
    {"linux",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E), extended(0x3F)}},
    {"linux",
     "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {extended(0x47), extended(0x4F), extended(0x52), extended(0x53), extended(0x49), extended(0x51)}},
    {"linux", "\x1b\x1b[[A", {extended(0x68)}},
    // PuTTY.
    {"putty", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E)}},
    {"putty", "\x1b[1~\x1b[4~\x1b\x1b[11~\x1b\x1b[A", {extended(0x47), extended(0x4F), extended(0x68), extended(0x98)}},
    // rxvt and urxvt.
    {"rxvt", "\x1b[7~\x1b[8~\x1b[23~\x1b[24~", {extended(0x47), extended(0x4F), extended(0x85), extended(0x86)}},
    {"rxvt", "\x1b[25~\x1b[26~\x1b[28~\x1b[34~", {extended(0x56), extended(0x57), extended(0x58), extended(0x5D)}},
    {"rxvt", "\x1b[11^\x1b[23$\x1b[24^\x1b[11@", {extended(0x5E), extended(0x87), extended(0x8A), extended(0x5E)}},
    {"rxvt",
     "\x1b[2$\x1b[3^\x1b[7^\x1b[8^\x1b[5^\x1b[6^",
     {extended(0x52), extended(0x93), extended(0x77), extended(0x75), extended(0x84), extended(0x76)}},
    {"rxvt",
     "\x1b[a\x1b[d\x1bOa\x1bOb\x1bOc\x1bOd",
     {extended(0x48), extended(0x4B), extended(0x8D), extended(0x91), extended(0x74), extended(0x73)}},
    // tmux and screen (TERM screen or tmux): Home/End as 1~/4~.
    {"tmux",
     "\x1b[1~\x1b[4~\x1bOP\x1b[1;5A\x1b[15;5~",
     {extended(0x47), extended(0x4F), extended(0x3B), extended(0x8D), extended(0x62)}},
    // Konsole: older versions put the modifier right after SS3.
    {"konsole", "\x1bO2P\x1bO5Q\x1bO3S\x1bO1;2R", {extended(0x54), extended(0x5F), extended(0x6B), extended(0x56)}},
    // Keypad in application mode.
    {"keypad", "\x1bOp\x1bOw\x1bOy\x1bOn", {key('0', 0x52), key('7', 0x47), key('9', 0x49), key('.', 0x53)}},
    {"keypad",
     "\x1bOM\x1bOj\x1bOk\x1bOm\x1bOo",
     {key(0x0D, 0x1C), key('*', 0x37), key('+', 0x4E), key('-', 0x4A), key('/', 0x35)}},
    // Alt as an Esc prefix.
    {"alt",
     "\x1b"
     "a\x1b"
     "A\x1b"
     "1\x1b"
     "0\x1b-",
     {extended(0x1E), extended(0x1E), extended(0x78), extended(0x81), extended(0x82)}},
    {"alt", "\x1b\x7F\x1b\r\x1b\t\x1b\x01", {extended(0x0E), extended(0x1C), extended(0xA5), extended(0x1E)}},
    {"alt", "\x1b\x1b", {key(0x1B, 0x01), key(0x1B, 0x01)}},
    {"alt", "\x1b\x1bx", {key(0x1B, 0x01), extended(0x2D)}},
    {"alt", "\x1b[", {extended(0x1A)}},
    {"alt", "\x1bO", {extended(0x18)}},
    {"alt", "\x1b\xC3\xA9", {key(0x1B, 0x01), key(0x82, 0)}},
    // kitty keyboard protocol, disambiguate flag.
    {"kitty",
     "\x1b[27u\x1b[97;5u\x1b[97;3u\x1b[97;6u",
     {key(0x1B, 0x01), key(0x01, 0x1E), extended(0x1E), key(0x01, 0x1E)}},
    {"kitty",
     "\x1b[49;3u\x1b[13;3u\x1b[127;5u\x1b[9;2u\x1b[9;5u",
     {extended(0x78), extended(0x1C), key(0x7F, 0x0E), extended(0x0F), extended(0x94)}},
    {"kitty", "\x1b[1;5P\x1b[13~\x1b[13;2~\x1b[1;3D", {extended(0x5E), extended(0x3D), extended(0x56), extended(0x9B)}},
    {"kitty",
     "\x1b[57399u\x1b[57414u\x1b[57419u\x1b[57426u\x1b[57411u",
     {key('0', 0x52), key(0x0D, 0x1C), extended(0x48), extended(0x53), key('*', 0x37)}},
    {"kitty", "\x1b[97;5:1u\x1b[97;5:2u\x1b[97;5:3u\x1b[1;5:3A", {key(0x01, 0x1E), key(0x01, 0x1E)}},
    {"kitty", "\x1b[97:65;6u\x1b[97;5;1u\x1b[233u", {key(0x01, 0x1E), key(0x01, 0x1E), key(0x82, 0)}},
    {"kitty",
     "\x1b[57441u\x1b[57376u\x1b[57358;65u\x1b[49;5u"
     "a",
     {key('a', 0x1E)}},
    // Unknown and malformed sequences, reports and replies: dropped whole.
    {"dropped", "\x1b[99;9Zx", {key('x', 0x2D)}},
    {"dropped", "\x1b[?1;2c\x1b[?1u\x1b[?2004;1$yx", {key('x', 0x2D)}},
    {"dropped", "\x1b[I\x1b[Ox", {key('x', 0x2D)}},
    {"dropped", "\x1b[<0;10;5M\x1b[<0;10;5mx", {key('x', 0x2D)}},
    {"dropped", "\x1b[M !!x", {key('x', 0x2D)}},
    {"dropped", "\x1b[12;40R\x1b[1;2;3;4;5Ax", {key('x', 0x2D)}},
    {"dropped", "\x1b[123456789012345678901234567890123456789012345678901234567890123456789;5Ax", {key('x', 0x2D)}},
    {"dropped", "\x1b[1;5\x01", {key(0x01, 0x1E)}},     // cut short by a control byte
    {"dropped", "\x1b[[Zx\x1b[1;5", {key('x', 0x2D)}},  // unknown console key; sequence cut off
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

// What a key gives with each modifier held, as INT 16h function 00h returns
// it (IBM AT Technical Reference, "Character Codes" and "Keyboard Extended
// Functions"; the codes of the 101-key keyboard for F11, F12 and the Ctrl
// and Alt forms of the grey keys). The BIOS honours one modifier at a time:
// Alt before Ctrl before Shift.
struct BiosLayers {
  KeyPair plain, shift, ctrl, alt;
};

KeyPair honoured(const BiosLayers& layers, int vtermMods) {
  if (vtermMods & VTERM_MOD_ALT) return layers.alt;
  if (vtermMods & VTERM_MOD_CTRL) return layers.ctrl;
  if (vtermMods & VTERM_MOD_SHIFT) return layers.shift;
  return layers.plain;
}

struct VtermNamedKey {
  VTermKey vtermKey;
  const char* name;
  BiosLayers layers;
};
const VtermNamedKey kVtermNamedKeys[] = {
    {VTERM_KEY_ENTER, "Enter", {key(0x0D, 0x1C), key(0x0D, 0x1C), key(0x0A, 0x1C), extended(0x1C)}},
    {VTERM_KEY_TAB, "Tab", {key(0x09, 0x0F), extended(0x0F), extended(0x94), extended(0xA5)}},
    {VTERM_KEY_BACKSPACE, "Backspace", {key(0x08, 0x0E), key(0x08, 0x0E), key(0x7F, 0x0E), extended(0x0E)}},
    {VTERM_KEY_ESCAPE, "Esc", {key(0x1B, 0x01), key(0x1B, 0x01), key(0x1B, 0x01), extended(0x01)}},
    {VTERM_KEY_UP, "Up", {extended(0x48), extended(0x48), extended(0x8D), extended(0x98)}},
    {VTERM_KEY_DOWN, "Down", {extended(0x50), extended(0x50), extended(0x91), extended(0xA0)}},
    {VTERM_KEY_LEFT, "Left", {extended(0x4B), extended(0x4B), extended(0x73), extended(0x9B)}},
    {VTERM_KEY_RIGHT, "Right", {extended(0x4D), extended(0x4D), extended(0x74), extended(0x9D)}},
    {VTERM_KEY_INS, "Ins", {extended(0x52), extended(0x52), extended(0x92), extended(0xA2)}},
    {VTERM_KEY_DEL, "Del", {extended(0x53), extended(0x53), extended(0x93), extended(0xA3)}},
    {VTERM_KEY_HOME, "Home", {extended(0x47), extended(0x47), extended(0x77), extended(0x97)}},
    {VTERM_KEY_END, "End", {extended(0x4F), extended(0x4F), extended(0x75), extended(0x9F)}},
    {VTERM_KEY_PAGEUP, "PgUp", {extended(0x49), extended(0x49), extended(0x84), extended(0x99)}},
    {VTERM_KEY_PAGEDOWN, "PgDn", {extended(0x51), extended(0x51), extended(0x76), extended(0xA1)}},
    {VTermKey(VTERM_KEY_FUNCTION(1)), "F1", {extended(0x3B), extended(0x54), extended(0x5E), extended(0x68)}},
    {VTermKey(VTERM_KEY_FUNCTION(2)), "F2", {extended(0x3C), extended(0x55), extended(0x5F), extended(0x69)}},
    {VTermKey(VTERM_KEY_FUNCTION(3)), "F3", {extended(0x3D), extended(0x56), extended(0x60), extended(0x6A)}},
    {VTermKey(VTERM_KEY_FUNCTION(4)), "F4", {extended(0x3E), extended(0x57), extended(0x61), extended(0x6B)}},
    {VTermKey(VTERM_KEY_FUNCTION(5)), "F5", {extended(0x3F), extended(0x58), extended(0x62), extended(0x6C)}},
    {VTermKey(VTERM_KEY_FUNCTION(6)), "F6", {extended(0x40), extended(0x59), extended(0x63), extended(0x6D)}},
    {VTermKey(VTERM_KEY_FUNCTION(7)), "F7", {extended(0x41), extended(0x5A), extended(0x64), extended(0x6E)}},
    {VTermKey(VTERM_KEY_FUNCTION(8)), "F8", {extended(0x42), extended(0x5B), extended(0x65), extended(0x6F)}},
    {VTermKey(VTERM_KEY_FUNCTION(9)), "F9", {extended(0x43), extended(0x5C), extended(0x66), extended(0x70)}},
    {VTermKey(VTERM_KEY_FUNCTION(10)), "F10", {extended(0x44), extended(0x5D), extended(0x67), extended(0x71)}},
    {VTermKey(VTERM_KEY_FUNCTION(11)), "F11", {extended(0x85), extended(0x87), extended(0x89), extended(0x8B)}},
    {VTermKey(VTERM_KEY_FUNCTION(12)), "F12", {extended(0x86), extended(0x88), extended(0x8A), extended(0x8C)}},
};

void checkVtermNamedKeys(VtermKeys& terminal, const char* mode) {
  for (const VtermNamedKey& entry : kVtermNamedKeys) {
    for (int mods = 0; mods <= VTERM_ALL_MODS_MASK; ++mods) {
      Keys expected{honoured(entry.layers, mods)};
      // Alt-Esc arrives as Esc Esc, which is two Escs.
      if (entry.vtermKey == VTERM_KEY_ESCAPE && mods == VTERM_MOD_ALT) expected = {key(0x1B, 0x01), key(0x1B, 0x01)};
      const std::string family =
          std::string("libvterm ") + mode + " key " + entry.name + " mods " + std::to_string(mods);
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

// A character key typed alone, with Alt, with Ctrl and with both; no pair
// where the BIOS has no key for the combination.
struct VtermCharacter {
  char character;
  std::optional<KeyPair> plain, alt, ctrl, ctrlAlt;
};
constexpr std::nullopt_t kNoKey = std::nullopt;
// libvterm sends Ctrl-H and Ctrl-Space as the bytes 08h and 00h, which are
// Backspace and Ctrl-2 (it sends Ctrl-I and Ctrl-M as CSI u); with Alt they
// come after an Esc, as Alt-Backspace and Alt-2. Ctrl with Alt is Alt.
const VtermCharacter kVtermCharacters[] = {
    {'a', key('a', 0x1E), extended(0x1E), key(0x01, 0x1E), extended(0x1E)},
    {'b', key('b', 0x30), extended(0x30), key(0x02, 0x30), extended(0x30)},
    {'h', key('h', 0x23), extended(0x23), key(0x08, 0x0E), extended(0x0E)},
    {'i', key('i', 0x17), extended(0x17), key(0x09, 0x17), extended(0x17)},
    {'m', key('m', 0x32), extended(0x32), key(0x0D, 0x32), extended(0x32)},
    {'z', key('z', 0x2C), extended(0x2C), key(0x1A, 0x2C), extended(0x2C)},
    {'0', key('0', 0x0B), extended(0x81), kNoKey, extended(0x81)},
    {'1', key('1', 0x02), extended(0x78), kNoKey, extended(0x78)},
    {'9', key('9', 0x0A), extended(0x80), kNoKey, extended(0x80)},
    {'-', key('-', 0x0C), extended(0x82), key(0x1F, 0x0C), extended(0x82)},
    {'=', key('=', 0x0D), extended(0x83), kNoKey, extended(0x83)},
    {'[', key('[', 0x1A), extended(0x1A), key(0x1B, 0x1A), extended(0x1A)},
    {']', key(']', 0x1B), extended(0x1B), key(0x1D, 0x1B), extended(0x1B)},
    {';', key(';', 0x27), extended(0x27), kNoKey, extended(0x27)},
    {'\'', key('\'', 0x28), extended(0x28), kNoKey, extended(0x28)},
    {',', key(',', 0x33), extended(0x33), kNoKey, extended(0x33)},
    {'.', key('.', 0x34), extended(0x34), kNoKey, extended(0x34)},
    {'/', key('/', 0x35), extended(0x35), kNoKey, extended(0x35)},
    {'\\', key('\\', 0x2B), extended(0x2B), key(0x1C, 0x2B), extended(0x2B)},
    {'`', key('`', 0x29), extended(0x29), kNoKey, extended(0x29)},
    {' ', key(' ', 0x39), key(' ', 0x39), key(0x00, 0x03), extended(0x79)},
    {'A', key('A', 0x1E), extended(0x1E), key(0x01, 0x1E), extended(0x1E)},
    {'B', key('B', 0x30), extended(0x30), key(0x02, 0x30), extended(0x30)},
    {'Z', key('Z', 0x2C), extended(0x2C), key(0x1A, 0x2C), extended(0x2C)},
};

TEST(KeyDecoder, DecodesTheCharactersLibvtermSends) {
  VtermKeys terminal;
  for (const VtermCharacter& c : kVtermCharacters) {
    const std::pair<int, std::optional<KeyPair>> withMods[] = {
        {0, c.plain}, {VTERM_MOD_ALT, c.alt}, {VTERM_MOD_CTRL, c.ctrl}, {VTERM_MOD_CTRL | VTERM_MOD_ALT, c.ctrlAlt}};
    for (const auto& [mods, pair] : withMods) {
      const Keys expected = pair ? Keys{*pair} : Keys{};
      const std::string family = std::string("libvterm character '") + c.character + "' mods " + std::to_string(mods);
      expectDecodes(terminal.character(static_cast<uint8_t>(c.character), mods), expected, family.c_str());
    }
  }
  expectDecodes(terminal.character(0xE9, 0), {key(0x82, 0)}, "libvterm e-acute");
  expectDecodes(terminal.character(0x2591, 0), {key(0xB0, 0)}, "libvterm light shade");
}

}  // namespace
}  // namespace zel

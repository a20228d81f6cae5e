// Terminal key decoding. Sources for the sequences: xterm's "Xterm Control
// Sequences" (PC-style function keys, modifier parameter, modifyOtherKeys),
// the Linux console_codes(4) and keymaps, the rxvt-unicode rxvt(7) key
// table, PuTTY's manual (keyboard settings), kitty's keyboard protocol.
#include "runtime/platform/keyboard/keydecoder.h"

#include <array>
#include <optional>

#include "runtime/platform/keyboard/scancodes.h"
#include "runtime/platform/keyboard/textcodec.h"

namespace zel {
namespace {

// decode* functions return the bytes they consumed; 0 means they need more.
constexpr size_t kNeedMore = 0;

using Keys = std::vector<KeyPair>;

void emit(std::optional<KeyPair> key, Keys& out) {
  if (key) out.push_back(*key);
}

KeyModifiers merged(KeyModifiers a, KeyModifiers b) {
  return {.shift = a.shift || b.shift, .alt = a.alt || b.alt, .ctrl = a.ctrl || b.ctrl};
}

constexpr KeyModifiers kAlt{.alt = true};

// A byte 00h-7Fh as the keyboard sends it without Esc.
std::optional<KeyPair> keyForByte(uint8_t byte, KeyModifiers mods) {
  if (byte == 0x7F) return keyForNamedKey(NamedKey::Backspace, mods);
  return keyForCharacter(byte, mods);
}

// --- Control sequence syntax -------------------------------------------

constexpr int kOmitted = -1;

// A parsed CSI or SS3 sequence. Parameters are separated by ';', their
// sub-parameters by ':'.
struct Sequence {
  char privateMarker = 0;  // '<', '=', '>' or '?' before the parameters
  bool hasIntermediate = false;
  char finalByte = 0;
  size_t paramCount = 0;
  std::array<std::array<int, 3>, 4> params{};
  bool tooManyParams = false;

  int param(size_t index, size_t sub = 0) const { return index < paramCount ? params[index][sub] : kOmitted; }
};

enum class Scan : uint8_t { Complete, NeedMore, Malformed };

struct Scanned {
  Scan result = Scan::Malformed;
  size_t endOffset = 0;  // after the final byte, or at the offending byte
};

bool isPrivateMarker(uint8_t byte) { return byte >= 0x3C && byte <= 0x3F; }

// Finds the end of the sequence whose body starts at `start`: its final
// byte, or the first byte that cannot belong to it. rxvt ends
// sequences with '$', an intermediate byte elsewhere: it is taken as final
// unless a private marker shows a reply to a query.
Scanned scanSequence(std::string_view bytes, size_t start) {
  const bool isPrivate = start < bytes.size() && isPrivateMarker(static_cast<uint8_t>(bytes[start]));
  for (size_t i = start; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte >= 0x40 && byte <= 0x7E) return {Scan::Complete, i + 1};
    if (byte == '$' && !isPrivate) return {Scan::Complete, i + 1};
    if (byte < 0x20 || byte > 0x7E) return {Scan::Malformed, i};
  }
  return {Scan::NeedMore, bytes.size()};
}

void addDigit(Sequence& seq, size_t sub, uint8_t digit) {
  int& value = seq.params[seq.paramCount - 1][sub];
  value = value == kOmitted ? digit : std::min(value * 10 + digit, 99999);
}

// Parses the body between the introducer and the final byte (inclusive).
Sequence parseSequence(std::string_view body) {
  Sequence seq;
  seq.finalByte = body.back();
  body.remove_suffix(1);
  if (!body.empty() && isPrivateMarker(static_cast<uint8_t>(body[0]))) {
    seq.privateMarker = body[0];
    body.remove_prefix(1);
  }
  for (auto& param : seq.params) param.fill(kOmitted);
  size_t sub = 0;
  seq.paramCount = body.empty() ? 0 : 1;
  for (const char c : body) {
    if (c >= '0' && c <= '9') {
      if (seq.paramCount <= seq.params.size() && sub < 3) addDigit(seq, sub, c - '0');
    } else if (c == ';') {
      ++seq.paramCount;
      sub = 0;
    } else if (c == ':') {
      ++sub;
    } else if (c < 0x30) {
      seq.hasIntermediate = true;
    }
  }
  seq.tooManyParams = seq.paramCount > seq.params.size();
  return seq;
}

// --- Meaning of sequences ----------------------------------------------

// The modifier parameter of xterm and kitty: 1 + Shift 1, Alt 2, Ctrl 4.
// Higher bits (meta/super, hyper, lock states) are ignored.
KeyModifiers modifiersFromParam(int value) {
  if (value < 2) return {};
  const int bits = value - 1;
  return {.shift = (bits & 1) != 0, .alt = (bits & 2) != 0, .ctrl = (bits & 4) != 0};
}

bool isRelease(const Sequence& seq) { return seq.param(1, 1) == 3; }

struct LetterKey {
  char finalByte;
  NamedKey key;
  KeyModifiers implied;
};

// CSI [1;mods] letter, and SS3 letter.
constexpr LetterKey kCursorLetters[] = {
    {'A', NamedKey::Up, {}},
    {'B', NamedKey::Down, {}},
    {'C', NamedKey::Right, {}},
    {'D', NamedKey::Left, {}},
    {'H', NamedKey::Home, {}},
    {'F', NamedKey::End, {}},
    {'P', NamedKey::F1, {}},
    {'Q', NamedKey::F2, {}},
    {'R', NamedKey::F3, {}},
    {'S', NamedKey::F4, {}},
    {'Z', NamedKey::Tab, {.shift = true}},
};
// rxvt: CSI a-d are Shift with the arrows, SS3 a-d Ctrl with them.
constexpr LetterKey kRxvtCsiArrows[] = {
    {'a', NamedKey::Up, {.shift = true}},
    {'b', NamedKey::Down, {.shift = true}},
    {'c', NamedKey::Right, {.shift = true}},
    {'d', NamedKey::Left, {.shift = true}},
};
constexpr LetterKey kRxvtSs3Arrows[] = {
    {'a', NamedKey::Up, {.ctrl = true}},
    {'b', NamedKey::Down, {.ctrl = true}},
    {'c', NamedKey::Right, {.ctrl = true}},
    {'d', NamedKey::Left, {.ctrl = true}},
};
// SS3 keys of the keypad in application mode that are not digits.
constexpr LetterKey kKeypadLetters[] = {
    {'M', NamedKey::KeypadEnter, {}}, {'j', NamedKey::KeypadStar, {}},  {'k', NamedKey::KeypadPlus, {}},
    {'m', NamedKey::KeypadMinus, {}}, {'o', NamedKey::KeypadSlash, {}},
};

// Keypad digits and point with Num Lock, by SS3 final byte p..y and n.
struct KeypadCharacter {
  char finalByte;
  KeyPair pair;
};
constexpr KeypadCharacter kKeypadCharacters[] = {
    {'p', {'0', 0x52}}, {'q', {'1', 0x4F}}, {'r', {'2', 0x50}}, {'s', {'3', 0x51}}, {'t', {'4', 0x4B}},
    {'u', {'5', 0x4C}}, {'v', {'6', 0x4D}}, {'w', {'7', 0x47}}, {'x', {'8', 0x48}}, {'y', {'9', 0x49}},
    {'n', {'.', 0x53}}, {'l', {',', 0x33}}, {'X', {'=', 0x0D}},
};

template <size_t N>
std::optional<KeyPair> lookUpLetter(const LetterKey (&table)[N], char finalByte, KeyModifiers mods) {
  for (const LetterKey& entry : table) {
    if (entry.finalByte == finalByte) return keyForNamedKey(entry.key, merged(entry.implied, mods));
  }
  return std::nullopt;
}

struct NumberKey {
  int number;
  NamedKey key;
  bool shifted;  // rxvt's F13-F22 are its Shift-F3..Shift-F10
};
// CSI number ~ (vt220 style: xterm, PuTTY, Linux console, rxvt, kitty).
constexpr NumberKey kNumberKeys[] = {
    {1, NamedKey::Home, false}, {2, NamedKey::Ins, false},  {3, NamedKey::Del, false},  {4, NamedKey::End, false},
    {5, NamedKey::PgUp, false}, {6, NamedKey::PgDn, false}, {7, NamedKey::Home, false}, {8, NamedKey::End, false},
    {11, NamedKey::F1, false},  {12, NamedKey::F2, false},  {13, NamedKey::F3, false},  {14, NamedKey::F4, false},
    {15, NamedKey::F5, false},  {17, NamedKey::F6, false},  {18, NamedKey::F7, false},  {19, NamedKey::F8, false},
    {20, NamedKey::F9, false},  {21, NamedKey::F10, false}, {23, NamedKey::F11, false}, {24, NamedKey::F12, false},
    {25, NamedKey::F3, true},   {26, NamedKey::F4, true},   {28, NamedKey::F5, true},   {29, NamedKey::F6, true},
    {31, NamedKey::F7, true},   {32, NamedKey::F8, true},   {33, NamedKey::F9, true},   {34, NamedKey::F10, true},
};

// rxvt's modifier suffixes in place of '~'.
KeyModifiers suffixModifiers(char finalByte) {
  switch (finalByte) {
    case '$':
      return {.shift = true};
    case '^':
      return {.ctrl = true};
    case '@':
      return {.shift = true, .ctrl = true};
    default:
      return {};
  }
}

struct KittyKey {
  int code;
  NamedKey key;
};
// kitty's private-use codes for keypad keys that match a BIOS key.
constexpr KittyKey kKittyNamedKeys[] = {
    {57410, NamedKey::KeypadSlash}, {57411, NamedKey::KeypadStar},  {57412, NamedKey::KeypadMinus},
    {57413, NamedKey::KeypadPlus},  {57414, NamedKey::KeypadEnter}, {57417, NamedKey::Left},
    {57418, NamedKey::Right},       {57419, NamedKey::Up},          {57420, NamedKey::Down},
    {57421, NamedKey::PgUp},        {57422, NamedKey::PgDn},        {57423, NamedKey::Home},
    {57424, NamedKey::End},         {57425, NamedKey::Ins},         {57426, NamedKey::Del},
};
constexpr int kKittyKeypad0 = 57399;  // KP_0..KP_9, then KP_DECIMAL 57409
constexpr int kKittyKeypadEqual = 57415;
constexpr int kKittyKeypadSeparator = 57416;

std::optional<KeyPair> keypadCharacter(char finalByte) {
  for (const KeypadCharacter& entry : kKeypadCharacters) {
    if (entry.finalByte == finalByte) return entry.pair;
  }
  return std::nullopt;
}

std::optional<KeyPair> kittyFunctionalKey(int code, KeyModifiers mods) {
  if (code >= kKittyKeypad0 && code <= kKittyKeypad0 + 10) {
    return keypadCharacter("pqrstuvwxyn"[code - kKittyKeypad0]);
  }
  if (code == kKittyKeypadEqual) return keypadCharacter('X');
  if (code == kKittyKeypadSeparator) return keypadCharacter('l');
  for (const KittyKey& entry : kKittyNamedKeys) {
    if (entry.code == code) return keyForNamedKey(entry.key, mods);
  }
  return std::nullopt;  // F13 and up, lock and modifier keys, media keys
}

// A Unicode key code of the kitty protocol or of modifyOtherKeys.
std::optional<KeyPair> keyForCodepoint(int code, KeyModifiers mods) {
  struct CodeKey {
    int code;
    NamedKey key;
  };
  static constexpr CodeKey kControlKeys[] = {{27, NamedKey::Esc},      {13, NamedKey::Enter},
                                             {9, NamedKey::Tab},       {127, NamedKey::Backspace},
                                             {8, NamedKey::Backspace}, {32, NamedKey::Space}};
  for (const CodeKey& entry : kControlKeys) {
    if (entry.code == code) return keyForNamedKey(entry.key, mods);
  }
  if (code < 0) return std::nullopt;
  if (code < 0x80) return keyForCharacter(static_cast<uint8_t>(code), mods);
  if (code >= 57344 && code <= 63743) return kittyFunctionalKey(code, mods);
  if (std::optional<uint8_t> byte = cp437ForCodepoint(static_cast<char32_t>(code))) {
    return keyForCharacter(*byte, mods);
  }
  return std::nullopt;
}

bool firstParamIsDefault(const Sequence& seq) { return seq.param(0) == kOmitted || seq.param(0) == 1; }

std::optional<KeyPair> csiNumberKey(const Sequence& seq, KeyModifiers mods) {
  const int number = seq.param(0);
  if (number == 27 && seq.finalByte == '~' && seq.paramCount == 3) {
    return keyForCodepoint(seq.param(2), merged(mods, modifiersFromParam(seq.param(1))));
  }
  for (const NumberKey& entry : kNumberKeys) {
    if (entry.number != number) continue;
    KeyModifiers all = merged(mods, merged(suffixModifiers(seq.finalByte), modifiersFromParam(seq.param(1))));
    all.shift = all.shift || entry.shifted;
    return keyForNamedKey(entry.key, all);
  }
  return std::nullopt;  // 200/201 paste markers and anything unknown
}

bool isNumberFinal(char finalByte) {
  return finalByte == '~' || finalByte == '$' || finalByte == '^' || finalByte == '@';
}

std::optional<KeyPair> interpretCsi(const Sequence& seq, KeyModifiers mods) {
  if (seq.privateMarker != 0 || seq.hasIntermediate || seq.tooManyParams || isRelease(seq)) return std::nullopt;
  if (seq.finalByte == 'u') {
    return keyForCodepoint(seq.param(0), merged(mods, modifiersFromParam(seq.param(1))));
  }
  if (isNumberFinal(seq.finalByte)) return csiNumberKey(seq, mods);
  if (!firstParamIsDefault(seq) || seq.paramCount > 2) return std::nullopt;
  const KeyModifiers all = merged(mods, modifiersFromParam(seq.param(1)));
  if (std::optional<KeyPair> key = lookUpLetter(kCursorLetters, seq.finalByte, all)) return key;
  if (seq.paramCount == 0) return lookUpLetter(kRxvtCsiArrows, seq.finalByte, all);
  return std::nullopt;
}

// SS3 [mods] letter: the modifier is the only or the second parameter
// (Konsole's ESC O2P, ESC O1;2P).
std::optional<KeyPair> interpretSs3(const Sequence& seq, KeyModifiers mods) {
  if (seq.privateMarker != 0 || seq.hasIntermediate || seq.paramCount > 2) return std::nullopt;
  const int modParam = seq.paramCount == 2 ? seq.param(1) : seq.param(0);
  const KeyModifiers all = merged(mods, modifiersFromParam(modParam));
  if (std::optional<KeyPair> key = lookUpLetter(kCursorLetters, seq.finalByte, all)) return key;
  if (std::optional<KeyPair> key = lookUpLetter(kRxvtSs3Arrows, seq.finalByte, all)) return key;
  if (std::optional<KeyPair> key = lookUpLetter(kKeypadLetters, seq.finalByte, all)) return key;
  return keypadCharacter(seq.finalByte);
}

// --- Decoding ------------------------------------------------------------

struct Input {
  std::string_view bytes;  // starts at the byte to decode; never empty
  bool atEnd = false;      // no more bytes will follow soon
  KeyModifiers mods;       // Alt from a preceding Esc
};

// ESC [ [ A..E: the Linux console's F1-F5.
size_t decodeLinuxFunctionKey(const Input& in, Keys& out) {
  if (in.bytes.size() < 4) return in.atEnd ? in.bytes.size() : kNeedMore;
  const char letter = in.bytes[3];
  if (letter >= 'A' && letter <= 'E') {
    const auto key = static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (letter - 'A'));
    emit(keyForNamedKey(key, in.mods), out);
  }
  return 4;
}

// ESC [ M b x y: an X10 mouse report, three raw bytes after the final.
size_t dropX10Mouse(const Input& in) {
  constexpr size_t kReportBytes = 6;
  if (in.bytes.size() < kReportBytes) return in.atEnd ? in.bytes.size() : kNeedMore;
  return kReportBytes;
}

// ESC [ or ESC O and what follows; `introducer` is '[' or 'O'.
size_t decodeSequence(const Input& in, char introducer, Keys& out) {
  if (in.bytes.size() == 2) {
    if (!in.atEnd) return kNeedMore;
    emit(keyForCharacter(static_cast<uint8_t>(introducer), merged(in.mods, kAlt)), out);
    return 2;
  }
  if (introducer == '[' && in.bytes[2] == '[') return decodeLinuxFunctionKey(in, out);
  if (introducer == '[' && in.bytes[2] == 'M') return dropX10Mouse(in);
  const Scanned scanned = scanSequence(in.bytes, 2);
  if (scanned.result == Scan::NeedMore) return in.atEnd ? in.bytes.size() : kNeedMore;
  if (scanned.result == Scan::Malformed) return scanned.endOffset;
  const Sequence seq = parseSequence(in.bytes.substr(2, scanned.endOffset - 2));
  emit(introducer == '[' ? interpretCsi(seq, in.mods) : interpretSs3(seq, in.mods), out);
  return scanned.endOffset;
}

size_t decodeEscape(const Input& in, Keys& out);

// ESC ESC: Alt with a following sequence, else two Escs.
size_t decodeDoubleEscape(const Input& in, Keys& out) {
  if (in.bytes.size() == 2 && !in.atEnd) return kNeedMore;
  const char third = in.bytes.size() > 2 ? in.bytes[2] : 0;
  if (third == '[' || third == 'O') {
    const size_t consumed = decodeEscape({in.bytes.substr(1), in.atEnd, merged(in.mods, kAlt)}, out);
    return consumed == kNeedMore ? kNeedMore : consumed + 1;
  }
  emit(keyForNamedKey(NamedKey::Esc, in.mods), out);
  return 1;
}

size_t decodeEscape(const Input& in, Keys& out) {
  if (in.bytes.size() == 1) {
    if (!in.atEnd) return kNeedMore;
    emit(keyForNamedKey(NamedKey::Esc, in.mods), out);
    return 1;
  }
  const auto next = static_cast<uint8_t>(in.bytes[1]);
  if (next == '[' || next == 'O') return decodeSequence(in, static_cast<char>(next), out);
  if (next == kEsc) return decodeDoubleEscape(in, out);
  if (next >= 0x80) {
    emit(keyForNamedKey(NamedKey::Esc, in.mods), out);
    return 1;
  }
  emit(keyForByte(next, merged(in.mods, kAlt)), out);
  return 2;
}

size_t decodeUtf8Character(const Input& in, Keys& out) {
  const Utf8Char decoded = decodeUtf8(in.bytes);
  if (decoded.status == Utf8Char::Status::Incomplete) return in.atEnd ? in.bytes.size() : kNeedMore;
  if (decoded.status == Utf8Char::Status::Invalid) return 1;
  if (std::optional<uint8_t> byte = cp437ForCodepoint(decoded.codepoint)) emit(keyForCharacter(*byte), out);
  return decoded.sizeBytes;
}

size_t decodeOne(const Input& in, Keys& out) {
  const auto first = static_cast<uint8_t>(in.bytes[0]);
  if (first == kEsc) return decodeEscape(in, out);
  if (first >= 0x80) return decodeUtf8Character(in, out);
  emit(keyForByte(first, {}), out);
  return 1;
}

// Decodes keys from the front of `pending` until it is empty or ends inside
// an unfinished key (never when `atEnd`).
void drain(std::string& pending, bool atEnd, Keys& out) {
  const std::string_view bytes = pending;
  size_t offset = 0;
  while (offset < bytes.size()) {
    const size_t consumed = decodeOne({bytes.substr(offset), atEnd, {}}, out);
    if (consumed == kNeedMore) break;
    offset += consumed;
  }
  pending.erase(0, offset);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyPair>& out) {
  pending_.append(bytes);
  drain(pending_, false, out);
}

void KeyDecoder::flushPending(std::vector<KeyPair>& out) { drain(pending_, true, out); }

std::vector<KeyPair> decodeKeys(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyPair> keys;
  decoder.feed(bytes, keys);
  decoder.flushPending(keys);
  return keys;
}

}  // namespace zel

// Key script parsing.
#include "runtime/platform/keyboard/keyscript.h"

#include <cctype>

#include "runtime/platform/keyboard/scancodes.h"
#include "runtime/platform/keyboard/textcodec.h"
#include "runtime/platform/machine/machine.h"

namespace zel {
namespace {

// One item or one error, and the offset after the text it came from.
struct Parsed {
  std::optional<ScriptItem> item;  // nullopt together with an empty error: a line break
  std::string error;
  size_t next = 0;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool startsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return text.size() == word.size() || std::isspace(static_cast<unsigned char>(text[word.size()]));
}

// "A:" or "b:" at the start of `text`: the drive, upper case, and the rest.
std::optional<char> takeDrive(std::string_view& text) {
  text = trimmed(text);
  if (text.size() < 2 || text[1] != ':') return std::nullopt;
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (drive != 'A' && drive != 'B') return std::nullopt;
  text = trimmed(text.substr(2));
  return drive;
}

struct MediaWord {
  std::string_view word;
  MediaAction::Kind kind;
};
constexpr MediaWord kMediaWords[] = {{"insert", MediaAction::Kind::Insert},
                                     {"eject", MediaAction::Kind::Eject},
                                     {"protect", MediaAction::Kind::ProtectOn}};

// The rest of a media action after its drive: a path, nothing, or on/off.
std::optional<MediaAction> finishMediaAction(MediaAction action, std::string_view rest) {
  const std::string lowered = [&] {
    std::string text(rest);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }();
  switch (action.kind) {
    case MediaAction::Kind::Insert:
      if (rest.empty()) return std::nullopt;
      action.path = std::string(rest);
      return action;
    case MediaAction::Kind::Eject:
      if (!rest.empty()) return std::nullopt;
      return action;
    default:
      if (lowered != "on" && lowered != "off") return std::nullopt;
      action.kind = lowered == "on" ? MediaAction::Kind::ProtectOn : MediaAction::Kind::ProtectOff;
      return action;
  }
}

// Whether `name` (the text between braces) is a media action, and which.
const MediaWord* mediaWordOf(std::string_view name) {
  for (const MediaWord& entry : kMediaWords) {
    if (startsWithWord(name, entry.word)) return &entry;
  }
  return nullptr;
}

Parsed parseBraced(std::string_view script, size_t open) {
  const size_t close = script.find('}', open + 1);
  const size_t lineEnd = script.find_first_of("\r\n{", open + 1);
  if (close == std::string_view::npos || lineEnd < close) {
    const std::string_view text = script.substr(open, std::min(lineEnd, script.size()) - open);
    return {std::nullopt, "unclosed brace " + std::string(text) + " at byte " + std::to_string(open), script.size()};
  }
  const std::string_view name = script.substr(open + 1, close - open - 1);
  // Made for an error only: a script of many keys names each of them.
  auto shown = [&] {
    std::string text(1, '{');  // built by appends: GCC 12 warns falsely on "{" + string
    return text.append(name).append("} at byte ").append(std::to_string(open));
  };
  if (const MediaWord* media = mediaWordOf(name)) {
    std::string_view rest = name.substr(media->word.size());
    const std::optional<char> drive = takeDrive(rest);
    if (!drive) return {std::nullopt, "media action needs drive A: or B: in " + shown(), close + 1};
    if (std::optional<MediaAction> action = finishMediaAction({media->kind, *drive, {}}, rest)) {
      if (!fitsHostPath(action->path))
        return {std::nullopt,
                "image path of " + std::to_string(action->path.size()) + " bytes (at most " +
                    std::to_string(kHostPathBytes - 1) + ") in {insert} at byte " + std::to_string(open),
                close + 1};
      return {*action, {}, close + 1};
    }
    return {std::nullopt, "malformed media action " + shown(), close + 1};
  }
  if (std::optional<KeyPair> key = keyForName(name)) return {*key, {}, close + 1};
  return {std::nullopt, "unknown key name " + shown(), close + 1};
}

Parsed parseCharacter(std::string_view script, size_t offset) {
  const Utf8Char decoded = decodeUtf8(script.substr(offset));
  if (decoded.status != Utf8Char::Status::Ok) {
    return {std::nullopt, "invalid UTF-8 at byte " + std::to_string(offset), offset + 1};
  }
  const std::optional<uint8_t> byte = cp437ForCodepoint(decoded.codepoint);
  if (!byte) {
    return {std::nullopt,
            "character " + std::string(script.substr(offset, decoded.sizeBytes)) + " at byte " +
                std::to_string(offset) + " is not in code page 437",
            offset + decoded.sizeBytes};
  }
  return {keyForCharacter(*byte), {}, offset + decoded.sizeBytes};
}

Parsed parseItem(std::string_view script, size_t offset) {
  const char c = script[offset];
  const char next = offset + 1 < script.size() ? script[offset + 1] : 0;
  if (c == '\n' || c == '\r') return {std::nullopt, {}, offset + 1};
  if (c == '{' && next == '{') return {keyForCharacter('{'), {}, offset + 2};
  if (c == '}' && next == '}') return {keyForCharacter('}'), {}, offset + 2};
  if (c == '{') return parseBraced(script, offset);
  if (c == '}') return {std::nullopt, "lone } at byte " + std::to_string(offset), offset + 1};
  return parseCharacter(script, offset);
}

}  // namespace

std::optional<std::string> validateKeyScript(std::string_view script) {
  for (size_t offset = 0; offset < script.size();) {
    Parsed parsed = parseItem(script, offset);
    if (!parsed.error.empty()) return std::move(parsed.error);
    offset = parsed.next;
  }
  return std::nullopt;
}

std::optional<ScriptItem> nextScriptItem(std::string_view script, uint32_t& offset) {
  while (offset < script.size()) {
    Parsed parsed = parseItem(script, offset);
    offset = static_cast<uint32_t>(parsed.next);
    if (parsed.item) return std::move(parsed.item);
  }
  return std::nullopt;
}

std::string scriptTextOf(KeyPair key) {
  if (key.character == '{' || key.character == '}') {
    if (keyForCharacter(key.character) == key) return std::string(2, char(key.character));
  } else if ((key.character >= 0x20 && key.character != 0x7F) && keyForCharacter(key.character) == key) {
    return utf8ForCp437(key.character);
  }
  std::optional<std::string> name = nameForKey(key);
  return name ? "{" + *name + "}" : std::string();
}

std::string scriptTextOf(const MediaAction& action) {
  std::string drive = std::string(1, action.drive) + ":";
  switch (action.kind) {
    case MediaAction::Kind::Insert: {
      const std::string& path = action.path;
      bool holdable = !path.empty() && path.find_first_of("{}\r\n") == std::string::npos &&
                      !std::isspace(static_cast<unsigned char>(path.front())) &&
                      !std::isspace(static_cast<unsigned char>(path.back()));
      return holdable ? "{insert " + drive + " " + path + "}" : std::string();
    }
    case MediaAction::Kind::Eject:
      return "{eject " + drive + "}";
    case MediaAction::Kind::ProtectOn:
      return "{protect " + drive + " on}";
    case MediaAction::Kind::ProtectOff:
      return "{protect " + drive + " off}";
  }
  return {};
}

}  // namespace zel

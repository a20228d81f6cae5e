#pragma once
// UTF-8 input and its mapping to code page 437, for typed and scripted text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/nodiscard.h"
#include "runtime/platform/internals.h"

namespace zel {

struct Utf8Char {
  enum class ZEL_NODISCARD Status : uint8_t { Ok, Incomplete, Invalid };
  Status status = Status::Invalid;
  char32_t codepoint = 0;  // valid when status is Ok
  size_t sizeBytes = 1;    // Ok: the character's length; Invalid: 1; Incomplete: all of `bytes`
};

// Decodes the character at the start of non-empty `bytes`. Incomplete when
// `bytes` ends inside a well-formed prefix; Invalid for a stray continuation
// byte, a bad lead byte, an overlong form or a surrogate.
Utf8Char decodeUtf8(std::string_view bytes);

// The code page 437 byte that shows `codepoint`, for 00h-7Fh (ASCII) and the
// graphic characters 80h-FFh; nullopt when the code page has no such glyph.
// The glyphs CP437 shows for the control codes 01h-1Fh are not mapped: a
// typed U+263A must not become Ctrl-A.
std::optional<uint8_t> cp437ForCodepoint(char32_t codepoint);

// The UTF-8 text of the character code page 437 shows for `byte` (00h-7Fh
// as ASCII, 80h-FFh as their graphic characters): the text that
// cp437ForCodepoint reads back as `byte`.
std::string utf8ForCp437(uint8_t byte);

}  // namespace zel

#pragma once
// DOS error code to a one-line message in words.
#include <cstdint>
#include <string_view>

#include "runtime/layer.h"

namespace zel {

class Console;

// How a program's error lines begin: with the asterisk (bkhdisk, lpany,
// qdir, lptext) or with one blank before it (bkdir, filecm, bklarge,
// txtconv, recedit, rslarge).
enum class DosErrorStyle : uint8_t { Flush, LeadingBlank };

// The message for `code` (only the byte counts), without the leading blank
// of the LeadingBlank style; ends in CR LF LF. Codes not in the table give
// the unknown-error message.
std::string_view dosErrorMessage(uint8_t code);

// "\r\n\n", the indent, then the message for `code` in the program's style.
// `code` is the low byte of the DOS error code.
void showDosError(Console& console, DosErrorStyle style, uint8_t code);

}  // namespace zel

#pragma once
// DOS error code to a one-line message in words.
#include <cstdint>
#include <string_view>

#include "base/doserror.h"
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

// "\r\n\n", the indent, then the message for `error` in the program's style.
void showDosError(Console& console, DosErrorStyle style, DosError error);

}  // namespace zel

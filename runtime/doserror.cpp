#include "runtime/doserror.h"

#include "runtime/console.h"

namespace zel {
namespace {

struct DosErrorEntry {
  uint8_t code;
  const char* message;
};

// Walked in order; the entry with code FFh ends the table and holds the
// message for every code not listed.
constexpr DosErrorEntry kMessages[] = {
    {0x01, "* invalid function number * \r\n\n"},
    {0x02, "* file not found * \r\n\n"},
    {0x03, "* path not found * \r\n\n"},
    {0x04, "* too many open files * \r\n\n"},
    {0x05, "* access denied  * \r\n\n"},
    {0x06, "* invalid handle * \r\n\n"},
    {0x08, "* insufficient memory * \r\n\n"},
    {0x0B, "* format invalid * \r\n\n"},
    {0x0D, "* data invalid * \r\n\n"},
    {0x0F, "* disk drive invalid * \r\n\n"},
    {0x10, "* attempt to remove current directory * \r\n\n"},
    {0x12, "* no more files * \r\n\n"},
    {0x13, "* disk write protected * \r\n\n"},
    {0x15, "* drive not ready * \r\n\n"},
    {0x1C, "* printer out of paper * \r\n\n"},
    {0x1D, "* write failure * \r\n\n"},
    {0x1E, "* read failure * \r\n\n"},
    {0x22, "* invalid disk change * \r\n\n"},
    {0x50, "* file already exists * \r\n\n"},
    {0x52, "* cannot create subdirectory * \r\n\n"},
    {0xDF, "* file too large for dos * \r\n\n"},
    {0xFF, "* unknown error code * \r\n\n"},
};

}  // namespace

std::string_view dosErrorMessage(uint8_t code) {
  const DosErrorEntry* entry = kMessages;
  while (entry->code != 0xFF && entry->code != code) ++entry;
  return entry->message;
}

void showDosError(Console& console, DosErrorStyle style, DosError error) {
  console.writeText("\r\n\n");
  console.indentCursor();
  if (style == DosErrorStyle::LeadingBlank) console.writeText(" ");
  console.writeText(dosErrorMessage(static_cast<uint8_t>(error)).data());
}

}  // namespace zel

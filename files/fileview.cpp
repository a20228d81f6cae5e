#include "files/fileview.h"

namespace zel {

DriveReply chooseDriveAToF(Services& pc, Console& console, const char* prompt) {
  console.indentCursor();
  console.writeText(prompt);
  uint8_t reply = console.readReply();
  if (reply == kEsc) return DriveReply::Stop;
  if (reply < 'a' || reply > 'f') return DriveReply::Again;
  pc.dos().selectDrive(static_cast<uint8_t>(reply - 'a'));
  return DriveReply::Selected;
}

uint8_t screenCharacter(uint8_t byte) {
  bool blank = byte == 0x00 || (byte >= 0x07 && byte <= 0x0D) || byte == kEsc;
  return blank ? ' ' : byte;
}

}  // namespace zel

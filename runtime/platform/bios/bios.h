#pragma once
// The PC BIOS services the programs call, on the machine record: text video
// (INT 10h), the equipment list (INT 11h), the colour adapter's mode-control
// register (port 3D8h), the diskette format services (INT 13h), the
// keyboard (INT 16h) and the printer status (INT 17h).
#include <cstdint>
#include <span>
#include <string_view>

#include "base/diskettestatus.h"
#include "base/keypair.h"
#include "base/pctypes.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/machine/machine.h"

namespace zel {

class Pc;

class Bios {
 public:
  explicit Bios(Pc& pc);

  // INT 10h 00h: sets the mode; clears the screen (unless bit 7 of `mode`
  // is set), homes the cursor and resets its shape, blinking and border.
  void setVideoMode(uint8_t mode);
  // INT 10h 01h: cursor start and end scan lines; start bit 5 hides it.
  void setCursorShape(uint8_t startLine, uint8_t endLine);
  // INT 10h 02h. Only page 0 exists.
  void setCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  // INT 10h 03h.
  CursorInfo readCursor(uint8_t page) const;
  // INT 10h 08h: character and attribute at the cursor.
  CharAttr readCharAttr(uint8_t page) const;
  // INT 10h 09h: `count` cells from the cursor on, cursor not moved; cells
  // past the end of the screen are not written.
  void writeCharAttr(uint8_t character, uint8_t attribute, uint8_t page, uint16_t count);
  // INT 10h 0Bh with BH = 0: border colour.
  void setBackgroundColour(uint8_t colour);
  // INT 10h 0Eh: teletype output, as DOS's console uses it; the span form
  // is INT 10h 0Eh for each character in turn.
  void writeTeletype(uint8_t character);
  void writeTeletype(std::span<const uint8_t> characters);
  // INT 10h 0Fh.
  uint8_t videoMode() const;
  // INT 10h 10h, AL 08h and AL 01h: the overscan (border) register.
  uint8_t readOverscan() const;
  void setOverscan(uint8_t colour);
  // INT 10h 13h, write mode 1: `text` in one attribute at (row, column),
  // cursor left after it. Bell, backspace, line feed and carriage return act.
  void writeString(uint8_t mode, uint8_t page, uint8_t attribute, uint8_t row, uint8_t column, std::string_view text);
  // INT 11h.
  uint16_t equipmentList() const;
  // OUT to an I/O port; only the mode-control register 3D8h is there.
  void writePort(uint16_t port, uint8_t value);
  // INT 16h 00h: waits for a key.
  KeyPair readKey();
  // INT 17h 02h: the status of printer DX = `printer` (0 = LPT1); 90h is
  // ready (printer.h).
  uint8_t printerStatus(uint8_t printer) const;

  // INT 13h 05h: formats track CH = `cylinder`, DH = `head` of diskette
  // drive DL = `drive` (0 = A, 1 = B) from the AL = `sectorCount` address
  // fields of 4 bytes each (C, H, R, N) at ES:BX = `addressFields` (fewer
  // bytes than that: BadCommand); the new
  // sectors hold the parameter table's fill byte (offset 8). Ok is carry
  // clear; any other value is AH with carry set: NotReady for an empty
  // drive, WriteProtected, BadCommand for a drive that does not exist or a
  // track its density cannot hold, SeekFailed beyond the last cylinder,
  // CrcError for a damaged track.
  DisketteStatus formatTrack(uint8_t sectorCount, uint8_t cylinder, uint8_t head, uint8_t drive,
                             std::span<const uint8_t> addressFields);
  // INT 13h 17h: the media type of the next formats, AL = `mediaType`:
  // 1 or 2 a 360 KB diskette (either drive type), 3 a 1.2 MB diskette (a
  // 1.2 MB drive only). BadCommand for another value or drive, NotReady for
  // an empty drive.
  DisketteStatus setMediaType(uint8_t mediaType, uint8_t drive);

 private:
  MachineState& machine();
  const MachineState& machine() const;
  uint8_t* cell(int row, int column);
  void advanceCursor();
  void lineFeed();
  void scrollUp(uint8_t attribute);
  void ringBell();
  bool ttyControl(uint8_t character);

  Pc& pc_;
};

}  // namespace zel

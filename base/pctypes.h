#pragma once
// The values the PC's BIOS and DOS services take and give, as the
// registers of the real services hold them.
#include <cstddef>
#include <cstdint>

namespace zel {

// INT 10h 03h: the cursor of a page.
struct CursorInfo {
  uint8_t row = 0;
  uint8_t column = 0;
  uint8_t startLine = 0;
  uint8_t endLine = 0;
};

// INT 10h 08h: the cell under the cursor.
struct CharAttr {
  uint8_t character = 0;
  uint8_t attribute = 0;
};

// The colour adapter's mode-control register (bit 5: blink).
inline constexpr uint16_t kModeControlPort = 0x3D8;

// INT 35h for vector 1Eh: the diskette parameter table.
inline constexpr size_t kDiskParameterBytes = 11;

// INT 21h 47h: a drive's current directory with its NUL.
inline constexpr size_t kCurrentDirectoryBytes = 64;

// INT 21h 60h: a canonical name ("X:\DIR\NAME.EXT") with its NUL.
inline constexpr int kTrueNameBytes = 128;

// INT 21h 44h AL 0: bit 7 of the device information word, set when the
// handle is a device rather than a file.
inline constexpr uint16_t kDeviceHandle = 0x0080;

// INT 21h 3Dh, AL bits 0-2: the access a handle gets. Any other AL (bits 3
// and up carry a sharing mode DOS 3.3 keeps) is a static_cast away; an
// access above 2 is refused with InvalidAccess.
enum class OpenMode : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// INT 21h 42h, AL: where the offset counts from; another value is refused
// with InvalidFunction.
enum class SeekMethod : uint8_t { FromStart = 0, FromPosition = 1, FromEnd = 2 };

// INT 21h 57h, AL: get or set the date and time of an open file; another
// value is refused with InvalidFunction.
enum class DateTimeFunction : uint8_t { Get = 0, Set = 1 };

// INT 21h 2Ah and 2Ch.
struct DosDate {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t dayOfWeek = 0;
};

struct DosTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

// INT 21h 36h: AX sectors per cluster, BX free clusters, CX bytes per
// sector, DX total clusters.
struct DiskFree {
  uint16_t sectorsPerCluster = 0;
  uint16_t freeClusters = 0;
  uint16_t bytesPerSector = 0;
  uint16_t totalClusters = 0;
};

// INT 25h and 26h: carry, and on failure AL the device error (00h
// write-protected, 01h no such drive, 02h not ready, 04h CRC, 08h sector
// not found, 0Ch general failure) and AH its BIOS code (03h, 01h, 80h,
// 10h, 04h, 02h).
struct [[nodiscard]] AbsoluteDiskResult {
  bool failed = false;
  uint8_t al = 0;
  uint8_t ah = 0;
  // Drops the result on purpose; the caller says why.
  void ignore() const {}
};

}  // namespace zel

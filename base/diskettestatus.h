#pragma once
#include <cstdint>

#include "base/nodiscard.h"

namespace zel {

// The BIOS diskette status (INT 13h, AH after a call).
enum class ZEL_NODISCARD DisketteStatus : uint8_t {
  Ok = 0x00,
  BadCommand = 0x01,  // a parameter the drive cannot do
  WriteProtected = 0x03,
  SectorNotFound = 0x04,
  CrcError = 0x10,    // damaged medium
  SeekFailed = 0x40,  // no such cylinder
  NotReady = 0x80,    // time-out: no diskette in the drive
};

// Drops a status on purpose; the caller says why.
inline void ignore(DisketteStatus) {}

}  // namespace zel

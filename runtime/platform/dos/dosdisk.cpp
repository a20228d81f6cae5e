// Absolute disk sectors (INT 25h, 26h).
#include <array>

#include "runtime/platform/dos/dos.h"
#include "runtime/platform/volume/fat/blockdevice.h"

namespace zel {
namespace {

// A failed transfer as INT 25h/26h reports it: AL the critical-error code
// (the DosError value less 13h for device errors), AH the BIOS status.
struct AbsoluteFailure {
  DosError error = DosError::GeneralFailure;
  uint8_t al = 0x0C;
  uint8_t ah = 0x02;
};

constexpr std::array<AbsoluteFailure, 10> kAbsoluteFailures = {{
    {DosError::WriteProtected, 0x00, 0x03},  // write-protected diskette
    {DosError::InvalidDrive, 0x01, 0x01},    // no such drive: unknown unit
    {DosError::UnknownUnit, 0x01, 0x01},
    {DosError::DriveNotReady, 0x02, 0x80},   // time-out: no diskette
    {DosError::CrcError, 0x04, 0x10},        // bad CRC
    {DosError::SeekError, 0x06, 0x40},       // seek failed
    {DosError::UnknownMedia, 0x07, 0x0C},    // media type not found
    {DosError::SectorNotFound, 0x08, 0x04},  // sector not found
    {DosError::WriteFault, 0x0A, 0x02},
    {DosError::ReadFault, 0x0B, 0x02},
}};

Dos::AbsoluteResult absoluteResultOf(DosStatus status) {
  if (status.ok()) return {};
  AbsoluteFailure failure;
  for (const AbsoluteFailure& known : kAbsoluteFailures)
    if (known.error == status.error) failure = known;
  return {true, failure.al, failure.ah};
}

}  // namespace

Dos::AbsoluteResult Dos::absoluteRead(uint8_t drive, uint16_t count, uint16_t firstSector, uint8_t* buffer) {
  if (count == 0) return {};
  std::span<uint8_t> bytes(buffer, size_t{count} * kSectorBytes);
  return absoluteResultOf(drives_.readSectors(drive, firstSector, bytes));
}

Dos::AbsoluteResult Dos::absoluteWrite(uint8_t drive, uint16_t count, uint16_t firstSector, const uint8_t* buffer) {
  if (count == 0) return {};
  std::span<const uint8_t> bytes(buffer, size_t{count} * kSectorBytes);
  return absoluteResultOf(drives_.writeSectors(drive, firstSector, bytes));
}

}  // namespace zel

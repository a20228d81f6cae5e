// Absolute disk sectors (INT 25h, 26h).
#include <array>

#include "runtime/platform/dos/dos.h"
#include "runtime/platform/volume/fat/blockdevice.h"

namespace zel {
namespace {

// What INT 25h/26h report for a buffer too short for the sectors asked.
constexpr AbsoluteDiskResult kBufferTooShort{true, 0x0C, 0x02};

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

Dos::AbsoluteResult Dos::absoluteRead(uint8_t drive, uint16_t count, uint16_t firstSector, std::span<uint8_t> buffer) {
  if (count == 0) return {};
  if (buffer.size() < size_t{count} * kSectorBytes) return kBufferTooShort;
  return absoluteResultOf(drives_.readSectors(drive, firstSector, buffer.first(size_t{count} * kSectorBytes)));
}

Dos::AbsoluteResult Dos::absoluteWrite(uint8_t drive, uint16_t count, uint16_t firstSector,
                                       std::span<const uint8_t> data) {
  if (count == 0) return {};
  if (data.size() < size_t{count} * kSectorBytes) return kBufferTooShort;
  return absoluteResultOf(drives_.writeSectors(drive, firstSector, data.first(size_t{count} * kSectorBytes)));
}

}  // namespace zel

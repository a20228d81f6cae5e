#pragma once
// DOS error codes, as INT 21h returns them in AX with carry set.
#include <cstdint>

namespace zel {

enum class DosError : uint8_t {
  None = 0x00,
  InvalidFunction = 0x01,
  FileNotFound = 0x02,
  PathNotFound = 0x03,
  TooManyOpenFiles = 0x04,
  AccessDenied = 0x05,
  InvalidHandle = 0x06,
  MemoryBlocksDestroyed = 0x07,
  InsufficientMemory = 0x08,
  InvalidMemoryBlock = 0x09,
  InvalidFormat = 0x0B,
  InvalidAccess = 0x0C,
  InvalidData = 0x0D,
  InvalidDrive = 0x0F,
  RemoveCurrentDirectory = 0x10,
  NotSameDevice = 0x11,
  NoMoreFiles = 0x12,
  WriteProtected = 0x13,
  UnknownUnit = 0x14,
  DriveNotReady = 0x15,
  UnknownCommand = 0x16,
  CrcError = 0x17,
  SeekError = 0x19,
  UnknownMedia = 0x1A,
  SectorNotFound = 0x1B,
  OutOfPaper = 0x1C,
  WriteFault = 0x1D,
  ReadFault = 0x1E,
  GeneralFailure = 0x1F,
  InvalidDiskChange = 0x22,  // the diskette was changed while the volume was in use
  FileExists = 0x50,
  CannotMake = 0x52,
};

// A service's outcome: a value, or the DOS error that stopped it.
template <typename T>
struct DosResult {
  DosError error = DosError::None;
  T value{};
  bool ok() const { return error == DosError::None; }
};

template <>
struct DosResult<void> {
  DosError error = DosError::None;
  bool ok() const { return error == DosError::None; }
};

using DosStatus = DosResult<void>;

template <typename T>
DosResult<T> dosFailure(DosError error) {
  return DosResult<T>{error, T{}};
}

}  // namespace zel

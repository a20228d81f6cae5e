#pragma once
// DOS error codes, as INT 21h returns them in AX with carry set.
#include <cstdint>
#include <type_traits>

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
  // A host file past the 4 GB - 1 bytes a DOS size can hold, refused at its
  // open; the code later DOS-family systems give for a file over their size
  // limit (ERROR_FILE_TOO_LARGE).
  FileTooLarge = 0xDF,
};

struct DosFailure;

// A service's outcome: a value, or the DOS error that stopped it. It must be
// looked at: a result dropped unseen does not build. Where a program's own
// rules do not look at an outcome, ignore() says so.
template <typename T>
struct [[nodiscard]] DosResult {
  DosError error = DosError::None;
  T value{};
  bool ok() const { return error == DosError::None; }
  // The failure, as a result of any type.
  DosFailure failure() const;
  // Drops the result on purpose.
  void ignore() const {}
};

template <>
struct [[nodiscard]] DosResult<void> {
  DosError error = DosError::None;
  bool ok() const { return error == DosError::None; }
  DosFailure failure() const;
  void ignore() const {}
};

using DosStatus = DosResult<void>;

// A failure, which becomes the failed result of whatever type is asked
// for: `return DosFailure{DosError::FileNotFound};`.
struct DosFailure {
  DosError error = DosError::GeneralFailure;
  template <typename T>
  operator DosResult<T>() const {
    if constexpr (std::is_void_v<T>)
      return DosResult<T>{error};
    else
      return DosResult<T>{error, T{}};
  }
};

template <typename T>
DosFailure DosResult<T>::failure() const {
  return DosFailure{error};
}
inline DosFailure DosResult<void>::failure() const { return DosFailure{error}; }

}  // namespace zel

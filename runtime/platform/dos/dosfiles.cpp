// DOS handle services.
#include "runtime/platform/dos/dos.h"
#include "runtime/platform/pc.h"

namespace zel {

DosResult<ResolvedPath> Dos::resolve(const char* name, bool wildcards) const {
  const MachineState& machine = pc_.machine();
  auto currentDirectory = [&machine](uint8_t drive) -> std::string_view {
    return drive < kDriveCount ? machine.drives[drive].currentDirectory : "";
  };
  return resolveDosPath(name, machine.currentDrive, currentDirectory, wildcards);
}

Dos::OpenFile* Dos::openFileOf(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount || !handles_[handle].file) return nullptr;
  return &handles_[handle];
}

DosResult<uint16_t> Dos::openFile(const char* name, uint8_t mode) {
  uint8_t access = mode & 0x07;
  if (access > 2) return dosFailure<uint16_t>(DosError::InvalidAccess);
  auto resolved = resolve(name);
  if (!resolved.ok()) return dosFailure<uint16_t>(resolved.error);
  if (resolved.value.path.empty() || isDeviceName(resolved.value.path.back()))
    return dosFailure<uint16_t>(DosError::AccessDenied);
  uint16_t handle = kFirstFileHandle;
  while (handle < kHandleCount && handles_[handle].file) ++handle;
  if (handle == kHandleCount) return dosFailure<uint16_t>(DosError::TooManyOpenFiles);
  auto volume = drives_.volume(resolved.value.drive);
  if (!volume.ok()) return dosFailure<uint16_t>(volume.error);
  auto opened = volume.value->open(resolved.value.path, static_cast<OpenAccess>(access));
  if (!opened.ok()) return dosFailure<uint16_t>(opened.error);
  handles_[handle] = {std::move(opened.value), static_cast<OpenAccess>(access)};
  return {DosError::None, handle};
}

DosStatus Dos::closeFile(uint16_t handle) {
  OpenFile* open = openFileOf(handle);
  if (!open) return {DosError::InvalidHandle};
  DosStatus status = open->file->close();
  open->file.reset();
  return status;
}

DosResult<uint16_t> Dos::readFile(uint16_t handle, std::span<uint8_t> buffer) {
  OpenFile* open = openFileOf(handle);
  if (!open) return dosFailure<uint16_t>(DosError::InvalidHandle);
  if (open->access == OpenAccess::Write) return dosFailure<uint16_t>(DosError::AccessDenied);
  if (buffer.size() > 0xFFFF) buffer = buffer.first(0xFFFF);
  auto read = open->file->read(buffer);
  if (!read.ok()) return dosFailure<uint16_t>(read.error);
  return {DosError::None, static_cast<uint16_t>(read.value)};
}

}  // namespace zel

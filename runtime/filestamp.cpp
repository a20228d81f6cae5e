#include "runtime/filestamp.h"

namespace zel {

FileStamp readFileStamp(DosServices& dos, uint16_t handle) {
  FileStamp stamp;
  stamp.known = dos.fileDateTime(handle, DateTimeFunction::Get, stamp.time, stamp.date).ok();
  if (!stamp.known) stamp = FileStamp{};
  return stamp;
}

DosStatus stampClosedFile(DosServices& dos, const char* name, const FileStamp& stamp) {
  if (!stamp.known) return {};
  DosResult<uint16_t> reopened = dos.openFile(name, OpenMode::Read);
  if (!reopened.ok()) return reopened.failure();
  uint16_t time = stamp.time, date = stamp.date;
  DosStatus stamped = dos.fileDateTime(reopened.value, DateTimeFunction::Set, time, date);
  DosStatus closed = dos.closeFile(reopened.value);
  return stamped.ok() ? closed : stamped;
}

}  // namespace zel

#include "runtime/platform/dos/dos.h"

#include "runtime/platform/dos/dossearch.h"
#include "runtime/platform/machine/clock.h"
#include "runtime/platform/pc.h"

namespace zel {

Dos::Dos(Pc& pc) : pc_(pc), drives_(pc.machine(), pc.diskettes()), transferArea_(defaultTransferArea_) {}

// The print job is the printer's to end: at a program's end (endProgram)
// it may show a failure, which a Dos that goes away on an error must not.
Dos::~Dos() { releaseAll(); }

uint8_t Dos::currentDrive() const { return pc_.machine().currentDrive; }

uint8_t Dos::selectDrive(uint8_t drive) {
  if (drives_.exists(drive)) pc_.machine().currentDrive = drive;
  return kDriveCount;
}

DosResult<uint8_t> Dos::driveOfNumber(uint8_t number) const {
  uint8_t drive = number == 0 ? currentDrive() : static_cast<uint8_t>(number - 1);
  if (!drives_.exists(drive)) return DosFailure{DosError::InvalidDrive};
  return {DosError::None, drive};
}

DosResult<std::shared_ptr<Volume>> Dos::volumeOf(uint8_t drive) {
  auto volume = drives_.volume(drive);
  if (!volume.ok()) volume.error = asReadError(volume.error);
  return volume;
}

DosDate Dos::getDate() const {
  DosDateTime now = dosNow(pc_.machine());
  return {now.year, now.month, now.day, now.dayOfWeek};
}

DosTime Dos::getTime() const {
  DosDateTime now = dosNow(pc_.machine());
  afterClockRead(pc_.machine(), lastClockReadNs_);
  return {now.hour, now.minute, now.second, now.hundredths};
}

// DOS 3.3 writes its buffers and marks them free, so the next access reads
// the disk again: a diskette written behind DOS's back is seen as it is.
void Dos::diskReset() {
  drives_.flushAll().ignore();  // 0Dh returns nothing: a write that fails shows at the next access
  drives_.invalidateAll();
}

void Dos::setTransferArea(std::span<uint8_t> area) {
  transferArea_ = area.empty() ? std::span<uint8_t>(defaultTransferArea_) : area;
}

void Dos::setVerify(bool on) { pc_.machine().verify = on ? 1 : 0; }

bool Dos::verify() const { return pc_.machine().verify != 0; }

std::span<uint8_t, kDiskParameterBytes> Dos::diskParameterTable() {
  return std::span<uint8_t, kDiskParameterBytes>(pc_.machine().diskBaseTable, kDiskParameterBytes);
}

DosResult<DiskFree> Dos::diskFree(uint8_t drive) {
  auto number = driveOfNumber(drive);
  if (!number.ok()) return DosFailure{number.error};
  auto volume = volumeOf(number.value);
  if (!volume.ok()) return DosFailure{volume.error};
  auto free = volume.value->diskFree();
  if (!free.ok()) free.error = asReadError(free.error);
  return free;
}

// The program has ended: a close or flush that fails now has nobody left to
// hear of it, as on DOS, whose 4Ch reports nothing either.
void Dos::endProgram() {
  releaseAll();
  pc_.printer().endJob();
}

void Dos::releaseAll() {
  for (OpenFile& open : handles_) {
    if (open.file) open.file->close().ignore();  // the program that could hear of it has ended
    open = OpenFile{};
  }
  searches_.clear();
  while (!blocks_.empty()) freeMemory(blocks_.back().segment).ignore();  // a block of the list always frees
  transferArea_ = defaultTransferArea_;
  drives_.flushAll().ignore();  // as the closes: nobody is left to hear of it
}

}  // namespace zel

#include "runtime/platform/dos/dos.h"

#include "runtime/platform/clock.h"
#include "runtime/platform/pc.h"

namespace zel {

Dos::Dos(Pc& pc) : pc_(pc), drives_(pc.machine()) {}

Dos::~Dos() { endProgram(); }

uint8_t Dos::currentDrive() const { return pc_.machine().currentDrive; }

uint8_t Dos::selectDrive(uint8_t drive) {
  if (drives_.exists(drive)) pc_.machine().currentDrive = drive;
  return kDriveCount;
}

DosDate Dos::getDate() const {
  DosDateTime now = dosNow(pc_.machine());
  return {now.year, now.month, now.day, now.dayOfWeek};
}

DosTime Dos::getTime() const {
  DosDateTime now = dosNow(pc_.machine());
  return {now.hour, now.minute, now.second, now.hundredths};
}

void Dos::endProgram() {
  for (OpenFile& open : handles_) {
    if (open.file) open.file->close();
    open.file.reset();
  }
  drives_.flushAll();
}

}  // namespace zel

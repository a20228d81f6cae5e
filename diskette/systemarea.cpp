// The fresh system area: its sector images and how they are written.
#include "diskette/systemarea.h"

#include "base/disklayout.h"
#include "base/freshdiskette.h"
#include "base/littleendian.h"
#include "diskette/formatservices.h"
#include "runtime/services.h"

namespace zel {
namespace {

constexpr FreshFormat kFormats[] = {kFresh360, kFresh1200};  // DD, HD

}  // namespace

SystemAreaImage systemAreaImage(DisketteType type) {
  const FreshFormat& format = kFormats[static_cast<int>(type)];
  SystemAreaImage image;
  image.bootSector = freshBootSector(format);
  image.firstFatSector = freshFirstFatSector(format);
  image.firstRootSector = freshFirstRootSector(kFormattedLabel, 0, 0);
  return image;
}

void FormatServices::stampLabelEntry(DisketteType type) {
  DosTime time = pc_.dos().getTime();
  DosDate date = pc_.dos().getDate();
  uint8_t* entry = images_[index(type)].firstRootSector.data();
  store16(entry + dirent::kTime, dosDirectoryTime(time.hour, time.minute, time.second));
  store16(entry + dirent::kDate, dosDirectoryDate(date.year, date.month, date.day));
}

void FormatServices::writeSectors(uint16_t count, uint16_t first, std::span<const uint8_t> data) {
  pc_.dos().diskReset();
  if (pc_.dos().absoluteWrite(state_.drive, count, first, data).failed) state_.errorFlag = 1;
  pc_.dos().diskReset();
}

void FormatServices::writeSystemArea(DisketteType type) {
  if (type == DisketteType::DD)
    writeSystemAreaDd();
  else
    writeSystemAreaHd();
}

void FormatServices::writeSystemAreaDd() {
  const SystemAreaImage& image = images_[index(DisketteType::DD)];
  state_.errorFlag = 0;
  writeSectors(1, 0, image.bootSector);
  writeSectors(1, 1, image.firstFatSector);
  writeSectors(1, 2, image.zeroBlock);
  writeSectors(1, 3, image.firstFatSector);
  writeSectors(1, 4, image.zeroBlock);
  stampLabelEntry(DisketteType::DD);
  writeSectors(1, 5, image.firstRootSector);
  writeSectors(6, 6, image.zeroBlock);
}

void FormatServices::writeSystemAreaHd() {
  const SystemAreaImage& image = images_[index(DisketteType::HD)];
  setFormatMedia(DisketteType::HD);
  state_.errorFlag = 0;
  writeSectors(1, 0, image.bootSector);
  writeSectors(1, 1, image.firstFatSector);
  writeSectors(6, 2, image.zeroBlock);
  writeSectors(1, 8, image.firstFatSector);
  writeSectors(6, 9, image.zeroBlock);
  stampLabelEntry(DisketteType::HD);
  writeSectors(1, 15, image.firstRootSector);
  writeSectors(7, 16, image.zeroBlock);
  writeSectors(6, 23, image.zeroBlock);
}

}  // namespace zel

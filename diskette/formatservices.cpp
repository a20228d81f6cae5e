// Formatting through the BIOS: the address-field lists, the media type and
// the parameter table patch, one cylinder, cylinder 0.
#include "diskette/formatservices.h"

#include "runtime/services.h"

namespace zel {
namespace {

FormatList makeList(DisketteType type, uint8_t head) {
  FormatList list;
  list.count = geometryOf(type).sectorsPerTrack;
  for (uint8_t entry = 0; entry < list.count; ++entry)
    list.fields[entry] = AddressField{0, head, static_cast<uint8_t>(entry + 1), geometryOf(type).sizeCode};
  return list;
}

}  // namespace

FormatServices::FormatServices(Services& pc)
    : pc_(pc),
      lists_{{{makeList(DisketteType::DD, 0), makeList(DisketteType::DD, 1)},
              {makeList(DisketteType::HD, 0), makeList(DisketteType::HD, 1)}}},
      images_{systemAreaImage(DisketteType::DD), systemAreaImage(DisketteType::HD)} {}

void FormatServices::ensureVerifyOn() {
  if (!pc_.dos().verify()) pc_.dos().setVerify(true);
}

void FormatServices::setFormatMedia(DisketteType type) {
  ignore(pc_.bios().setMediaType(geometryOf(type).mediaType, state_.drive));  // a refusal changes nothing
  pc_.dos().diskParameterTable()[kSectorsPerTrackOffset] = geometryOf(type).sectorsPerTrack;
}

void FormatServices::setListCylinder(DisketteType type, uint8_t cylinder) {
  for (FormatList& list : lists_[index(type)])
    for (uint8_t entry = 0; entry < list.count; ++entry) list.fields[entry].cylinder = cylinder;
}

bool FormatServices::formatTrack(DisketteType type, uint8_t cylinder, uint8_t head) {
  const FormatList& list = lists_[index(type)][head];
  DisketteStatus status = pc_.bios().formatTrack(list.count, cylinder, head, state_.drive, list.bytes());
  pc_.tick();
  return status == DisketteStatus::Ok;
}

void FormatServices::formatCylinder(DisketteType type) {
  if (type == DisketteType::DD)
    formatCylinderDd();
  else
    formatCylinderHd();
}

void FormatServices::formatCylinderDd() {
  state_.errorFlag = 0;
  setListCylinder(DisketteType::DD, state_.cylinder);
  if (!formatTrack(DisketteType::DD, state_.cylinder, 0)) {
    state_.errorFlag = 1;
    return;  // head 1 is not formatted
  }
  if (!formatTrack(DisketteType::DD, state_.cylinder, 1)) state_.errorFlag = 1;
}

void FormatServices::formatCylinderHd() {
  setFormatMedia(DisketteType::HD);
  state_.errorFlag = 0;
  setListCylinder(DisketteType::HD, state_.cylinder);
  if (!formatTrack(DisketteType::HD, state_.cylinder, 0)) state_.errorFlag = 1;
  setFormatMedia(DisketteType::HD);
  if (!formatTrack(DisketteType::HD, state_.cylinder, 1)) state_.errorFlag = 1;
}

void FormatServices::prepareTrackZero(DisketteType type) {
  if (type == DisketteType::DD)
    prepareTrackZeroDd();
  else
    prepareTrackZeroHd();
}

void FormatServices::prepareTrackZeroDd() {
  setFormatMedia(DisketteType::DD);
  state_.errorFlag = 0;
  setListCylinder(DisketteType::DD, 0);
  if (!formatTrack(DisketteType::DD, 0, 0)) {
    state_.errorFlag = 1;
    return;
  }
  setFormatMedia(DisketteType::DD);
  if (!formatTrack(DisketteType::DD, 0, 1)) {
    state_.errorFlag = 1;
    return;
  }
  writeBootSector(DisketteType::DD);
}

void FormatServices::prepareTrackZeroHd() {
  setFormatMedia(DisketteType::HD);
  setListCylinder(DisketteType::HD, 0);
  formatTrack(DisketteType::HD, 0, 0);  // outcomes not examined
  setFormatMedia(DisketteType::HD);
  formatTrack(DisketteType::HD, 0, 1);
  writeBootSector(DisketteType::HD);
}

void FormatServices::writeBootSector(DisketteType type) {
  // The outcome of this write is not examined: errorFlag keeps its value.
  pc_.dos().diskReset();
  pc_.dos().absoluteWrite(state_.drive, 1, 0, images_[index(type)].bootSector).ignore();
  pc_.dos().diskReset();
}

}  // namespace zel

#include "diskinfo/volumename.h"

#include <algorithm>

#include "runtime/services.h"

namespace zel {
namespace {

constexpr uint16_t kVolumeLabelAttribute = 0x08;
constexpr int kMaxNameCharacters = 12;

void setNoName(VolumeName& name) { std::copy(kNoVolumeName.begin(), kNoVolumeName.end(), name.begin()); }

bool isVolumeLabel(const FindArea& area) { return (area.bytes[FindArea::kAttribute] & 0x0F) == kVolumeLabelAttribute; }

}  // namespace

void copyVolumeName(const FindArea& findArea, VolumeName& name) {
  name.fill(' ');
  size_t position = 0;
  for (int index = 0; index < kMaxNameCharacters; ++index) {
    char character = static_cast<char>(findArea.bytes[FindArea::kName + index]);
    if (character == '\0') break;
    if (character != '.' && position < name.size()) name[position++] = character;
  }
}

void lookupVolumeName(DosServices& dos, FindArea& findArea, VolumeName& name) {
  dos.setTransferArea(findArea.bytes);
  bool found = dos.findFirst("*.*", kVolumeLabelAttribute).ok();
  while (found && !isVolumeLabel(findArea)) {
    std::fill_n(findArea.bytes.begin() + FindArea::kName, FindArea::kNameBytes, ' ');
    found = dos.findNext().ok();
  }
  if (found) {
    copyVolumeName(findArea, name);
  } else {
    setNoName(name);
  }
}

void readBootSector(DosServices& dos, uint8_t drive, std::span<uint8_t, kBootSectorBytes> buffer) {
  dos.setTransferArea(buffer);
  dos.absoluteRead(drive, 1, 0, buffer).ignore();  // a failed read leaves the buffer as it was
}

}  // namespace zel

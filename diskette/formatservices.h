#pragma once
// The low layer of the format programs: the address-field lists handed to
// the BIOS format-track service, the media type, the sectors-per-track byte
// of the diskette parameter table, formatting one cylinder, preparing
// cylinder 0, DOS write verification, and the writing of the fresh system
// area. Every operation leaves its outcome in FormatState::errorFlag;
// none returns a value.
#include <array>
#include <cstdint>
#include <span>

#include "diskette/diskettetype.h"
#include "diskette/systemarea.h"

namespace zel {

class Services;

// One address field of the format-track list: C, H, R, N.
struct AddressField {
  uint8_t cylinder = 0;  // C: rewritten before every format call
  uint8_t head = 0;      // H: fixed for the list
  uint8_t sector = 1;    // R: 1 to n
  uint8_t sizeCode = 2;  // N: 512 bytes
};
static_assert(sizeof(AddressField) == 4, "the BIOS reads the fields as 4 bytes each");

// The address fields of one head, n entries end to end (9 for DD, 15 for
// HD), sector numbers 1 to n in ascending order.
struct FormatList {
  std::array<AddressField, kMaxSectorsPerTrack> fields{};
  uint8_t count = 0;
  std::span<const uint8_t> bytes() const { return {&fields[0].cylinder, fields.size() * sizeof(AddressField)}; }
};

struct FormatState {
  uint8_t drive = 0;      // 0 = A, 1 = B (BIOS and DOS absolute-disk numbering)
  uint8_t cylinder = 0;   // the cylinder being formatted
  uint8_t errorFlag = 0;  // 1: a BIOS or DOS disk call of the current step failed
};

inline constexpr int kSectorsPerTrackOffset = 4;  // in the diskette parameter table

class FormatServices {
 public:
  explicit FormatServices(Services& pc);

  FormatState& state() { return state_; }
  const FormatList& list(DisketteType type, int head) const { return lists_[index(type)][head]; }
  const SystemAreaImage& image(DisketteType type) const { return images_[index(type)]; }

  // DOS verify on (54h, then 2Eh when it is off). It stays on.
  void ensureVerifyOn();
  // INT 13h 17h with the type's media type (its outcome ignored), then the
  // type's sectors per track into the parameter table at vector 1Eh, where
  // it stays after the program ends.
  void setFormatMedia(DisketteType type);
  // C := cylinder in every field of both heads' lists of the type.
  void setListCylinder(DisketteType type, uint8_t cylinder);
  // Formats both heads of state().cylinder. DD: a head-0 failure stops
  // before head 1; HD: both heads are always tried.
  void formatCylinder(DisketteType type);
  // Formats cylinder 0 and writes the type's boot sector to sector 0. DD:
  // a failed track ends it with errorFlag set; HD: outcomes not examined.
  void prepareTrackZero(DisketteType type);
  // The DOS time and date into the label entry of the type's root sector.
  void stampLabelEntry(DisketteType type);
  // Boot sector, both FATs and the root directory with a freshly stamped
  // label; every write is tried, errorFlag is 1 when any failed.
  void writeSystemArea(DisketteType type);

 private:
  static int index(DisketteType type) { return static_cast<int>(type); }
  void formatCylinderDd();
  void formatCylinderHd();
  void prepareTrackZeroDd();
  void prepareTrackZeroHd();
  void writeSystemAreaDd();
  void writeSystemAreaHd();
  // INT 13h 05h of one head with the type's list; true on success.
  bool formatTrack(DisketteType type, uint8_t cylinder, uint8_t head);
  // Disk reset, INT 26h of `count` sectors from `first`, disk reset; a
  // failure sets errorFlag.
  void writeSectors(uint16_t count, uint16_t first, std::span<const uint8_t> data);
  void writeBootSector(DisketteType type);

  Services& pc_;
  FormatState state_{};
  std::array<std::array<FormatList, 2>, 2> lists_{};  // [type][head]
  std::array<SystemAreaImage, 2> images_{};
};

}  // namespace zel

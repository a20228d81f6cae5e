#pragma once
// Decoding and encoding of 32-byte directory entries.
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/fat/fatformat.h"
#include "runtime/platform/volume/volume.h"

namespace zel::fat {

inline constexpr FcbName kNoName = {'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};

// The kinds of slot a directory walk meets.
enum class SlotKind : uint8_t { End, Deleted, LongName, Dot, Label, Used };

inline SlotKind slotKind(std::span<const uint8_t> raw) {
  if (raw[dirent::kName] == dirent::kEndMarker) return SlotKind::End;
  if (raw[dirent::kName] == dirent::kDeletedMarker) return SlotKind::Deleted;
  if (raw[dirent::kAttributes] == dirent::kLongNameAttributes) return SlotKind::LongName;
  if (raw[dirent::kName] == '.') return SlotKind::Dot;
  if (raw[dirent::kAttributes] & attr::kVolumeLabel) return SlotKind::Label;
  return SlotKind::Used;
}

// The name as DOS reports it (a stored 05h first byte reads as E5h).
inline FcbName storedName(std::span<const uint8_t> raw) {
  FcbName name{};
  for (size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char>(raw[dirent::kName + i]);
  if (static_cast<uint8_t>(name[0]) == dirent::kE5Substitute) name[0] = static_cast<char>(0xE5);
  return name;
}

// Whether the slot holds `name` as storedName() would give it, without
// building the name: the test that directory searches make of every slot.
inline bool holdsName(std::span<const uint8_t> raw, const FcbName& name) {
  uint8_t first = raw[dirent::kName] == dirent::kE5Substitute ? 0xE5 : raw[dirent::kName];
  if (first != static_cast<uint8_t>(name[0])) return false;
  // The other ten bytes as a word and a half-word: a lookup compares every
  // slot before the one it finds.
  static_assert(std::tuple_size_v<FcbName> == 11);
  uint64_t storedHead = 0, nameHead = 0;
  uint16_t storedTail = 0, nameTail = 0;
  std::memcpy(&storedHead, raw.data() + dirent::kName + 1, 8);
  std::memcpy(&nameHead, name.data() + 1, 8);
  std::memcpy(&storedTail, raw.data() + dirent::kName + 9, 2);
  std::memcpy(&nameTail, name.data() + 9, 2);
  return storedHead == nameHead && storedTail == nameTail;
}

inline DirEntry decodeEntry(std::span<const uint8_t> raw) {
  DirEntry e;
  e.name = storedName(raw);
  e.attributes = raw[dirent::kAttributes];
  e.time = load16(raw, dirent::kTime);
  e.date = load16(raw, dirent::kDate);
  e.sizeBytes = load32(raw, dirent::kSize);
  return e;
}

inline uint32_t entryCluster(std::span<const uint8_t> raw) { return load16(raw, dirent::kFirstCluster); }

// Writes every field of a fresh entry; reserved bytes become 0.
inline void encodeEntry(std::span<uint8_t> raw, const DirEntry& e, uint32_t firstCluster) {
  for (size_t i = 0; i < dirent::kEntryBytes; ++i) raw[i] = 0;
  for (size_t i = 0; i < e.name.size(); ++i) raw[dirent::kName + i] = static_cast<uint8_t>(e.name[i]);
  if (raw[dirent::kName] == dirent::kDeletedMarker) raw[dirent::kName] = dirent::kE5Substitute;
  raw[dirent::kAttributes] = e.attributes;
  store16(raw, dirent::kTime, e.time);
  store16(raw, dirent::kDate, e.date);
  store16(raw, dirent::kFirstCluster, static_cast<uint16_t>(firstCluster));
  store32(raw, dirent::kSize, e.sizeBytes);
}

}  // namespace zel::fat

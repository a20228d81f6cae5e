#include "backup/filetable.h"

#include <algorithm>
#include <cstring>

#include "base/disklayout.h"
#include "runtime/services.h"

namespace zel {
namespace {

constexpr int kNameCharacters = 8, kExtensionCharacters = 3;

// The found name as a record: up to 8 characters before the dot, then the
// dot and up to 3 after it when there is an extension, then a zero. The
// filler after it is left as it was.
void makeRecord(const FindArea& area, FileRecord& record) {
  const uint8_t* name = &area.bytes[FindArea::kName];
  size_t in = 0, out = 0;
  for (; in < FindArea::kNameBytes && name[in] != 0 && name[in] != '.'; ++in)
    if (out < kNameCharacters) record[out++] = name[in];
  if (in < FindArea::kNameBytes && name[in] == '.') {
    record[out++] = '.';
    ++in;
    for (int count = 0; count < kExtensionCharacters && in < FindArea::kNameBytes && name[in] != 0; ++count)
      record[out++] = name[in++];
  }
  record[out] = 0;
}

enum class EntryKind : uint8_t { Skipped, Directory, File };

EntryKind classify(const FindArea& area, WalkRules rules) {
  uint8_t attribute = area.bytes[FindArea::kAttribute];
  uint8_t first = area.bytes[FindArea::kName];
  if ((attribute & 0x0F) == attr::kVolumeLabel) return EntryKind::Skipped;
  if (rules == WalkRules::Directory) return first == '.' ? EntryKind::Skipped : EntryKind::File;
  if (attribute == attr::kDirectory && first != '.' && first != 0)
    return rules == WalkRules::HardDiskRoot ? EntryKind::Directory : EntryKind::Skipped;
  if (attribute == attr::kDirectory || first == 0 || first == '.') return EntryKind::Skipped;
  return EntryKind::File;
}

}  // namespace

void FileNameTable::clear() {
  for (FileRecord& record : records) record.fill(kEndByte);
  writeSlot = 0;
  readSlot = 0;
  count = 0;
}

void FileNameTable::storeEndRecord() { records[writeSlot].fill(kEndByte); }

void DirectoryNameList::clear() {
  bytes.fill(kEndByte);
  writeOffset = 0;
  readOffset = 0;
}

bool DirectoryNameList::append(const uint8_t* name) {
  size_t length = 0;
  while (length < kDirectoryNameBytes && name[length] != 0) ++length;
  if (writeOffset + length + 1 >= bytes.size()) return false;  // the final FFh stays
  std::memcpy(&bytes[writeOffset], name, length);
  bytes[writeOffset + length] = 0;
  writeOffset = static_cast<uint16_t>(writeOffset + length + 1);
  return true;
}

ListOutcome listDirectory(DosServices& dos, FindArea& findArea, const char* pattern, uint16_t attributeMask,
                          WalkRules rules, FileNameTable& table, DirectoryNameList* directories,
                          const AcceptEntry& accept) {
  dos.setTransferArea(findArea.bytes);
  DosStatus found = dos.findFirst(pattern, attributeMask);
  if (!found.ok()) return {ListResult::FirstSearchFailed, found.error};
  for (; found.ok(); found = dos.findNext()) {
    EntryKind kind = classify(findArea, rules);
    if (kind == EntryKind::Directory && directories && !directories->append(&findArea.bytes[FindArea::kName])) {
      return {ListResult::NameListFull, DosError::None};
    }
    if (kind == EntryKind::File) {
      FileRecord& record = table.records[table.writeSlot];
      makeRecord(findArea, record);
      if (accept && !accept(record)) {
        record.fill(kEndByte);
      } else {
        ++table.writeSlot;
        if (++table.count >= kFileTableSlots) return {ListResult::TableFull, DosError::None};
      }
    }
    std::fill_n(findArea.bytes.begin() + FindArea::kName, FindArea::kNameBytes, ' ');
  }
  return {ListResult::Listed, DosError::None};
}

void sortFileTable(FileNameTable& table) {
  std::sort(table.records.begin(), table.records.begin() + table.count,
            [](const FileRecord& a, const FileRecord& b) { return std::memcmp(a.data(), b.data(), a.size()) < 0; });
}

bool nextFileRecord(FileNameTable& table, FileRecord& record) {
  if (table.readSlot >= kFileTableSlots) return false;
  record = table.records[table.readSlot];
  if (record[0] == kEndByte) return false;
  ++table.readSlot;
  return true;
}

int nextDirectoryName(DirectoryNameList& list, std::array<char, kDirectoryNameBytes + 1>& name) {
  name.fill(0);
  if (list.readOffset >= list.bytes.size() || list.bytes[list.readOffset] == kEndByte) return 0;
  int length = 0;
  while (length < kDirectoryNameBytes && list.bytes[list.readOffset + length] != 0) {
    name[length] = static_cast<char>(list.bytes[list.readOffset + length]);
    ++length;
  }
  list.readOffset = static_cast<uint16_t>(list.readOffset + length + 1);  // and the zero
  return length;
}

}  // namespace zel

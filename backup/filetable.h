#pragma once
// The directory walk of the backup programs: one directory's entries listed
// by find first/next into a fixed table of names, sorted and read back in
// name order; and, while bkhdisk lists the root, the names of the root's
// sub-directories.
#include <array>
#include <cstdint>
#include <functional>

#include "base/doserror.h"
#include "base/nodiscard.h"
#include "diskinfo/volumename.h"

namespace zel {

class DosServices;

// "NAME.EXT" as DOS reports it, then a zero byte; the bytes after it are
// filler (FFh from the cleared table).
inline constexpr int kFileRecordBytes = 23;
inline constexpr int kRecordNameBytes = 13;  // the bare name and its zero
using FileRecord = std::array<uint8_t, kFileRecordBytes>;

inline constexpr int kFileTableSlots = 512;
inline constexpr uint8_t kEndByte = 0xFF;

// At most 511 records and the end record of 23 FFh bytes behind them.
struct FileNameTable {
  std::array<FileRecord, kFileTableSlots> records{};
  uint16_t writeSlot = 0;
  uint16_t readSlot = 0;
  uint16_t count = 0;

  // Every byte FFh, the write slot and the count 0.
  void clear();
  // The end record at the write slot.
  void storeEndRecord();
};

// The sub-directory names of the root, in DOS's order: each name's
// characters and a zero byte; the first FFh byte ends the list. A name keeps
// all of its up to 12 characters (eight, a dot and three), so that the walk
// searches the directory under its own name.
inline constexpr int kDirectoryListBytes = 5632;
inline constexpr int kDirectoryNameBytes = 12;

struct DirectoryNameList {
  std::array<uint8_t, kDirectoryListBytes> bytes{};
  uint16_t writeOffset = 0;
  uint16_t readOffset = 0;

  // Every byte FFh, both offsets 0.
  void clear();
  // Appends `name` (NUL-terminated, at most 12 characters) and its zero;
  // false, with the list unchanged, when it would not leave the final FFh.
  bool append(const uint8_t* name);
};

// Which entries of a listing become records (and, in bkhdisk's root pass,
// names of the DirectoryNameList).
enum class WalkRules : uint8_t {
  HardDiskRoot,          // bkhdisk, the root: files, and sub-directories into the list
  HardDiskSubdirectory,  // bkhdisk, one level below: files only
  Directory,             // bkdir: files only; the user may reject each
};

enum class ZEL_NODISCARD ListResult : uint8_t {
  Listed,             // the table holds `count` records (possibly none)
  TableFull,          // the count reached 512; the table is not to be copied
  FirstSearchFailed,  // find first failed with `error`
  NameListFull,       // a sub-directory name found no room in the list
};

struct [[nodiscard]] ListOutcome {
  ListResult result = ListResult::Listed;
  DosError error = DosError::None;
};

// Asked for each entry that the rules let through, before it is appended;
// false rejects it.
using AcceptEntry = std::function<bool(const FileRecord&)>;

// Lists the entries that `pattern` (ASCIIZ) finds with the attribute mask
// into `table` (cleared by the caller), `findArea` as the transfer area. For
// HardDiskRoot the sub-directory names go into `directories`, which may be
// null otherwise.
ListOutcome listDirectory(DosServices& dos, FindArea& findArea, const char* pattern, uint16_t attributeMask,
                          WalkRules rules, FileNameTable& table, DirectoryNameList* directories = nullptr,
                          const AcceptEntry& accept = {});

// Ascending byte order of the `count` records: AB.TXT before ABC, ABC
// before ABC.TXT.
void sortFileTable(FileNameTable& table);

// The record at the read slot into `record`, the read slot advanced; false
// at the end record.
bool nextFileRecord(FileNameTable& table, FileRecord& record);

// The next name of the list into `name` (zero-filled, NUL-terminated) and
// its length (1 to 12); 0 at the end of the list.
int nextDirectoryName(DirectoryNameList& list, std::array<char, kDirectoryNameBytes + 1>& name);

}  // namespace zel

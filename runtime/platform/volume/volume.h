#pragma once
// A drive's file system as the DOS services see it. One implementation per
// drive kind: FatVolume (FAT12/FAT16 on an image) and HostVolume (a host
// directory). The DOS layer above resolves DOS paths, keeps handles, applies
// wildcards and attribute rules; a Volume only stores and finds.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/disklayout.h"
#include "base/doserror.h"
#include "base/pctypes.h"
#include "runtime/platform/internals.h"

namespace zel {

// The DOS clock: returns (time, date) in DOS packed form. A volume dates
// the files it writes by it.
using DosClock = std::function<std::pair<uint16_t, uint16_t>()>;

// An 8.3 name in directory-entry form: eight characters of name, three of
// extension, blank padded, upper case ("README  TXT"). A label uses all 11.
using FcbName = std::array<char, 11>;

// A path from the volume's root: each component a valid 8.3 name in
// upper case, in FcbName form. Empty means the root directory.
using VolumePath = std::vector<FcbName>;

struct DirEntry {
  FcbName name{};
  uint8_t attributes = 0;
  uint16_t time = 0;  // DOS packed time: hours<<11 | minutes<<5 | seconds/2
  uint16_t date = 0;  // DOS packed date: (year-1980)<<9 | month<<5 | day
  uint32_t sizeBytes = 0;
};

enum class OpenAccess : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// Which stored file a name or an open file is, where the medium can tell
// two names of one file from two files: a host file's device and inode,
// shared by its hard links and by every drive on its folder.
struct StoredFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const StoredFileId&) const = default;
};

// An open file. Closing (destruction or close()) writes its directory entry.
class VolumeFile {
 public:
  virtual ~VolumeFile() = default;
  // Reads up to buffer.size() bytes at the file position; returns the count
  // read (0 at end of file) and advances the position.
  virtual DosResult<uint32_t> read(std::span<uint8_t> buffer) = 0;
  // Writes at the file position, growing the file; returns the count written,
  // fewer than asked when the disk is full. An empty write truncates the file
  // at the position.
  virtual DosResult<uint32_t> write(std::span<const uint8_t> data) = 0;
  // Sets the position (may lie past the end); returns it.
  virtual DosResult<uint32_t> seek(uint32_t positionBytes) = 0;
  virtual uint32_t position() const = 0;
  virtual uint32_t sizeBytes() const = 0;
  // Date and time of the file's directory entry.
  virtual DirEntry entry() const = 0;
  virtual DosStatus setDateTime(uint16_t time, uint16_t date) = 0;
  // nullopt where the medium keeps no identity beside the name.
  virtual std::optional<StoredFileId> identity() const { return std::nullopt; }
  // Writes the directory entry and any buffered data; further calls fail.
  virtual DosStatus close() = 0;
};

class Volume {
 public:
  virtual ~Volume() = default;

  // Entries of the directory at `dir`, in directory order, without "." and
  // "..". The root of a FAT volume includes its label entry.
  // PathNotFound when `dir` is not a directory.
  virtual DosResult<std::vector<DirEntry>> listDirectory(const VolumePath& dir) = 0;
  // The entry a path names (file or directory). FileNotFound / PathNotFound.
  virtual DosResult<DirEntry> stat(const VolumePath& path) = 0;

  // Opens an existing file (not a directory, not the label). FileNotFound,
  // PathNotFound, AccessDenied (read-only file opened for writing),
  // WriteProtected.
  virtual DosResult<std::unique_ptr<VolumeFile>> open(const VolumePath& path, OpenAccess access) = 0;
  // Creates a file, or truncates an existing one to length 0, and opens it
  // read/write with the given attributes. AccessDenied when a directory,
  // label or read-only file has the name or the directory is full.
  virtual DosResult<std::unique_ptr<VolumeFile>> create(const VolumePath& path, uint8_t attributes) = 0;
  // The identity of the file a path names; nullopt when there is none, or
  // the medium keeps none beside the name.
  virtual std::optional<StoredFileId> identityOf(const VolumePath& path) {
    (void)path;
    return std::nullopt;
  }
  // Deletes a file. AccessDenied for a read-only file or a directory.
  virtual DosStatus remove(const VolumePath& path) = 0;
  // Renames a file or directory within its directory. FileExists (as
  // AccessDenied in DOS 3.3 terms) when the new name is taken.
  virtual DosStatus rename(const VolumePath& from, const VolumePath& to) = 0;
  // Makes a directory. AccessDenied when the name exists or there is no room.
  virtual DosStatus makeDirectory(const VolumePath& path) = 0;
  // Sets the attribute byte (read-only, hidden, system, archive) of a file.
  virtual DosStatus setAttributes(const VolumePath& path, uint8_t attributes) = 0;

  // The volume label in the root; FileNotFound when there is none.
  virtual DosResult<DirEntry> label() = 0;
  // Creates or replaces the label (attribute 08h, or 28h when `archive`).
  virtual DosStatus setLabel(const FcbName& name, uint8_t attributes) = 0;
  virtual DosStatus removeLabel() = 0;

  virtual DosResult<DiskFree> diskFree() = 0;

  // Absolute sectors (INT 25h/26h). Errors as DOS gives them to INT 21h
  // callers; the DOS layer turns them into AL/AH codes.
  virtual uint32_t sectorSizeBytes() const { return 512; }
  virtual DosStatus readSectors(uint32_t firstSector, std::span<uint8_t> buffer) = 0;
  virtual DosStatus writeSectors(uint32_t firstSector, std::span<const uint8_t> data) = 0;

  // The DOS path of a folder beneath a host volume's root, given by its host
  // path from the root ("a/b"; empty: the root), as when another drive is
  // that folder. PathNotFound where there is none, and on other volumes.
  virtual DosResult<VolumePath> dosPathOfHostFolder(const std::string& hostPath) {
    (void)hostPath;
    return DosFailure{DosError::PathNotFound};
  }

  // Writes every cached change to the medium (disk reset, program end).
  virtual DosStatus flush() = 0;
  // Drops every cache; the next access reads the medium again.
  virtual void invalidate() = 0;
};

}  // namespace zel

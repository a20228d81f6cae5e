#pragma once
// A host directory as a DOS volume (drive C: by default).
//
// Names: host names that are valid 8.3 names (any case) appear upper-cased;
// other names, and those of DOS devices (aux, con.txt), get mangled names
// (LONGNA~1.TXT, AUX~1, see shortnames.h) kept in a NameMap. Symlinks, devices, FIFOs and sockets are not shown and are
// never opened or followed; every host path is opened beneath the root with openat2 (RESOLVE_BENEATH |
// RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS). Attributes: directory; read-only = the owner's write bit is clear
// (files only); hidden, system, archive from user.DOSATTRIB (dosattrib.h), else hidden for dot-files and archive for
// files. Dates: local time of the host mtime. There is no label. Absolute sector 0 reads as a synthesized boot sector,
// the other sectors of the volume as zeros, sectors past its end fail with SectorNotFound; raw writes fail with
// WriteProtected. Directory scans are cached while the host directory's mtime, ctime and inode and the name map stay
// the same; invalidate() drops them.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/host/hostpath.h"
#include "runtime/platform/volume/host/namemap.h"
#include "runtime/platform/volume/host/shortnames.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

struct HostVolumeOptions {
  bool upperCaseNewNames = true;  // names of new files and directories; false: lower case
  bool readOnly = false;          // every change fails with WriteProtected
  // Where the mangled-name assignments are kept so that every process of a
  // PC session sees the same names; empty: in memory only.
  std::string nameMapFile;
  // Dates files created, written or truncated and directories made;
  // empty: the host's own time.
  DosClock clock;
};

class HostVolume final : public Volume {
 public:
  // PathNotFound when `hostRoot` is not a directory.
  static DosResult<std::unique_ptr<HostVolume>> open(const std::string& hostRoot, HostVolumeOptions options);

  DosResult<std::vector<DirEntry>> listDirectory(const VolumePath& dir) override;
  DosResult<DirEntry> stat(const VolumePath& path) override;
  DosResult<std::unique_ptr<VolumeFile>> open(const VolumePath& path, OpenAccess access) override;
  DosResult<std::unique_ptr<VolumeFile>> create(const VolumePath& path, uint8_t attributes) override;
  std::optional<StoredFileId> identityOf(const VolumePath& path) override;
  DosStatus remove(const VolumePath& path) override;
  // The new name taken gives AccessDenied (as DOS 3.3 reports it). The
  // target may lie in another directory of the volume.
  DosStatus rename(const VolumePath& from, const VolumePath& to) override;
  DosStatus makeDirectory(const VolumePath& path) override;
  DosStatus setAttributes(const VolumePath& path, uint8_t attributes) override;
  // FileNotFound: host directories have no label.
  DosResult<DirEntry> label() override;
  // AccessDenied.
  DosStatus setLabel(const FcbName& name, uint8_t attributes) override;
  DosStatus removeLabel() override;
  DosResult<DiskFree> diskFree() override;
  DosStatus readSectors(uint32_t firstSector, std::span<uint8_t> buffer) override;
  DosStatus writeSectors(uint32_t firstSector, std::span<const uint8_t> data) override;
  DosResult<VolumePath> dosPathOfHostFolder(const std::string& hostPath) override;
  // The DOS path of a file or folder beneath the root, given by its host
  // path ("a/b.txt"): the 8.3 names the volume shows it under. PathNotFound
  // where the volume shows none (a link, a device, a FIFO, a socket).
  DosResult<VolumePath> dosPathOfHostEntry(const std::string& hostPath);
  // The host path from the root of what `path` names: the entry shown under
  // that name, or, where there is none, the name a new file or folder of it
  // gets in its folder. PathNotFound when the folder is not there.
  DosResult<std::string> hostPathOf(const VolumePath& path);
  // Nothing is buffered: a no-op.
  DosStatus flush() override;
  // Drops the cached scans and re-reads the name map file.
  void invalidate() override;

 private:
  // An entry found by its 8.3 name: the host path of its directory and the
  // entry itself.
  struct Located {
    std::string directory;
    NamedEntry entry;
  };

  // The entries of a scanned directory, in listing order, and the entry of
  // each 8.3 name (they are unique within a directory).
  struct Scanned {
    std::vector<NamedEntry> entries;
    std::unordered_map<FcbName, size_t, FcbNameHash> byShortName;
    // nullptr when no entry has that name.
    const NamedEntry* find(const FcbName& shortName) const;
  };
  using Entries = std::shared_ptr<const Scanned>;

  // A scanned directory and what it was scanned from.
  struct CachedScan {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    uint64_t mapRevision = 0;
    Entries entries;
  };

  HostVolume(UniqueFd root, HostVolumeOptions options);
  // The entries of a host directory, shared with the cache (never null on success).
  DosResult<Entries> scan(const std::string& directory);
  bool scanStillHolds(const std::string& directory, const CachedScan& cached);
  DosResult<std::string> resolveDirectory(const VolumePath& dir);
  DosResult<Located> locate(const VolumePath& path);
  DosResult<Located> locateParent(const VolumePath& path);
  DosResult<VolumePath> dosPathOfHost(const std::string& hostPath, bool lastMayBeFile);
  DosResult<DirEntry> describe(const std::string& directory, const NamedEntry& entry);
  // Opens an existing regular file; AccessDenied for writing a read-only one.
  DosResult<UniqueFd> openExisting(const Located& found, int accessFlags);
  DosResult<std::unique_ptr<VolumeFile>> createNew(const Located& parent, const FcbName& name, uint8_t attributes);
  std::string newHostName(const FcbName& name) const;
  DosStatus writable() const;

  UniqueFd root_;
  HostVolumeOptions options_;
  NameMap names_;
  std::map<std::string, CachedScan> scans_;  // by host path from the root
};

}  // namespace zel

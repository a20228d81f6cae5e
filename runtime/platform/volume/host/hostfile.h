#pragma once
// An open host file as a DOS file, and the DOS view (attributes, date,
// size) of a host file or directory.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/host/hostpath.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

// The largest size a DOS file can have (32 bits).
inline constexpr uint64_t kMaxDosFileBytes = 0xFFFFFFFFu;

// The attributes that hold without a stored user.DOSATTRIB: hidden for a
// dot-file, archive for a file.
uint8_t defaultHostAttributes(std::string_view hostName, bool isDirectory);
// The attribute byte of a host file or directory (see hostvolume.h) from
// its inode and its stored user.DOSATTRIB, if any.
uint8_t hostAttributes(std::optional<uint32_t> stored, const struct stat& info, std::string_view hostName);
// The directory entry of a host file or directory, likewise; the size is
// clamped to 4 GB - 1.
DirEntry hostDirEntry(std::optional<uint32_t> stored, const struct stat& info, const FcbName& name,
                      std::string_view hostName);
// The same for an open host file or directory.
DirEntry hostDirEntry(int fd, const FcbName& name, std::string_view hostName);
// Stores the attribute byte as Samba does (read-only, hidden, system,
// archive and directory bits), unless hidden, system and archive are the
// defaults and nothing is stored yet. Read-only is always read back from
// the permission bits. 0, or the errno of a failure other than the file
// system keeping no extended attributes (then only read-only holds).
[[nodiscard]] int storeHostAttributes(int fd, std::string_view hostName, bool isDirectory, uint8_t attributes);

class HostFile final : public VolumeFile {
 public:
  // `fd` is an open regular file with the access `access` asks for.
  // `clock` dates every change of the file (empty: the host's time).
  HostFile(UniqueFd fd, OpenAccess access, const FcbName& name, std::string hostName, DosClock clock = {});
  // A file left open to the end gets its date as a close gives it.
  ~HostFile() override;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  DosResult<uint32_t> read(std::span<uint8_t> buffer) override;
  DosResult<uint32_t> write(std::span<const uint8_t> data) override;
  DosResult<uint32_t> seek(uint32_t positionBytes) override;
  uint32_t position() const override { return positionBytes_; }
  uint32_t sizeBytes() const override;
  DirEntry entry() const override;
  // Sets the host mtime now, and again at close if the file was written
  // after (DOS keeps a date set through the handle).
  DosStatus setDateTime(uint16_t time, uint16_t date) override;
  std::optional<StoredFileId> identity() const override;
  DosStatus close() override;

 private:
  DosResult<uint32_t> truncateHere();
  void markArchive();
  // After changes: the host mtime becomes the DOS clock's moment, or the
  // date set through the handle. A write leaves it due, as DOS updates a
  // file's directory entry when it closes the file: it is done at the
  // close, or when the entry is read through the handle before.
  void dateChange() const;

  UniqueFd fd_;
  OpenAccess access_ = OpenAccess::Read;
  FcbName name_{};
  std::string hostName_;
  uint32_t positionBytes_ = 0;
  bool archiveMarked_ = false;
  bool writtenSinceDate_ = false;
  mutable bool dateDue_ = false;  // written since the host mtime was last set
  std::optional<time_t> setSeconds_;
  DosClock clock_;
};

// Sets the host mtime of `fd` to the DOS clock's moment; nothing without a
// clock.
void dateByClock(int fd, const DosClock& clock);

}  // namespace zel

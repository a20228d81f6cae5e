#pragma once
// One writer per image: while an image is in a drive of a running PC, that
// PC holds a lock on it, an open file description lock (fcntl F_OFD_SETLK)
// on a descriptor kept for the purpose: a write lock where it may write the
// image, a read lock where it will not (a write-protected diskette, a file
// read-only to the user). Read locks share an image; a write lock has it
// alone. Locks of one process's descriptors conflict as those of two
// processes do, so two PCs, two runs and the `zelut` command all see one
// another's.
//
// A PC that finds an image held by another may read it; its writes fail as
// on a write-protected diskette, after a notice that names the holder
// ("in use by the PC in DIR, pid N"). What a change made there meanwhile
// does to what this PC has cached is a changed diskette (see drives.h).
// The holds of the processes on the same machine record (an EXEC child's
// parent, which waits for it) count as a process's own.
//
// The holder names itself: besides the image's bytes it locks one byte far
// past any image, at an offset that is its pid, which F_OFD_GETLK reveals.
// Its PC's directory is found through its open descriptors (the PC's lock
// file, or its machine record).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/machinestate.h"
#include "runtime/platform/hostio/fileidentity.h"
#include "runtime/platform/internals.h"

namespace zel {

struct MediaHolder {
  int pid = 0;
  std::string pcDirectory;  // empty when it cannot be told
};

// Who holds the image at `path`, if anyone other than this process does.
// Nullopt when nobody does, or the file cannot be opened.
std::optional<MediaHolder> mediaHolderOf(const std::string& path);

// "in use by the PC in DIR, pid N"; "in use by pid N (NAME)" for a holder
// whose PC cannot be told (a zelut disk command, NAME zelut).
std::string holderWords(const MediaHolder& holder);

// The words naming who holds the image at `path` (see holderWords); empty
// when nobody does, or when its holder is the PC in `ownPcDirectory` (the
// PC a command works on).
std::string describeMediaHolder(const std::string& path, const std::string& ownPcDirectory = "");

// A command's own hold on one image while it changes or reads it (zelut
// disk format, import, export): a write lock, or a read lock, as a PC
// holds the images in its drives, so that no PC writes the image meanwhile
// and the command writes none that a PC holds.
class ImageLock {
 public:
  // Locks the file at `path`. held() is false when it cannot: heldBy()
  // then names the holder (holderWords), or error() is the errno of the
  // open that failed.
  ImageLock(const std::string& path, bool write);
  ~ImageLock();
  ImageLock(const ImageLock&) = delete;
  ImageLock& operator=(const ImageLock&) = delete;

  bool held() const { return fd_ >= 0; }
  const std::string& heldBy() const { return heldBy_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  std::string heldBy_;
  int error_ = 0;
};

// Takes on `fd` the write hold a PC has on an image it may write (see
// MediaHolds), for a new file about to be renamed over that image: the file
// in place is then held as the old one was. False when the lock cannot be set.
bool holdAsWriter(int fd);

// The holds of one process on the images in the drives of its machine.
class MediaHolds {
 public:
  using Notice = std::function<void(const std::string& title, const std::string& words)>;

  // `machineFd`: the descriptor of the machine record, which EXEC children
  // share (-1: none).
  MediaHolds(const MachineState& machine, int machineFd);
  ~MediaHolds();
  MediaHolds(const MediaHolds&) = delete;
  MediaHolds& operator=(const MediaHolds&) = delete;

  // Where notices go (the PC's notice panel); none by default.
  void setNotice(Notice notice) { notice_ = std::move(notice); }
  // The holds follow the drives' media: an image that left is let go, one
  // that came is held (or its holder noted). Cheap when nothing changed:
  // one read of each drive's media-change count.
  void update();
  // False when another PC holds the image in `drive`: this PC reads it but
  // never writes it.
  bool mayWrite(int drive);
  // A write to `drive` was refused: when another PC's hold is the reason,
  // the notice names it, once for each time the image goes in.
  void tellRefusal(int drive);

 private:
  struct Hold {
    bool known = false;  // `mediaChanges` is the count this hold follows
    uint32_t mediaChanges = 0;
    std::string path;       // the image; empty: none
    bool readOnly = false;  // the PC will not write it: a read lock
    int fd = -1;            // the locked descriptor; -1: none of our own
    bool waiting = false;   // the image did not exist yet: held once it does
    std::string heldBy;     // another PC's hold, in words; empty: none
    bool told = false;
  };
  void take(Hold& hold);
  static void release(Hold& hold);

  const MachineState& machine_;
  FileIdentity record_;  // the machine record: processes that have it open are this PC
  Hold holds_[kDriveCount];
  Notice notice_;
};

}  // namespace zel

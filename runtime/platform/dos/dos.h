#pragma once
// The MS-DOS services the programs call (INT 21h by function, INT 29h),
// with DOS 3.3 semantics, on the machine record and the drives' volumes.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/doserror.h"
#include "base/pctypes.h"
#include "runtime/platform/dos/colourcodes.h"
#include "runtime/platform/dos/dospath.h"
#include "runtime/platform/dos/drives.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

class Pc;

inline constexpr int kHandleCount = 40;  // handles 0-4 are the standard devices
inline constexpr int kFirstFileHandle = 5;

// The character devices a handle can name instead of a file.
enum class CharacterDevice : uint8_t { None, Printer, Null, Console };

class Dos {
 public:
  explicit Dos(Pc& pc);
  ~Dos();

  // --- Console ---
  // 02h: writes a character at the cursor (teletype rules).
  void displayOutput(uint8_t character);
  // 07h: a key without echo or Ctrl-C check; an extended key gives 00h and
  // its scan code on the next call.
  uint8_t directInputNoEcho();
  // 0Ah: buffered line input. buffer[0] is the maximum including the CR;
  // DOS sets buffer[1] to the count typed (without the CR) and stores the
  // characters and the CR from buffer[2] on; a maximum beyond the span is
  // taken as the span's room. A span under 3 bytes reads nothing.
  void bufferedInput(std::span<uint8_t> buffer);
  // INT 29h: fast console output; the span form is INT 29h for each
  // character in turn.
  void fastOutput(uint8_t character);
  void fastOutput(std::span<const uint8_t> characters);
  // 05h: one character to LPT1. A printer that is not ready takes nothing
  // (there is no critical-error prompt). The span form is 05h for each
  // character in turn, the printer's status read once for all of them.
  void printerOutput(uint8_t character);
  void printerOutput(std::span<const uint8_t> characters);

  // --- Drives ---
  // 19h: the current drive, 0 = A.
  uint8_t currentDrive() const;
  // 0Eh: selects a drive if it exists; returns the number of drive letters.
  uint8_t selectDrive(uint8_t drive);

  // --- Date and time ---
  DosDate getDate() const;  // 2Ah
  DosTime getTime() const;  // 2Ch

  // --- Files ---
  // 3Dh: opens a file with the access of `mode`.
  // A device's name, in any directory and with any extension, opens the
  // device (3Ch too): "PRN" and "LPT1" the printer (writes print, reads
  // give end of file; a write to a printer that is not ready fails with
  // OutOfPaper for status 28h, else WriteFault); "NUL" takes every write
  // and reads end of file; "CON" writes to the screen as handle 1 does and
  // reads a typed line with its CR LF, as 0Ah edits it (Ctrl-Z first: end
  // of file). The other devices (AUX, COM1-4, LPT2-3, CLOCK$) have nothing
  // behind them on this PC and are refused with AccessDenied.
  DosResult<uint16_t> openFile(const char* name, OpenMode mode);
  // 3Eh.
  DosStatus closeFile(uint16_t handle);
  // 3Fh: reads up to buffer.size() bytes; 0 at end of file.
  DosResult<uint16_t> readFile(uint16_t handle, std::span<uint8_t> buffer);

  // --- Services that come with the full DOS layer ---
  // 0Dh: disk reset: every cache written.
  // The caches are dropped too, so a medium changed behind DOS is read anew.
  void diskReset();
  // 1Ah: the disk transfer area that searches (11h, 4Eh, 4Fh) fill; the
  // area must stay valid while a search in it goes on. A search into an
  // area too small for its record (43 bytes for 4Eh and 4Fh, 33 for an FCB
  // search, 40 for an extended one) fails before it writes. Empty: the
  // program's default area.
  void setTransferArea(std::span<uint8_t> area);
  // 11h, 13h, 16h, 17h: FCB search first, delete, create, rename on a
  // normal (37-byte) or extended (FFh, 5 zeros, attribute, then the normal
  // FCB) control block, in the current directory of the FCB's drive (0 =
  // current, 1 = A). AL 00h success, FFh failure of any kind (no match,
  // write-protected, empty drive). Extended attribute 08h: the label
  // (search, delete, create with attribute 28h when there is none, rename
  // to the name at 11h of the normal part). Search results go to the
  // transfer area as an FCB image of the same kind. Delete: AL 00h when at
  // least one file went; read-only files, directories and the label stay.
  // A span too short for its kind of control block fails.
  uint8_t fcbSearchFirst(std::span<uint8_t> fcb);
  uint8_t fcbDelete(std::span<uint8_t> fcb);
  uint8_t fcbCreate(std::span<uint8_t> fcb);
  uint8_t fcbRename(std::span<uint8_t> fcb);
  // 2Eh and 54h: DOS write verification.
  void setVerify(bool on);
  bool verify() const;
  // 35h for vector 1Eh: the diskette parameter table.
  std::span<uint8_t, kDiskParameterBytes> diskParameterTable();
  // 36h: DL 0 = current, 1 = A; error InvalidDrive for a bad drive.
  DosResult<DiskFree> diskFree(uint8_t drive);
  // 39h, 3Bh, 41h. 3Bh records the drive's new directory in the machine
  // record. A device name as the last component is AccessDenied, `..`
  // above the root PathNotFound.
  DosStatus makeDirectory(const char* path);
  DosStatus changeDirectory(const char* path);
  DosStatus deleteFile(const char* path);
  // 3Ch: creates or truncates a file with the attribute, open read/write.
  // A file open on another handle, by this name or another (a hard link,
  // another drive on its folder), is not emptied: AccessDenied.
  DosResult<uint16_t> createFile(const char* name, uint8_t attributes);
  // 40h: an empty write truncates at the file position.
  DosResult<uint16_t> writeFile(uint16_t handle, std::span<const uint8_t> data);
  // 42h: the new position, `offset` from where `method` says.
  DosResult<uint32_t> seekFile(uint16_t handle, SeekMethod method, int32_t offset);
  // 47h: DL 0 = current, 1 = A; the path without drive or leading
  // backslash, with its NUL.
  DosStatus currentDirectory(uint8_t drive, std::span<char, kCurrentDirectoryBytes> path);
  // 60h: the canonical name of `name`, "X:\DIR\NAME.EXT" in upper case from
  // the drive's root, NUL-terminated in at most kTrueNameBytes. As DOS names
  // a substituted drive by the drive it stands for, a drive on the same
  // image as a drive before it is named by the first such drive, and a host
  // folder by the drive whose host folder holds it highest up: two names of
  // one file give one canonical name. The file need not exist. PathNotFound
  // for a bad directory part, FileNotFound for a bad name.
  DosStatus trueName(const char* name, std::span<char, kTrueNameBytes> canonical);
  // 48h, 49h: conventional memory in paragraphs. A failed allocation gives
  // the largest free block in `largestParagraphs`.
  DosResult<uint16_t> allocateMemory(uint16_t paragraphs, uint16_t& largestParagraphs);
  DosStatus freeMemory(uint16_t segment);
  // The bytes of an allocated block from `segment` to the block's end;
  // empty for a segment not allocated.
  std::span<uint8_t> memoryAt(uint16_t segment);
  // 4Eh, 4Fh: find first and next into the transfer area (attribute at
  // byte 21, time 22, date 24, size 26, name at 30 as "NAME.EXT"). CX less
  // read-only and archive: 08h finds the label alone, in the root; else the
  // label when 08h is in CX and every entry whose hidden, system and
  // directory bits lie in CX. NoMoreFiles when nothing (more) matches.
  // Find first takes a snapshot of the matches.
  DosStatus findFirst(const char* pattern, uint16_t attributes);
  DosStatus findNext();
  // 57h: gets or sets the date and time of an open file. A device
  // keeps them in its handle as DOS does: the moment of the open, then what
  // was set; nothing is written anywhere.
  DosStatus fileDateTime(uint16_t handle, DateTimeFunction function, uint16_t& time, uint16_t& date);
  // 44h AL 0: the device information word of a handle: kDeviceHandle and
  // more bits for a device, the drive number (0 = A) for a file.
  DosResult<uint16_t> deviceInformation(uint16_t handle);

  // INT 25h, 26h: `count` sectors from `firstSector` of drive (0 = A). On
  // failure AL holds the device error (00h write-protected, 01h no such
  // drive, 02h not ready, 04h CRC, 08h sector not found, 0Ch general
  // failure) and AH its BIOS code (03h, 01h, 80h, 10h, 04h, 02h). The
  // sectors are reached even when the medium holds no file system yet; a
  // host folder reads as its synthesized boot sector and refuses writes as
  // write-protected. A write drops the drive's caches. A buffer shorter
  // than count x 512 bytes fails as a general failure (0Ch, 02h).
  using AbsoluteResult = AbsoluteDiskResult;
  AbsoluteResult absoluteRead(uint8_t drive, uint16_t count, uint16_t firstSector, std::span<uint8_t> buffer);
  AbsoluteResult absoluteWrite(uint8_t drive, uint16_t count, uint16_t firstSector, std::span<const uint8_t> data);

  // The program ends (4Ch): every handle closed, its memory blocks freed,
  // every cache written, the print job ended.
  void endProgram();
  DosStatus execute(const char* program);  // 4Bh AL 0: empty command tail, inherited environment (exec.h)

  Drives& drives() { return drives_; }

 private:
  // endProgram but for the print job.
  void releaseAll();
  struct OpenFile {
    std::shared_ptr<Volume> volume;  // declared first: outlives `file`
    std::unique_ptr<VolumeFile> file;
    OpenAccess access = OpenAccess::Read;
    CharacterDevice device = CharacterDevice::None;  // a device: no volume, no file
    uint8_t drive = 0;                               // a file's drive
    uint16_t time = 0;                               // a device's date and time (57h)
    uint16_t date = 0;
    std::string consoleLine;  // CON: what the last typed line has left to read
    bool inUse() const { return file || device != CharacterDevice::None; }
  };
  // A find first/next search: what is left to report. The transfer area's
  // reserved bytes name it by `id`.
  struct Search {
    uint32_t id = 0;
    std::vector<DirEntry> entries;
    size_t next = 0;
  };
  // A memory block from 48h: `paragraphs` x 16 bytes of host memory that
  // stand at `segment` in the conventional memory the programs see.
  struct MemoryBlock {
    uint16_t segment = 0;
    uint16_t paragraphs = 0;
    std::unique_ptr<uint8_t[]> bytes;
  };

  // A program's path on the drive it names, after a media change is noticed.
  DosResult<ResolvedPath> resolve(const char* name, bool wildcards = false);
  // As resolve(), and refuses a device name anywhere in the path.
  DosResult<ResolvedPath> resolveFile(const char* name, bool wildcards = false);
  OpenFile* openFileOf(uint16_t handle);
  DosResult<uint16_t> freeHandle() const;
  // True when `path` on `volume` names a file a handle holds open, under
  // that name or another: creating it would empty it beneath its reader.
  bool heldOpen(Volume& volume, const VolumePath& path) const;
  // A handle on the device `resolved` names (PRN, LPT1, NUL, CON); nullopt
  // for any other name.
  std::optional<DosResult<uint16_t>> openDevice(const ResolvedPath& resolved, OpenAccess access);
  DosResult<uint16_t> writePrinter(std::span<const uint8_t> data);
  DosResult<uint16_t> readDevice(OpenFile& open, std::span<uint8_t> buffer);
  DosResult<uint16_t> writeDevice(OpenFile& open, std::span<const uint8_t> data);
  DosResult<uint16_t> adopt(std::shared_ptr<Volume> volume, std::unique_ptr<VolumeFile> file, OpenAccess access,
                            uint8_t drive);
  // Drive 0 = the current one, 1 = A (the numbering of 36h and 47h).
  DosResult<uint8_t> driveOfNumber(uint8_t number) const;
  // The path of `resolved` through the drive that names it canonically (60h).
  DosResult<ResolvedPath> canonicalPath(ResolvedPath resolved);
  DosResult<std::shared_ptr<Volume>> volumeOf(uint8_t drive);

  // FCB services (dosfcb.cpp).
  struct FcbTarget;
  DosResult<FcbTarget> fcbTarget(std::span<uint8_t> fcb);
  uint8_t fcbDeleteLabel(Volume& volume, const FcbTarget& target);
  uint8_t fcbRenameLabel(Volume& volume, const FcbTarget& target);

  // Find first/next (dosfind.cpp).
  DosStatus reportNext(Search& search);
  Search& newSearch();
  Search* searchOf(const uint8_t* area);

  // Memory (dosmemory.cpp).
  uint16_t largestFreeBlock() const;
  uint16_t arenaEnd() const;

  void echoLineCharacter(uint8_t character);
  void eraseLineCharacter(uint8_t character);
  // Every console character (02h, INT 29h, writes to handles 1 and 2):
  // through the colour sequences when the PC has a driver for them.
  void consoleOutput(uint8_t character);

  Pc& pc_;
  Drives drives_;
  std::array<OpenFile, kHandleCount> handles_{};
  std::array<uint8_t, 128> defaultTransferArea_{};  // the program's PSP:0080h
  std::span<uint8_t> transferArea_;
  mutable int64_t lastClockReadNs_ = 0;  // host time of the last read of the DOS clock
  std::vector<Search> searches_;
  uint32_t nextSearchId_ = 1;
  std::vector<MemoryBlock> blocks_;  // in segment order
  uint8_t pendingScanCode_ = 0;
  bool scanCodePending_ = false;
  ColourCodes colourCodes_;
};

}  // namespace zel

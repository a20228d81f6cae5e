/*
 * Carries out the `zelut disk` commands that format an image, copy files between it and the host,
 * and list the PC's diskette box, and describes a diskette in one line. addDiskCommands ties the
 * CLI11 options to one DiskCommandLine, and after parsing runDiskCommand runs the command that was
 * given. Work on an image goes through memory: its file is locked and read whole, a FAT volume is
 * mounted over the sectors, and a change reaches the file only when commit() replaces it whole.
 * Refusals travel as exceptions to guarded(), which makes them a message and an exit status, while
 * single files that cannot be copied are collected in a CopyReport and turn the status to 1.
 */
#include "pc/diskcommands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "base/doserror.h"
#include "base/freshdiskette.h"
#include "pc/commandhelp.h"
#include "pc/diskettefile.h"
#include "pc/pccommands.h"
#include "runtime/platform/floppy/rawdiskette.h"
#include "runtime/platform/hostio/atomicfile.h"
#include "runtime/platform/media/mediahold.h"
#include "runtime/platform/session/defaultpc.h"
#include "runtime/platform/session/mediapath.h"
#include "runtime/platform/session/pcconfig.h"
#include "runtime/platform/volume/fat/fatvolume.h"
#include "runtime/platform/volume/host/dostime.h"
#include "runtime/platform/volume/host/hostvolume.h"

namespace zel {
namespace fs = std::filesystem;
namespace {

// The status of a command that was understood but failed, and also of an import or export that
// left something out.
constexpr int kFailure = 1;
// The same value as kUsageErrorStatus, so a bad DOS path or label found after parsing ends like an
// error CLI11 finds itself.
constexpr int kUsage = 2;
// The limit also ends the recursion on a damaged diskette whose folders lead back to themselves.
constexpr int kMostFolderDepth = 32;  // deeper folders are not walked (a FAT path holds 64 characters)

// Ends a command with status 1; its text follows "zelut disk NAME: " on stderr, so it starts in
// lower case and has no full stop.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// For words on the command line that make no sense whatever the image holds. It is no CommandError
// but stands beside it, so that guarded() can tell the two apart and answer with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the body of a command and turns what it throws into a message and a status. The body's
// locals are destroyed before a handler runs, so the image lock is gone by the time the message is
// printed.
template <typename Command>
int guarded(const char* name, Command command) {
  try {
    return command();
  } catch (const UsageError& error) {
    // This handler has to come before the one for std::exception: handlers are tried in order, and
    // the general one would take a UsageError too and return 1.
    std::fprintf(stderr, "zelut disk %s: %s\n", name, error.what());
    return kUsage;
  } catch (const std::exception& error) {
    // Besides CommandError this takes what the library throws, such as the filesystem_error of the
    // fs calls made without an error_code.
    std::fprintf(stderr, "zelut disk %s: %s\n", name, error.what());
    return kFailure;
  }
}

// A DOS error in the words of a command line: the programs' own messages
// are screen text, with stars and line breaks around them.
std::string dosWords(DosError error) {
  // The table pairs a code with text that can follow a name and a colon, hence no capitals or full
  // stops. Two codes may share words: FileNotFound and NoMoreFiles both read "no such file".
  struct Words {
    DosError error;
    const char* words;
  };
  static constexpr Words kWords[] = {
      {DosError::FileNotFound, "no such file"},
      {DosError::PathNotFound, "no such folder"},
      {DosError::AccessDenied, "access denied (a read-only file, or a full folder)"},
      {DosError::InsufficientMemory, "out of memory"},
      {DosError::InvalidData, "damaged data"},
      {DosError::NoMoreFiles, "no such file"},
      {DosError::WriteProtected, "the diskette is write-protected"},
      {DosError::DriveNotReady, "the diskette cannot be read"},
      {DosError::CrcError, "a damaged sector (CRC error)"},
      {DosError::SeekError, "a damaged track (seek error)"},
      {DosError::UnknownMedia, "no DOS diskette (its boot sector describes none)"},
      {DosError::SectorNotFound, "a damaged sector (sector not found)"},
      {DosError::WriteFault, "a write failed"},
      {DosError::ReadFault, "a read failed"},
      {DosError::GeneralFailure, "the disk failed"},
      {DosError::InvalidDiskChange, "the image was changed meanwhile"},
      {DosError::FileExists, "a file of that name is there"},
      {DosError::CannotMake, "a folder cannot be made there"},
      {DosError::FileTooLarge, "the file is too large for DOS"},
  };
  for (const Words& entry : kWords)
    if (entry.error == error) return entry.words;
  // A code the table does not list is still told by its number in hexadecimal: 0x32 becomes "DOS
  // error 32h". The text is at most 19 characters, so the buffer holds it.
  char code[32];
  std::snprintf(code, sizeof code, "DOS error %02Xh", static_cast<unsigned>(error));
  return code;
}

// "12 345" for 12345, as the programs count bytes.
std::string grouped(uint64_t value) {
  std::string digits = std::to_string(value), text;
  for (size_t index = 0; index < digits.size(); ++index) {
    // A blank goes in where a multiple of three digits is left: in 12345, index 2 has 5 - 2 = 3
    // digits to go. Testing `index` first keeps 123456, with 6 to go at index 0, from starting
    // with a blank.
    if (index && (digits.size() - index) % 3 == 0) text += ' ';
    text += digits[index];
  }
  return text;
}

// "1 byte", "12 345 bytes".
std::string byteCount(uint64_t value) { return grouped(value) + (value == 1 ? " byte" : " bytes"); }

// The image a command works on ------------------------------------------------

struct NamedImage {
  // The lock, the look for a .tracks file, the kind of archive and the write all go by this path,
  // so they agree on one file.
  std::string path;         // absolute; links followed to the file they name
  // Used for messages only, so that the user reads back the word that was typed.
  std::string given;        // as the user named it
  // exportCommand loads this PC again to learn how new host names are to be written.
  std::string pcDirectory;  // the PC whose box and protection apply; empty: none
  bool writeProtected = false;
};

// A plain name is the image of that name in the PC's box, anything else a
// path from the current directory; never one of the PC's own files.
NamedImage nameImage(const std::string& pcDirectory, const std::string& given) {
  // An empty pcDirectory stands for the default PC. Whether there is a PC at all is judged by its
  // config.toml.
  fs::path directory = fs::absolute(pcDirectory.empty() ? defaultPcDirectory() : pcDirectory).lexically_normal();
  // A name without a slash means the box, so `a.img` and `./a.img` may be two different files; "."
  // and ".." are paths although they have no slash.
  bool boxName = given.find('/') == std::string::npos && given != "." && given != "..";
  // The path taken from the current directory is what stays when there is no PC; with one,
  // resolveMediaPath decides instead.
  NamedImage image{fs::absolute(given).lexically_normal().string(), given, "", false};
  if (fs::exists(directory / "config.toml")) {
    PcConfig config = loadPc(directory.string());
    image.path = resolveMediaPath(pcFilesOf(config), given, MediaBase::CurrentDirectory);
    image.pcDirectory = config.directory;
    image.writeProtected = imageWriteProtected(config, image.path);
  } else if (boxName) {
    // Without a PC there is no box to look in. The message offers the ./ form because a file of
    // that name may well lie in the current directory.
    throw CommandError("there is no PC in " + directory.string() + " for the box's " + given + " (./" + given +
                       " is the file here)");
  }
  std::error_code error;
  // The link is resolved here so that a command locks and replaces the file it leads to, not the
  // link itself. When canonical() fails, as for a link that leads nowhere, the path stays as it
  // was.
  if (fs::is_symlink(image.path, error)) {
    fs::path target = fs::canonical(image.path, error);
    if (!error) image.path = target.string();
  }
  return image;
}

// An image file there to be read: a regular file, no track map beside it.
void refuseNoImageFile(const NamedImage& image, bool mayBeMissing) {
  struct stat status {};
  // stat() follows links, so the file they lead to is what gets judged.
  if (::stat(image.path.c_str(), &status) != 0) {
    // Only ENOENT counts as missing, and only format allows it. Another failure, such as a folder
    // that may not be searched, is refused even there.
    if (mayBeMissing && errno == ENOENT) return;
    throw CommandError("no diskette image " + image.given + ": " + std::strerror(errno));
  }
  // Refusing other kinds here, before the file is opened, matters because opening a FIFO to read
  // would wait for a writer.
  if (!S_ISREG(status.st_mode)) throw CommandError(image.given + " is no image file (a folder, device or FIFO)");
  if (fs::exists(image.path + ".tracks"))
    throw CommandError(image.given + " is being formatted (its .tracks file lies beside it)");
}

// Reads the file to its end rather than by a size asked for beforehand, and gives up beyond 4 MiB,
// so a wrong file named by mistake cannot fill the memory. An empty file gives an empty vector.
std::vector<uint8_t> readImageBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw CommandError("cannot read " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  for (;;) {
    ssize_t count = ::read(fd, block, sizeof block);
    // A signal that interrupts the read is no failure; the same block is asked for again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // errno is kept before close(), which may overwrite it.
      int error = errno;
      ::close(fd);
      throw CommandError("cannot read " + path + ": " + std::strerror(error));
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), block, block + count);
    // Checked after each block, so at most 64 KiB more than the limit is ever held. A file of
    // exactly 4 194 304 bytes still passes.
    if (bytes.size() > 4u * 1024 * 1024) {
      ::close(fd);
      throw CommandError(path + " is larger than a diskette");
    }
  }
  ::close(fd);
  return bytes;
}

// The image replaced whole, with the permissions it had: a failure leaves it
// as it was.
void putImageBack(const NamedImage& image, const std::vector<uint8_t>& bytes, bool isNew) {
  struct stat status {};
  // Replacing a file can give it new permissions, so those of the old one are read first and
  // passed on. With no file there, the mode is 0644.
  mode_t mode = ::stat(image.path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0644;
  std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // `isNew` comes from formatCommand, which found no file at that path; commit() passes false
  // because it replaces the file it read.
  FileWriteResult written = writeFileAtomically(image.path, contents, {.mode = mode, .keepExisting = isNew});
  if (!written.ok()) throw CommandError(written.message(image.given));
}

// The diskette of the image file, of whichever kind it is.
DisketteFile readDiskette(const NamedImage& image) {
  // Read outside the try: a CommandError is a runtime_error as well, so inside it the handler
  // would put the image's name before a message that already has the path.
  std::vector<uint8_t> bytes = readImageBytes(image.path);
  try {
    return readDisketteFile(image.path, bytes);
  } catch (const std::runtime_error& error) {
    throw CommandError(image.given + " " + error.what());
  }
}

// A command that writes the image refuses one that is write-protected: by
// the PC's protection, or as a TeleDisk image always is.
void refuseWriteProtected(const NamedImage& image) {
  // Callers ask this before they open the image, so a protected one is refused without being
  // locked or read.
  if (image.writeProtected) throw CommandError(image.given + " is write-protected (zelut protect ... off)");
  if (archiveKindOf(image.path) == ArchiveKind::TeleDisk)
    throw CommandError(image.given +
                       " is write-protected: a TeleDisk image is only read (zelut disk convert makes an .IMD of it)");
}

// A FAT diskette in memory, under the command's lock on its image.
class DisketteInMemory {
 public:
  // The members are initialized in the order they are declared, so the lock is tried before the
  // file is read. With the order turned round, another program could change the image between the
  // read and the lock.
  DisketteInMemory(const NamedImage& image, bool write)
      : image_(image), lock_(image.path, write), file_(readDiskette(image)) {
    // Three outcomes are told apart: the lock is held; it is not held and heldBy() says who has
    // it; it is not held and heldBy() is empty, which means the file could not be opened.
    if (!lock_.held() && !lock_.heldBy().empty()) {
      // A writer must not go on, as its commit() would replace what the other holder writes. A
      // reader goes on with a note, since the worst it gets is a mixed state.
      if (write) throw CommandError(image.given + " is " + lock_.heldBy() + ": eject it there first");
      std::fprintf(stderr, "note: %s is %s; what is read may be half of a change\n", image.given.c_str(),
                   lock_.heldBy().c_str());
    }
    if (!lock_.held() && lock_.heldBy().empty())
      throw CommandError("cannot open " + image.given + ": " + std::strerror(lock_.error()));
    // file_ keeps the sectors as they were read, because commit() compares the device with them. A
    // device made for reading is write-protected by the second argument.
    auto device = std::make_unique<MemoryDevice>(file_.sectors, !write);
    device->setDamaged(file_.damaged);
    // The plain pointer is taken before the device moves into the volume, as snapshot(), restore()
    // and commit() need the image beneath the file system.
    device_ = device.get();
    DosResult<std::unique_ptr<FatVolume>> mounted = FatVolume::mount(std::move(device));
    if (mounted.ok()) {
      volume_ = std::move(mounted.value);
      return;
    }
    // No sectors at all means a new diskette, and that gets words of its own; in both cases the
    // hint names the command that helps.
    std::string told = image.given +
                       (file_.sectors.empty() ? " is a new diskette, never formatted" : " holds no DOS file system") +
                       " (zelut disk format makes one)";
    // A boot sector that describes no diskette is said already; a sector that failed is not.
    if (!file_.sectors.empty() && mounted.error != DosError::UnknownMedia) told += ": " + dosWords(mounted.error);
    throw CommandError(told);
  }

  FatVolume& volume() { return *volume_; }
  // What the image holds now, to go back to.
  std::vector<uint8_t> snapshot() {
    // A sector that cannot take the cache fails again at commit(), which tells it.
    volume_->flush().ignore();
    // The image is complete only after the flush, since the volume may still hold changed sectors
    // in its cache. The caller gets a copy of its own that later writes do not touch.
    return device_->image();
  }
  // Goes back to the bytes of a snapshot(). Files opened on the volume must be gone by then;
  // importFile sees to that by calling it after copyFile has returned.
  void restore(std::vector<uint8_t> bytes) {
    // The cache is dropped together with the bytes beneath it, or sectors from the abandoned
    // change would be read again or written over the restored image.
    volume_->invalidate();
    device_->image() = std::move(bytes);
  }
  // Puts the image back whole when it changed.
  void commit() {
    // The flush comes before the comparison: a change that is still in the cache would otherwise
    // look like no change and be lost.
    DosStatus flushed = volume_->flush();
    if (!flushed.ok()) throw CommandError("cannot write " + image_.given + ": " + dosWords(flushed.error));
    // With nothing changed the file is not rewritten, so it keeps its time and its exact bytes.
    if (device_->image() == file_.sectors) return;
    std::vector<uint8_t> bytes;
    try {
      // Puts the sectors back into the form of the file they came from. That can fail, and since
      // it is done in memory first, the file on the host is untouched when it does.
      bytes = fileWithSectors(file_, device_->image());
    } catch (const std::runtime_error& error) {
      throw CommandError("cannot write " + image_.given + ": " + error.what());
    }
    putImageBack(image_, bytes, false);
  }

 private:
  NamedImage image_;
  // Has to stay declared before file_, and lives as long as the object, so it covers everything
  // from the read to the write in commit().
  ImageLock lock_;
  DisketteFile file_;  // as read
  // Points into the device that volume_ owns; valid only while volume_ lives.
  MemoryDevice* device_ = nullptr;
  std::unique_ptr<FatVolume> volume_;
};

// DOS paths ---------------------------------------------------------------------

// "\SUB\FILE.TXT"; a control character of a damaged name as '?'.
std::string pathText(const VolumePath& path) {
  // Each part gets its backslash in front, so the root, an empty path, leaves no text and is shown
  // as a single backslash.
  std::string text;
  for (const FcbName& name : path) text += "\\" + displayName(name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return text.empty() ? "\\" : text;
}

// "SUB\FILE.TXT", "/sub/file.txt", "A:\SUB": 8.3 names in any case.
VolumePath parseDosPath(const std::string& given) {
  std::string text = given;
  // A drive letter is dropped whichever it is, as the command works on one image only.
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) text.erase(0, 2);
  std::replace(text.begin(), text.end(), '/', '\\');
  VolumePath path;
  size_t start = 0;
  // Empty parts are skipped, so separators at the start, at the end or doubled make no difference:
  // "A:/sub//file.txt" gives SUB and FILE.TXT, while "" and "\" give the empty path, which is the
  // root. The last part ends at the text's size, and start = size + 1 then ends the loop.
  while (start <= text.size()) {
    size_t end = std::min(text.find('\\', start), text.size());
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    for (char& c : part) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::optional<FcbName> name = parseDisplayName(part);
    if (!name) throw UsageError("'" + given + "' is no DOS path: each part an 8.3 name");
    path.push_back(*name);
  }
  return path;
}

// A name as DOS makes them: of the characters a file name may hold, so
// that a damaged or hostile directory entry ("..", "A/B") never becomes a
// host path.
bool validDosName(const FcbName& name) {
  // The name is written out and parsed again. Only one that comes back as the same 11 bytes
  // passes, so a name that the text form would change or cut is refused as well.
  std::optional<FcbName> parsed = parseDisplayName(displayName(name));
  return parsed && *parsed == name;
}

// Takes the path by value, so the caller's own is left as it is and can be used for the next
// entry.
VolumePath joined(VolumePath path, const FcbName& name) {
  path.push_back(name);
  return path;
}

// A look at a diskette ----------------------------------------------------------

struct FileCount {
  uint32_t files = 0;
  uint64_t bytes = 0;
};

// Adds the files below `dir` to `count`, which the whole recursion shares. A folder that cannot be
// listed adds nothing and raises no error, so on a damaged diskette the numbers are a lower bound.
void countFiles(Volume& volume, const VolumePath& dir, FileCount& count, int depth) {
  DosResult<std::vector<DirEntry>> entries = volume.listDirectory(dir);
  if (!entries.ok() || depth > kMostFolderDepth) return;
  for (const DirEntry& entry : entries.value) {
    // The label is an entry of the root directory like a file's, and would be counted as one.
    if (entry.attributes & attr::kVolumeLabel) continue;
    if (entry.attributes & attr::kDirectory) {
      countFiles(volume, joined(dir, entry.name), count, depth + 1);
      continue;
    }
    ++count.files;
    count.bytes += entry.sizeBytes;
  }
}

// The two high-density sizes are named by their exact byte counts, as a division would not give
// their usual names: 1 228 800 / 1024 is 1200. Others are told in KB, so 368 640 bytes are "360
// KB".
std::string capacityWords(uint64_t bytes) {
  if (bytes == 1'228'800) return "1.2 MB";
  if (bytes == 1'474'560) return "1.44 MB";
  return std::to_string(bytes / 1024) + " KB";
}

std::string trimmedLabel(const FcbName& name) {
  std::string text(name.data(), name.size());
  // For a name of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so
  // everything is erased and the label counts as none.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What list and describeDiskette show of an image. Unless `fat` is set, only `kind` means
// anything, and it then holds the reason why there is no more.
struct DisketteLook {
  std::string kind;
  std::string label;  // empty: none
  bool fat = false;
  FileCount count;
  uint64_t freeBytes = 0;
};

// `fat` stays false here, which tells callers to show the kind alone.
DisketteLook kindOnly(std::string kind) {
  DisketteLook look;
  look.kind = std::move(kind);
  return look;
}

// A failure to open gives null instead of an exception, as archiveDevice does, so lookAt can treat
// both the same.
std::unique_ptr<BlockDevice> rawImageDevice(const std::string& path) {
  DosResult<std::unique_ptr<ImageFileDevice>> device = ImageFileDevice::open(path, true);
  if (!device.ok()) return nullptr;
  return std::move(device.value);
}

// An archive's logical sectors, read once into memory; null when the file
// cannot be read as its kind.
std::unique_ptr<BlockDevice> archiveDevice(const std::string& path) {
  try {
    DisketteFile file = readDisketteFile(path, readImageBytes(path));
    auto device = std::make_unique<MemoryDevice>(std::move(file.sectors), true);
    device->setDamaged(std::move(file.damaged));
    return device;
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

// Looks at an image without a lock and without throwing for a bad one: each obstacle becomes a
// kind, so one unreadable file does not end the whole list. The checks go from the cheapest to the
// mount, and each relies on those before it.
DisketteLook lookAt(const std::string& path) {
  DisketteLook look;
  std::error_code error;
  if (!fs::exists(path, error)) return kindOnly("no such file yet: a new diskette");
  if (fs::exists(path + ".tracks", error)) return kindOnly("being formatted");
  if (std::optional<std::string> why = whyNotADiskette(path)) return kindOnly("not a diskette");
  // A floppy drive of the host is not read for a look: without a diskette
  // its driver takes seconds to say so.
  if (!fs::is_regular_file(path, error)) return kindOnly("a drive of the host");
  std::optional<ArchiveKind> archive = archiveKindOf(path);
  // An archive shows its format behind the capacity or the state, as in "360 KB IMD" or
  // "unreadable TD0".
  std::string suffix = archive ? " " + std::string(*archive == ArchiveKind::TeleDisk ? "TD0" : "IMD") : "";
  std::unique_ptr<BlockDevice> device = archive ? archiveDevice(path) : rawImageDevice(path);
  if (!device) return kindOnly("unreadable" + suffix);
  DosResult<std::unique_ptr<FatVolume>> volume = FatVolume::mount(std::move(device));
  if (!volume.ok()) return kindOnly("unformatted" + suffix);
  look.fat = true;
  // Widened to 64 bits before the multiplication, as is the free space below.
  look.kind = capacityWords(uint64_t{volume.value->geometry().totalSectors} * kSectorBytes) + suffix;
  // A label that is absent or cannot be read leaves the field empty; it is no reason to give up
  // the look.
  if (DosResult<DirEntry> label = volume.value->label(); label.ok()) look.label = trimmedLabel(label.value.name);
  countFiles(*volume.value, {}, look.count, 0);
  if (DosResult<DiskFree> free = volume.value->diskFree(); free.ok())
    look.freeBytes = uint64_t{free.value.freeClusters} * free.value.sectorsPerCluster * free.value.bytesPerSector;
  return look;
}

// format --------------------------------------------------------------------------

// A volume label as DOS stores it: up to 11 characters a file name may
// hold, or blanks, upper-cased and blank-padded.
void labelText(const std::string& given, char (&label)[12]) {
  // The length is counted in bytes. A blank is allowed inside a label but not in front, where it
  // would leave the name starting with padding.
  if (given.empty() || given.size() > 11 || given.front() == ' ')
    throw UsageError("--label takes 1 to 11 characters, not '" + given + "'");
  std::string text;
  for (char c : given) {
    if (static_cast<unsigned char>(c) >= 0x80)  // one byte of a UTF-8 character would not print
      throw UsageError("--label: '" + given + "' holds a character outside ASCII, which a label cannot hold");
    // A file name cannot hold a blank but a label can, so '_' takes its place for the test; the
    // blank itself goes into the label. Testing one character at a time lets the message name the
    // culprit.
    std::string one(1, c == ' ' ? '_' : c);
    if (!isValidShortName(one)) throw UsageError("--label: '" + std::string(1, c) + "' cannot be in a label");
    text += char(std::toupper(static_cast<unsigned char>(c)));
  }
  // Padding brings the text to 11 characters, and the copy takes the closing zero as the twelfth:
  // "Disk 1" becomes "DISK 1" and five blanks.
  text.resize(11, ' ');
  std::memcpy(label, text.c_str(), 12);
}

// The label's moment: --clock's, or now.
std::pair<uint16_t, uint16_t> labelMoment(const std::string& clock) {
  if (clock.empty()) return hostDosDateTime();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Catches whatever follows the seconds: with nothing there sscanf returns 6, with a stray
  // character 7, and only 6 is accepted.
  char end = 0;
  bool read =
      std::sscanf(clock.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) == 6;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The month's range is tested first, as kDays[month - 1] would otherwise be read outside the
  // table. February has 29 days there, and the last condition takes the 29th away in common years.
  bool dayInMonth =
      month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] && (month != 2 || leap || day < 29);
  // A DOS date keeps the year in 7 bits counted from 1980, so 1980 + 127 = 2107 is the last one it
  // can hold.
  if (!read || year < 1980 || year > 2107 || !dayInMonth || hour > 23 || minute > 59 || second > 59)
    throw UsageError("--clock takes \"YYYY-MM-DD HH:MM:SS\" from 1980 to 2107, not '" + clock + "'");
  // Packed as a directory entry keeps them, the time first. For 2024-05-06 07:08:10 the time is 7
  // * 2048 + 8 * 32 + 5 = 14597 and the date 44 * 512 + 5 * 32 + 6 = 22694. Seconds count in twos,
  // so an odd one is rounded down.
  return {uint16_t(hour * 2048 + minute * 32 + second / 2), uint16_t((year - 1980) * 512 + month * 32 + day)};
}

// A file that may be formatted without --force: none yet, an empty one (a
// new diskette), or one still blank from `disk new --size`. An archive
// that cannot be read holds what cannot be told.
bool holdsNothing(const NamedImage& image) {
  std::error_code error;
  if (!fs::exists(image.path, error)) return true;
  // Outside the try on purpose: a file that cannot be read or is too large ends the command with
  // its own message, even though it is not known to hold data.
  std::vector<uint8_t> bytes = readImageBytes(image.path);
  DisketteFile file;
  try {
    file = readDisketteFile(image.path, bytes);
  } catch (const std::runtime_error&) {
    return false;
  }
  // An archive with damaged sectors does not count as blank, since what they held is unknown.
  // Without any sectors all_of is true, which lets a diskette that was never formatted pass.
  return (!file.kind || file.damaged.empty()) &&
         std::all_of(file.sectors.begin(), file.sectors.end(), [](uint8_t byte) { return byte == kFormatFillByte; });
}

// What a format keeps of the file it formats: its kind, and an ImageDisk
// file's header line and comment when it can be read.
DisketteFile keptOfFormat(const NamedImage& image, bool isNew) {
  DisketteFile kept;
  kept.kind = archiveKindOf(image.path);
  // A plain image has no header or comment to carry over, and a new file has nothing to read, so
  // the kind alone is enough.
  if (isNew || !kept.kind) return kept;
  std::vector<uint8_t> bytes = readImageBytes(image.path);
  try {
    return readDisketteFile(image.path, bytes);
  } catch (const std::runtime_error&) {
    return kept;  // formatted with --force: a new header and no comment
  }
}

// Makes the formatted image in memory and puts it in place in one go. Everything that can be
// refused is checked first, so a refusal leaves an existing file as it was.
int formatCommand(const DiskCommandLine& line, const std::string& pcDirectory) {
  return guarded("format", [&] {
    char label[12];
    // Eleven characters and the closing zero. The default stays unless --label is given.
    std::memcpy(label, kFormattedLabel, 12);
    if (!line.label.empty()) labelText(line.label, label);
    // Label and clock are checked before the image is looked for, so a usage error does not depend
    // on what lies on the disk.
    auto [time, date] = labelMoment(line.clock);
    NamedImage image = nameImage(pcDirectory, line.image);
    refuseNoImageFile(image, true);
    refuseWriteProtected(image);
    bool isNew = !fs::exists(image.path);
    // Optional because only an existing file can be locked. It is declared out here so that it
    // lasts until the new image is written, not just until the end of the checks.
    std::optional<ImageLock> lock;
    if (!isNew) {
      lock.emplace(image.path, true);
      if (!lock->held() && !lock->heldBy().empty())
        throw CommandError(image.given + " is " + lock->heldBy() + ": eject it there first");
      if (!lock->held()) throw CommandError("cannot open " + image.given + ": " + std::strerror(lock->error()));
      // Asked only under the lock, so that what was found blank cannot be filled before the format
      // replaces it.
      if (!line.force && !holdsNothing(image))
        throw CommandError(image.given + " holds data: --force formats it all the same, and what it holds is lost");
    }
    // sizeKb holds a value here: --size is required for format, and its check lets only 360 and
    // 1200 through.
    const FreshFormat& format = *line.sizeKb == 1200 ? kFresh1200 : kFresh360;
    putImageBack(
        image, formattedFile(keptOfFormat(image, isNew), format, freshDisketteImage(format, label, time, date)), isNew);
    std::printf("%s: formatted, %s, label %s, %s bytes free\n", image.given.c_str(),
                capacityWords(format.imageBytes()).c_str(),
                std::string(label, std::string(label).find_last_not_of(' ') + 1).c_str(),
                grouped(uint64_t{format.totalSectors - format.dataStart()} * kSectorBytes).c_str());
    return 0;
  });
}

// import --------------------------------------------------------------------------

struct CopyReport {
  // Files only, as DOS paths on the diskette; folders that were made or entered are not listed.
  std::vector<std::string> copied;
  // One entry is enough to end the command with status 1, even if the rest was copied.
  std::vector<std::string> leftOut;  // with the reason
  uint64_t copiedBytes = 0;
};

// A host file or folder to import: the folder it lies in (the volume that
// names it) and its name there.
struct HostSource {
  // Kept as typed for the message when the entry cannot be opened through its folder.
  std::string given;
  fs::path folder;
  std::string name;
};

// Splits the path into folder and name after refusing what cannot be imported. Called for all
// sources before the image is opened, so one wrong name ends the command with nothing copied.
HostSource hostSource(const std::string& given) {
  fs::path path = fs::absolute(given).lexically_normal();
  // A path that ends in a slash has an empty filename after normalizing: "dir/" and "." are cut
  // back to the folder itself, which then has a name to import.
  if (path.filename().empty()) path = path.parent_path();
  struct stat status {};
  // lstat() looks at the link itself; with stat() the test for links below could not succeed.
  if (::lstat(path.c_str(), &status) != 0) throw CommandError("cannot import " + given + ": " + std::strerror(errno));
  if (S_ISLNK(status.st_mode))
    throw CommandError(given + " is a symbolic link: name the file it leads to (links are never followed)");
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
    throw CommandError(given + " is no file or folder (a device, FIFO or socket): not imported");
  // The root has no name and no folder above it, so there is no entry to import it as.
  if (path == path.root_path()) throw CommandError("cannot import the whole file system");
  return {given, path.parent_path(), path.filename().string()};
}

// Copies host entries into the diskette in memory. importEntry and importFolder call each other
// down the tree, importFile handles a single file, and a failure goes into the report while the
// rest goes on. One Importer serves all sources of a command, so that name clashes between them
// are noticed too.
class Importer {
 public:
  Importer(DisketteInMemory& diskette, CopyReport& report) : diskette_(diskette), report_(report) {}

  // `from` must hold at least one name, since its last one becomes the name below `into`. That
  // places HOSTPATH "a/b/docs" directly in the target folder as DOCS, without the folders above
  // it.
  void importEntry(HostVolume& host, const VolumePath& from, const VolumePath& into, int depth) {
    DosResult<DirEntry> entry = host.stat(from);
    if (!entry.ok()) {
      report_.leftOut.push_back(pathText(from) + ": " + dosWords(entry.error));
      return;
    }
    VolumePath target = joined(into, from.back());
    if (entry.value.attributes & attr::kDirectory)
      importFolder(host, from, target, depth);
    else
      importFile(host, from, entry.value, target);
  }

 private:
  void importFolder(HostVolume& host, const VolumePath& from, const VolumePath& target, int depth) {
    FatVolume& fat = diskette_.volume();
    DosResult<DirEntry> there = fat.stat(target);
    // A folder that is already on the diskette is used as it is and added to; only a file of that
    // name stands in the way.
    if (there.ok() && !(there.value.attributes & attr::kDirectory)) {
      report_.leftOut.push_back(pathText(target) + ": a file of that name is on the diskette");
      return;
    }
    if (!there.ok()) {
      DosStatus made = fat.makeDirectory(target);
      if (!made.ok()) {
        report_.leftOut.push_back(pathText(target) + "\\: no room for the folder");
        return;
      }
    }
    DosResult<std::vector<DirEntry>> entries = host.listDirectory(from);
    // The folder has already been made by now, so one beyond the depth limit appears on the
    // diskette empty and is reported.
    if (!entries.ok() || depth >= kMostFolderDepth) {
      report_.leftOut.push_back(pathText(target) + "\\: its files cannot be read");
      return;
    }
    for (const DirEntry& entry : entries.value) importEntry(host, joined(from, entry.name), target, depth + 1);
  }

  // The file whole, or nothing of it: what it changed goes back when it
  // does not fit.
  void importFile(HostVolume& host, const VolumePath& from, const DirEntry& entry, const VolumePath& target) {
    // Two host files can end up with the same 8.3 name, and the second must not replace the first.
    // The name is taken before the copy is tried, so it stays taken even if that fails.
    if (!written_.insert(pathText(target)).second) {
      report_.leftOut.push_back(pathText(target) + ": another file imported now has that 8.3 name");
      return;
    }
    // The whole image is copied for each file. That makes undoing simple: clusters, directory
    // entry and an older file that was being replaced all come back together.
    std::vector<uint8_t> before = diskette_.snapshot();
    std::string failure = copyFile(host, from, entry, target);
    if (failure.empty()) {
      report_.copied.push_back(pathText(target));
      report_.copiedBytes += entry.sizeBytes;
      return;
    }
    // copyFile has returned, so its files on the volume are closed and cannot write into the
    // restored image.
    diskette_.restore(std::move(before));
    report_.leftOut.push_back(pathText(target) + " (" + byteCount(entry.sizeBytes) + "): " + failure);
  }

  // Empty when the file is on the diskette whole, with its date and attributes.
  std::string copyFile(HostVolume& host, const VolumePath& from, const DirEntry& entry, const VolumePath& target) {
    FatVolume& fat = diskette_.volume();
    // A file that is already there may be replaced unless it is read-only; a folder may not.
    if (DosResult<DirEntry> there = fat.stat(target); there.ok()) {
      if (there.value.attributes & attr::kDirectory) return "a folder of that name is on the diskette";
      if (there.value.attributes & attr::kReadOnly)
        return "a read-only file of that name is on the diskette: not replaced";
    }
    DosResult<std::unique_ptr<VolumeFile>> source = host.open(from, OpenAccess::Read);
    if (!source.ok()) return "cannot read it: " + dosWords(source.error);
    // The attributes a file may take over. Leaving out the folder and label bits keeps the new
    // entry an ordinary file.
    constexpr uint8_t kKept = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
    DosResult<std::unique_ptr<VolumeFile>> made = fat.create(target, entry.attributes & kKept);
    // The read-only file and the folder were ruled out above, so a denied create is told as a
    // folder without a free entry.
    if (!made.ok()) return made.error == DosError::AccessDenied ? "no room in its folder" : dosWords(made.error);
    std::vector<uint8_t> block(32768);
    for (;;) {
      DosResult<uint32_t> read = source.value->read(block);
      if (!read.ok()) return "cannot read it: " + dosWords(read.error);
      if (read.value == 0) break;
      DosResult<uint32_t> written = made.value->write(std::span<const uint8_t>(block.data(), read.value));
      if (!written.ok()) return dosWords(written.error);
      // A full diskette is no error but a short count: fewer bytes written than were handed over.
      if (written.value < read.value) return "the diskette is full";
    }
    // Set after the last write, so that no later write can change the date again.
    DosStatus dated = made.value->setDateTime(entry.time, entry.date);
    // Closed by hand because a destructor could not report a failure. This is done even if the
    // date failed, and the earlier of the two errors is the one told.
    DosStatus closed = made.value->close();
    if (!dated.ok() || !closed.ok()) return dosWords(dated.ok() ? closed.error : dated.error);
    return {};
  }

  DisketteInMemory& diskette_;
  CopyReport& report_;
  std::set<std::string> written_;  // the files this import put on the diskette, so none replaces another
};

// What was copied goes to stdout and what was left out to stderr, so a script can keep them apart.
// The total is printed even when it is "0 files".
void printReport(const CopyReport& report, const char* verb) {
  for (const std::string& name : report.copied) std::printf("%s %s\n", verb, name.c_str());
  std::printf("%zu file%s %s, %s\n", report.copied.size(), report.copied.size() == 1 ? "" : "s", verb,
              byteCount(report.copiedBytes).c_str());
  if (report.leftOut.empty()) return;
  std::fprintf(stderr, "%zu left out:\n", report.leftOut.size());
  for (const std::string& name : report.leftOut) std::fprintf(stderr, "  %s\n", name.c_str());
}

// Copies every source into the image in memory, writes it once, and only then reports, so the
// files listed as imported are in the image file.
int importCommand(const DiskCommandLine& line, const std::string& pcDirectory) {
  return guarded("import", [&] {
    // Parsed before anything is opened, so a malformed --to ends as a usage error whatever the
    // image is.
    VolumePath into = parseDosPath(line.toDirectory);
    NamedImage image = nameImage(pcDirectory, line.image);
    refuseNoImageFile(image, false);
    std::vector<HostSource> sources;
    for (const std::string& given : line.paths) sources.push_back(hostSource(given));
    refuseWriteProtected(image);
    DisketteInMemory diskette(image, true);
    DosResult<DirEntry> folder = diskette.volume().stat(into);
    // The root is the empty path and is there on a mounted volume, so the result of stat() counts
    // only for a named folder.
    if (!into.empty() && (!folder.ok() || !(folder.value.attributes & attr::kDirectory)))
      throw CommandError("there is no folder " + pathText(into) + " on " + image.given);
    CopyReport report;
    Importer importer(diskette, report);
    for (const HostSource& source : sources) {
      HostVolumeOptions readOnly;
      readOnly.readOnly = true;
      // The folder that holds the source is opened as a volume, because it is the volume that
      // gives a host entry its 8.3 name. It is opened read-only, as an import has no business
      // changing the host.
      DosResult<std::unique_ptr<HostVolume>> host = HostVolume::open(source.folder.string(), readOnly);
      DosResult<VolumePath> name =
          host.ok() ? host.value->dosPathOfHostEntry(source.name) : DosResult<VolumePath>{DosError::PathNotFound};
      // One source that cannot be reached is reported and the others still go on.
      if (!name.ok()) {
        report.leftOut.push_back(source.given + ": cannot be read");
        continue;
      }
      importer.importEntry(*host.value, name.value, into, 0);
    }
    // Files that were left out do not stop this: the ones that fitted are kept. If anything throws
    // before this point, the image file stays unchanged.
    diskette.commit();
    printReport(report, "imported");
    return report.leftOut.empty() ? 0 : kFailure;
  });
}

// export --------------------------------------------------------------------------

class Exporter {
 public:
  // Copies from the diskette to the host, file by file. exportEntry, exportFolder and
  // exportContents call each other down the tree. `hostRoot` must be the folder `host` was opened
  // on, since exportFile joins it with the paths the volume returns.
  Exporter(FatVolume& fat, HostVolume& host, std::string hostRoot, CopyReport& report)
      : fat_(fat), host_(host), hostRoot_(std::move(hostRoot)), report_(report) {}

  // `from` must not be empty; the root has no name of its own and goes through exportContents.
  void exportEntry(const VolumePath& from, const VolumePath& into, int depth) {
    // Tested before the name is used for a host path, so nothing further down has to doubt it.
    if (!validDosName(from.back())) {
      report_.leftOut.push_back(pathText(from) + ": no valid 8.3 name, not written on the host");
      return;
    }
    DosResult<DirEntry> entry = fat_.stat(from);
    if (!entry.ok()) {
      report_.leftOut.push_back(pathText(from) + ": " + dosWords(entry.error));
      return;
    }
    VolumePath target = joined(into, from.back());
    if (entry.value.attributes & attr::kDirectory)
      exportFolder(from, target, depth);
    else if (std::string failure = exportFile(from, entry.value, target); !failure.empty())
      report_.leftOut.push_back(pathText(from) + ": " + failure);
    else {
      report_.copied.push_back(pathText(from));
      report_.copiedBytes += entry.value.sizeBytes;
    }
  }

  // Every file and folder of the folder `from`.
  void exportContents(const VolumePath& from, const VolumePath& into, int depth) {
    DosResult<std::vector<DirEntry>> entries = fat_.listDirectory(from);
    if (!entries.ok() || depth >= kMostFolderDepth) {
      report_.leftOut.push_back(pathText(from) + ": " + dosWords(entries.error));
      return;
    }
    for (const DirEntry& entry : entries.value)
      if (!(entry.attributes & attr::kVolumeLabel)) exportEntry(joined(from, entry.name), into, depth + 1);
  }

 private:
  void exportFolder(const VolumePath& from, const VolumePath& target, int depth) {
    DosResult<DirEntry> there = host_.stat(target);
    if (there.ok() && !(there.value.attributes & attr::kDirectory)) {
      report_.leftOut.push_back(pathText(from) + "\\: a file of that name is in the host folder");
      return;
    }
    // A host folder that is already there is filled further, and files in it with other names are
    // left alone.
    if (!there.ok())
      if (DosStatus made = host_.makeDirectory(target); !made.ok()) {
        report_.leftOut.push_back(pathText(from) + "\\: cannot make its folder: " + dosWords(made.error));
        return;
      }
    exportContents(from, target, depth);
  }

  // Empty when the host file is written whole, dated as on the diskette.
  std::string exportFile(const VolumePath& from, const DirEntry& entry, const VolumePath& target) {
    // The volume chooses the host name for the 8.3 path, which includes whether new names are in
    // upper case.
    DosResult<std::string> hostPath = host_.hostPathOf(target);
    if (!hostPath.ok()) return "no folder for it: " + dosWords(hostPath.error);
    std::string path = hostRoot_ + "/" + hostPath.value;
    struct stat status {};
    // lstat() sees a link as a link, so an export neither writes through one nor replaces it. A
    // plain file of that name is replaced.
    if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
      return path + " is there and is no plain file (a link, folder, device...): not replaced";
    const fat::FatGeometry& geometry = fat_.geometry();
    // The size comes from the directory entry and may be anything up to 4 GB on a damaged
    // diskette. It is compared with the data area before a buffer of that size is allocated.
    if (entry.sizeBytes > uint64_t{geometry.clusterCount} * geometry.clusterBytes())
      return "its size is more than the diskette holds";
    DosResult<std::unique_ptr<VolumeFile>> source = fat_.open(from, OpenAccess::Read);
    if (!source.ok()) return "cannot read it: " + dosWords(source.error);
    std::string bytes(entry.sizeBytes, '\0');
    DosResult<uint32_t> read =
        source.value->read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    if (!read.ok()) return "cannot read it: " + dosWords(read.error);
    // Fewer bytes than the entry promises means that the cluster chain is too short. Nothing has
    // been written on the host yet, so no cut-off file is left behind.
    if (read.value != entry.sizeBytes) return "its chain ends before its size";
    // The read-only attribute becomes a host file without write permission.
    mode_t mode = (entry.attributes & attr::kReadOnly) ? 0444 : 0644;
    FileWriteResult written = writeFileAtomically(path, bytes, {.mode = mode});
    if (!written.ok()) return written.message(path);
    time_t seconds = secondsOf({entry.time, entry.date});
    // The first is the access time, the second the modification time; both get the diskette's
    // date.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // The contents are already in place here, so a date that cannot be set is worth a note but
    // does not count as left out.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      std::fprintf(stderr, "note: %s keeps the time of its writing: %s\n", path.c_str(), std::strerror(errno));
    return {};
  }

  FatVolume& fat_;
  HostVolume& host_;
  std::string hostRoot_;
  CopyReport& report_;
};

int exportCommand(const DiskCommandLine& line, const std::string& pcDirectory) {
  return guarded("export", [&] {
    const std::string& hostDirectory = line.paths.back();  // there: the option is required
    std::vector<VolumePath> sources;
    // All words but the last. The vector has at least one element, so `name + 1` is valid from the
    // first test on.
    for (auto name = line.paths.begin(); name + 1 != line.paths.end(); ++name) sources.push_back(parseDosPath(*name));
    std::string hostRoot = fs::absolute(hostDirectory).lexically_normal().string();
    if (!fs::is_directory(hostRoot)) throw CommandError("there is no folder " + hostDirectory);
    NamedImage image = nameImage(pcDirectory, line.image);
    refuseNoImageFile(image, false);
    // Without a PC to ask, new host names are written in upper case.
    bool upperCase = true;
    if (!image.pcDirectory.empty()) upperCase = loadPc(image.pcDirectory).upperCaseNewNames;
    // Opened for reading: an image in use elsewhere gives only a note, and there is no commit() at
    // the end.
    DisketteInMemory diskette(image, false);
    HostVolumeOptions naming;
    naming.upperCaseNewNames = upperCase;
    DosResult<std::unique_ptr<HostVolume>> host = HostVolume::open(hostRoot, naming);
    if (!host.ok()) throw CommandError("cannot write into " + hostDirectory + ": " + dosWords(host.error));
    CopyReport report;
    Exporter exporter(diskette.volume(), *host.value, hostRoot, report);
    // No words before the host folder means everything. A source such as "\" parses to an empty
    // path as well and is treated the same below, as there is no single entry to export.
    if (sources.empty()) exporter.exportContents({}, {}, 0);
    for (const VolumePath& source : sources) {
      if (source.empty())
        exporter.exportContents({}, {}, 0);
      else
        exporter.exportEntry(source, {}, 0);
    }
    printReport(report, "exported");
    return report.leftOut.empty() ? 0 : kFailure;
  });
}

// list ------------------------------------------------------------------------------

std::vector<std::string> boxImages(const fs::path& box) {
  std::vector<std::string> images;
  std::error_code error;
  // If the box does not exist or cannot be opened, `error` is set at once and the list stays
  // empty. An error while moving on ends the walk with what was found so far.
  for (auto entry = fs::recursive_directory_iterator(box, error); !error && entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
    // Files of these endings lie beside an image and belong to it; listed, they would look like
    // images of their own.
    bool sideFile = entry->path().extension() == ".bad" || entry->path().extension() == ".tracks";
    // Hidden folders are not entered, which the test for the file's own name could not ensure for
    // the files inside them.
    if (name[0] == '.' && entry->is_directory(error)) entry.disable_recursion_pending();
    if (entry->is_regular_file(error) && !sideFile && name[0] != '.')
      images.push_back(entry->path().lexically_relative(box).string());
  }
  // A directory walk has no defined order.
  std::sort(images.begin(), images.end());
  return images;
}

// Needs a PC but no lock: it only looks. Images that cannot be read get a row too, and the status
// stays 0.
int listCommand(const std::string& pcDirectory) {
  return guarded("list", [&] {
    fs::path directory = fs::absolute(pcDirectory.empty() ? defaultPcDirectory() : pcDirectory).lexically_normal();
    if (!fs::exists(directory / "config.toml")) throw CommandError(noPcWords(directory.string()));
    fs::path box = directory / "diskettes";
    std::vector<std::string> images = boxImages(box);
    std::printf("diskette box: %s\n", box.c_str());
    if (images.empty()) std::printf("(empty: zelut disk new or format makes a diskette)\n");
    struct Row {
      std::string name, kind, label, files, free;
      uintmax_t size;
    };
    // All rows are gathered before the first is printed, because the widths depend on the longest
    // name and kind.
    std::vector<Row> rows;
    int nameWidth = 20, kindWidth = 16;  // the columns widen for a longer name or kind
    for (const std::string& name : images) {
      std::error_code error;
      uintmax_t size = fs::file_size(box / name, error);
      DisketteLook look = lookAt((box / name).string());
      // "-" stands for values that do not apply without a file system, "(none)" for a diskette
      // that has one but no label. A size that cannot be read is shown as 0.
      rows.push_back({name, look.kind, look.fat ? (look.label.empty() ? "(none)" : look.label) : "-",
                      look.fat ? std::to_string(look.count.files) : "-",
                      look.fat ? std::to_string(look.freeBytes) : "-", error ? 0 : size});
      nameWidth = std::max(nameWidth, static_cast<int>(name.size()));
      kindWidth = std::max(kindWidth, static_cast<int>(look.kind.size()));
    }
    if (!rows.empty())
      std::printf("%-*s %9s  %-*s %-11s %5s %10s\n", nameWidth, "IMAGE", "BYTES", kindWidth, "KIND", "LABEL", "FILES",
                  "FREE");
    for (const Row& row : rows)
      std::printf("%-*s %9ju  %-*s %-11s %5s %10s\n", nameWidth, row.name.c_str(), row.size, kindWidth,
                  row.kind.c_str(), row.label.c_str(), row.files.c_str(), row.free.c_str());
    return 0;
  });
}

}  // namespace

// For a mounted file system this reads like "360 KB, label WORK, 1 file, 12 345 bytes free";
// otherwise it is just the kind, such as "unformatted IMD".
std::string describeDiskette(const std::string& path) {
  DisketteLook look = lookAt(path);
  if (!look.fat) return look.kind;
  std::string label = look.label.empty() ? "no label" : "label " + look.label;
  return look.kind + ", " + label + ", " + std::to_string(look.count.files) + " file" +
         (look.count.files == 1 ? "" : "s") + ", " + grouped(look.freeBytes) + " bytes free";
}

// CLI11 writes the parsed values into `line` through references, so `line` has to stay at its
// place until parsing and runDiskCommand are done. The commands returned are those that
// runDiskCommand hands the PC's folder; `new` takes its path without one and is not among them.
std::vector<CLI::App*> addDiskCommands(CLI::App& disk, DiskCommandLine& line) {
  line.newCommand = disk.add_subcommand("new", "make a new diskette image");
  line.newCommand->add_option("PATH", line.image, "the image file to make")->required()->check(namesAFile());
  // Without --size the optional stays empty, and that is how diskNewCommand learns that no size
  // was given.
  line.newCommand
      ->add_option("--size", line.sizeKb,
                   "360 or 1200: a blank image of that size (F6h); default: an empty, unformatted one")
      ->check(CLI::IsMember({360, 1200}));

  line.format = disk.add_subcommand("format", "make a formatted diskette, as fmt360 and fmtddhd format it");
  line.format->add_option("IMAGE", line.image, "an image file, or the name of one in the PC's diskette box")
      ->required()
      ->check(namesAFile());
  line.format->add_option("--size", line.sizeKb, "360 or 1200 (KB)")->required()->check(CLI::IsMember({360, 1200}));
  line.format->add_option("--label", line.label, "the volume label (default: Formatted, as the programs label)")
      ->type_name("NAME");
  line.format->add_option("--clock", line.clock, "the label's moment (default: now)")
      ->type_name("\"YYYY-MM-DD HH:MM:SS\"");
  line.format->add_flag("--force", line.force, "format an image that holds data (what it holds is lost)");

  line.importCommand = disk.add_subcommand("import", "copy host files and folders onto a diskette image");
  line.importCommand->add_option("IMAGE", line.image, "an image file, or the name of one in the PC's diskette box")
      ->required()
      ->check(namesAFile());
  // Bound to a vector, so it takes all the words that remain after IMAGE.
  line.importCommand->add_option("HOSTPATH", line.paths, "the host files and folders to copy")
      ->required()
      ->check(namesAFile());
  line.importCommand->add_option("--to", line.toDirectory, "the folder on the diskette to copy into (default: \\)")
      ->type_name("DOSDIR");

  line.exportCommand = disk.add_subcommand("export", "copy files and folders from a diskette image into a host folder");
  line.exportCommand->add_option("IMAGE", line.image, "an image file, or the name of one in the PC's diskette box")
      ->required()
      ->check(namesAFile());
  // The last word is the host folder, those before it what to copy.
  line.exportCommand
      ->add_option("HOSTDIR", line.paths,
                   "the host folder to copy into; the words before it name what to copy, such as "
                   "SUB\\FILE.TXT or sub/file.txt (default: everything)")
      ->required()
      ->check(namesAFile());
  // CLI11 knows only one positional here, which would hide that the last word differs from the
  // others, so the usage line is spelled out.
  setUsageTail(line.exportCommand, "[DOSPATH...] HOSTDIR");

  line.list = disk.add_subcommand("list", "list the images in the PC's diskette box");
  return {line.format, line.importCommand, line.exportCommand, line.list};
}

// Call it after parsing, with the line that addDiskCommands filled: its command pointers are
// followed without a test. An empty result means that none of these commands was given, which
// leaves the answer to the caller.
std::optional<int> runDiskCommand(const DiskCommandLine& line, const std::string& pcDirectory) {
  if (line.newCommand->parsed()) return diskNewCommand(line.image, line.sizeKb);
  if (line.format->parsed()) return formatCommand(line, pcDirectory);
  if (line.importCommand->parsed()) return importCommand(line, pcDirectory);
  if (line.exportCommand->parsed()) return exportCommand(line, pcDirectory);
  if (line.list->parsed()) return listCommand(pcDirectory);
  return std::nullopt;
}

}  // namespace zel

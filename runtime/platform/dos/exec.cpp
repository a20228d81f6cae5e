// DOS EXEC: see exec.h.
#include "runtime/platform/dos/exec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/dos/dos.h"
#include "runtime/platform/dos/dossearch.h"
#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/pc.h"
#include "runtime/platform/terminal/terminalsignals.h"
#include "runtime/platform/volume/host/hostpath.h"

extern char** environ;

namespace zel {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;
constexpr uint64_t kLargestProgramBytes = 256ull * 1024 * 1024;
constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;

bool writeWhole(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= size_t(n);
  }
  return true;
}

// An ELF image or a "#!" script: what the host kernel runs.
bool isHostProgram(int imageFd) {
  char magic[4] = {};
  ssize_t n = ::pread(imageFd, magic, sizeof magic, 0);
  if (n >= 2 && magic[0] == '#' && magic[1] == '!') return true;
  return n == 4 && std::memcmp(magic,
                               "\x7f"
                               "ELF",
                               4) == 0;
}

// The program's bytes in a sealed memory file, or the DOS error of EXEC.
DosResult<UniqueFd> loadImage(VolumeFile& file) {
  UniqueFd image(memfd_create("zelut-program", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!image.valid()) return DosFailure{DosError::InsufficientMemory};
  std::vector<uint8_t> chunk(kChunkBytes);
  uint64_t total = 0;
  for (;;) {
    auto read = file.read(chunk);
    if (!read.ok()) return DosFailure{asReadError(read.error)};
    if (read.value == 0) break;
    total += read.value;
    if (total > kLargestProgramBytes || !writeWhole(image.get(), chunk.data(), read.value))
      return DosFailure{DosError::InsufficientMemory};
  }
  if (!isHostProgram(image.get())) return DosFailure{DosError::InvalidFormat};
  fcntl(image.get(), F_ADD_SEALS, kSeals);
  return {DosError::None, std::move(image)};
}

// "keyval" for KEYVAL, "prog" for PROG.EXE: the child's argv[0].
std::string programNameOf(const FcbName& name) {
  std::string text = fromFcbName(name);
  text = text.substr(0, text.find('.'));
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The program of the suite that a missing file `name` stands for: its base
// name, with no extension or .EXE or .COM; nullptr for any other name.
const SuiteProgram* builtInProgram(std::span<const SuiteProgram> suite, const FcbName& name) {
  std::string text = fromFcbName(name);
  size_t dot = text.find('.');
  std::string extension = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  if (!extension.empty() && extension != "EXE" && extension != "COM") return nullptr;
  return findSuiteProgram(suite, programNameOf(name));
}

// What exec would close: every descriptor marked close-on-exec.
void closeOnExecDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return;
  int own = ::dirfd(folder);
  std::vector<int> marked;
  while (const struct dirent* entry = ::readdir(folder)) {
    int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == own) continue;
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC)) marked.push_back(fd);
  }
  ::closedir(folder);
  for (int fd : marked) ::close(fd);
}

DosError execErrorOf(int errorNumber) {
  bool memory = errorNumber == ENOMEM || errorNumber == E2BIG || errorNumber == EAGAIN;
  return memory ? DosError::InsufficientMemory : DosError::InvalidFormat;
}

struct ChildEnd {
  DosError startError = DosError::None;  // the child never ran
  bool signalled = false;
  int exitStatus = 0;
};

// The parent's environment with the machine's descriptor named.
std::vector<std::string> childEnvironment(int machineFd) {
  std::vector<std::string> environment;
  std::string prefix = std::string(kMachineFdVariable) + "=";
  for (char** entry = environ; entry && *entry; ++entry)
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) environment.emplace_back(*entry);
  environment.push_back(prefix + std::to_string(machineFd));
  return environment;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Follows the child's stops and continues too (see waitForChild).
void waitFor(pid_t child, ChildEnd& end) {
  int status = waitForChild(child);
  end.signalled = WIFSIGNALED(status);
  end.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the image as a child and waits for it. A failed exec is reported
// through a close-on-exec pipe, so that it is told apart from a child that
// ran and failed.
ChildEnd runChild(int imageFd, std::string name, int machineFd) {
  std::vector<std::string> environment = childEnvironment(machineFd), arguments{std::move(name)};
  std::vector<char*> envp = pointersTo(environment), argv = pointersTo(arguments);
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) return {DosError::InsufficientMemory};
  pid_t child = fork();
  if (child == 0) {
    fcntl(imageFd, F_SETFD, 0);  // a script's interpreter opens /dev/fd/N
    fexecve(imageFd, argv.data(), envp.data());
    int failure = errno;
    (void)!::write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  ::close(report[1]);
  ChildEnd end;
  int failure = 0;
  ssize_t n = -1;
  if (child > 0) {
    while ((n = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  if (child < 0) return {execErrorOf(errno)};
  waitFor(child, end);
  if (n == sizeof failure) end.startError = execErrorOf(failure);
  return end;
}

// Back to the machine as it was at EXEC, all but what a dead child cannot
// undo: the media in the drives, the keys it has used up, what is on the
// terminal (repainted).
void takeBack(MachineState& machine, const MachineState& atExec) {
  auto now = std::make_unique<MachineState>();
  changeDriveMedia(machine, [&](DriveSlot*) {
    copyMachineState(*now, machine);
    copyMachineState(machine, atExec);
    for (int drive = 0; drive < kDriveCount; ++drive) {
      DriveSlot& slot = machine.drives[drive];
      const DriveSlot& left = now->drives[drive];
      std::memcpy(slot.mediaPath, left.mediaPath, sizeof slot.mediaPath);
      slot.writeProtected = left.writeProtected;
      slot.mediaChanges = left.mediaChanges;
    }
  });
  machine.keyScriptOffset = now->keyScriptOffset;
  machine.attachCount = now->attachCount;
  machine.terminal.valid = 0;
}

bool ranOutOfKeys(const MachineState& machine, const ChildEnd& end) {
  return machine.headless && !end.signalled && end.exitStatus == kExitScriptExhausted &&
         machine.keyScriptOffset >= machine.keyScriptBytes;
}

// The child may have written the images, changed media and then the
// current directory on the new media: the parent's volumes are read again
// (what the child wrote is no change behind the parent's back), and
// noticing other media must not send the child's directories back to the
// root.
void noticeChildMedia(Drives& drives, MachineState& machine) {
  drives.invalidateAll();
  for (uint8_t drive = 0; drive < kDriveCount; ++drive) {
    char directory[kDosPathBytes];
    std::memcpy(directory, machine.drives[drive].currentDirectory, sizeof directory);
    drives.checkMedia(drive);
    std::memcpy(machine.drives[drive].currentDirectory, directory, sizeof directory);
  }
}

// Runs the suite's `program` as a child (see startSuiteChild) and waits.
ChildEnd runSuiteChild(const SuiteProgram& program, std::string name, int machineFd,
                       std::span<const SuiteProgram> suite) {
  pid_t child = startSuiteChild(program, {std::move(name)}, machineFd, suite);
  if (child < 0) return {execErrorOf(errno)};
  ChildEnd end;
  waitFor(child, end);
  return end;
}

}  // namespace

pid_t startSuiteChild(const SuiteProgram& program, std::vector<std::string> arguments, int machineFd,
                      std::span<const SuiteProgram> suite) {
  std::vector<char*> argv = pointersTo(arguments);
  std::string fd = std::to_string(machineFd);
  pid_t parent = ::getpid();
  std::fflush(nullptr);  // what the parent has buffered is written once, by the parent
  pid_t child = fork();
  if (child != 0) return child;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) _exit(128 + SIGTERM);        // the parent is gone already
  prctl(PR_SET_NAME, std::string(program.name).c_str());  // ps and pgrep name the program, as after exec
  forgetTerminalSignals();
  closeOnExecDescriptors();
  setenv(kMachineFdVariable, fd.c_str(), 1);
  int status = 1;
  try {
    status = program.entry(ProgramStart{int(argv.size() - 1), argv.data(), suite});
  } catch (...) {
    // The entry reports its own failures; nothing may unwind into the
    // parent's frames, which this process holds as copies.
  }
  std::fflush(nullptr);
  _exit(status);
}

DosStatus Dos::execute(const char* program) {
  auto resolved = resolveFile(program);
  if (!resolved.ok()) return {resolved.error};
  if (resolved.value.path.empty()) return {DosError::FileNotFound};
  auto volume = volumeOf(resolved.value.drive);
  if (!volume.ok()) return {volume.error};
  const SuiteProgram* builtIn = nullptr;
  UniqueFd image;
  auto file = volume.value->open(resolved.value.path, OpenAccess::Read);
  if (file.ok()) {
    auto loaded = loadImage(*file.value);
    file.value->close().ignore();  // only read
    if (!loaded.ok()) return {loaded.error};
    image = std::move(loaded.value);
  } else {
    builtIn = file.error == DosError::FileNotFound ? builtInProgram(pc_.suite(), resolved.value.path.back()) : nullptr;
    if (!builtIn) return {asReadError(file.error)};
  }
  MachineState& machine = pc_.machine();
  if (pc_.machineFd() < 0 || machine.freeParagraphs < kProgramLoadParagraphs) return {DosError::InsufficientMemory};
  std::string name = builtIn ? std::string(builtIn->name) : programNameOf(resolved.value.path.back());

  pc_.present();
  pc_.storeTypedAhead();
  // What cannot be written now fails again, and is reported, at the
  // child's first access to it.
  drives_.flushAll().ignore();
  auto atExec = std::make_unique<MachineState>(machine);
  machine.freeParagraphs = static_cast<uint16_t>(machine.freeParagraphs - kProgramLoadParagraphs);
  ChildEnd end = builtIn ? runSuiteChild(*builtIn, name, pc_.machineFd(), pc_.suite())
                         : runChild(image.get(), name, pc_.machineFd());
  if (end.startError != DosError::None) {
    machine.freeParagraphs = atExec->freeParagraphs;
    return {end.startError};
  }
  if (ranOutOfKeys(machine, end)) throw KeyScriptExhausted("DOS 4Bh (the child " + name + " ran out of keys)");
  if (end.signalled) takeBack(machine, *atExec);
  machine.freeParagraphs = atExec->freeParagraphs;
  noticeChildMedia(drives_, machine);
  pc_.display().reclaim(end.signalled || machine.attachCount == atExec->attachCount);
  return {};
}

}  // namespace zel

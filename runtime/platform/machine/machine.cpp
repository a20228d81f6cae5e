#include "runtime/platform/machine/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace zel {

namespace {

// Sizes and maps the record file `fd` and puts a fresh machine in it.
MachineState* freshMachineIn(int fd) {
  if (ftruncate(fd, sizeof(MachineState)) != 0) {
    std::string reason = std::strerror(errno);
    close(fd);
    throw std::runtime_error("cannot size the machine record (" + std::to_string(sizeof(MachineState)) +
                             " bytes): " + reason);
  }
  void* memory = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    throw std::runtime_error("cannot map the machine record");
  }
  auto* state = new (memory) MachineState;
  // Text memory of a freshly set mode 3: blanks in light grey on black.
  for (int cell = 0; cell < kScreenRows * kScreenColumns; ++cell) {
    state->textMemory[cell * 2] = ' ';
    state->textMemory[cell * 2 + 1] = 0x07;
  }
  return state;
}

}  // namespace

std::unique_ptr<Machine> Machine::create() {
  int fd = memfd_create("zelut-machine", 0);
  if (fd < 0) throw std::runtime_error("cannot create the machine record");
  return std::unique_ptr<Machine>(new Machine(freshMachineIn(fd), fd, sizeof(MachineState)));
}

void Machine::loadKeyScript(std::string_view script) {
  if (script.size() > size_t{kKeyScriptBytes}) throw std::runtime_error("the key script is too long");
  size_t bytes = sizeof(MachineState) + script.size();
  if (bytes > mappedBytes_) {
    if (ftruncate(fd_, off_t(bytes)) != 0)
      throw std::runtime_error("cannot make room for the key script (" + std::to_string(script.size()) +
                               " bytes) in the machine record: " + std::strerror(errno));
    void* memory = mremap(state_, mappedBytes_, bytes, MREMAP_MAYMOVE);
    if (memory == MAP_FAILED) throw std::runtime_error("cannot map the machine record's key script");
    state_ = static_cast<MachineState*>(memory);
    mappedBytes_ = bytes;
  }
  std::memcpy(reinterpret_cast<char*>(state_ + 1), script.data(), script.size());
  state_->keyScriptBytes = static_cast<uint32_t>(script.size());
  state_->keyScriptOffset = 0;
  state_->headless = 1;
}

std::string_view keyScriptOf(const MachineState& machine) {
  return std::string_view(reinterpret_cast<const char*>(&machine + 1), machine.keyScriptBytes);
}

std::unique_ptr<Machine> Machine::attach(int fd, bool observer) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(MachineState)) ||
      info.st_size > static_cast<off_t>(sizeof(MachineState) + kKeyScriptBytes))
    throw std::runtime_error("the shared machine record does not fit this program");
  size_t bytes = size_t(info.st_size);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("cannot map the shared machine record");
  auto* state = static_cast<MachineState*>(memory);
  if (std::memcmp(state->magic, kMachineMagic, sizeof(kMachineMagic)) != 0 ||
      state->sizeBytes != sizeof(MachineState) || sizeof(MachineState) + state->keyScriptBytes > bytes) {
    munmap(memory, bytes);
    throw std::runtime_error("the shared machine record does not fit this program");
  }
  if (!observer) __atomic_add_fetch(&state->attachCount, 1, __ATOMIC_RELAXED);
  return std::unique_ptr<Machine>(new Machine(state, fd, bytes));
}

namespace {

// A change of the media fields takes microseconds; one that stays in
// progress this long belongs to a writer that died in the middle of it.
constexpr auto kStuckChange = std::chrono::milliseconds(100);

std::atomic_ref<uint32_t> mediaSequenceOf(const MachineState& machine) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(machine.mediaSequence));
}

DriveMedia copyMedia(const DriveSlot& slot) {
  DriveMedia media;
  media.kind = slot.kind;
  media.writeProtected = slot.writeProtected != 0;
  media.mediaChanges = slot.mediaChanges;
  media.path.assign(slot.mediaPath, strnlen(slot.mediaPath, sizeof slot.mediaPath));
  return media;
}

}  // namespace

// A sequence lock: the reading is taken again when a change began or ended
// while it was taken.
DriveMedia readDriveMedia(const MachineState& machine, int drive) {
  auto sequence = mediaSequenceOf(machine);
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    uint32_t before = sequence.load(std::memory_order_acquire);
    DriveMedia media = copyMedia(machine.drives[drive]);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) == 0 && sequence.load(std::memory_order_relaxed) == before) return media;
    if (std::chrono::steady_clock::now() - start > kStuckChange) return media;
    std::this_thread::yield();
  }
}

uint32_t readMediaChanges(const MachineState& machine, int drive) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(machine.drives[drive].mediaChanges))
      .load(std::memory_order_acquire);
}

namespace detail {

uint32_t lockDriveMedia(MachineState& machine) {
  auto sequence = mediaSequenceOf(machine);
  uint32_t seen = sequence.load(std::memory_order_relaxed);
  auto since = std::chrono::steady_clock::now();
  for (;;) {
    uint32_t current = sequence.load(std::memory_order_relaxed);
    if ((current & 1) == 0) {
      if (sequence.compare_exchange_weak(current, current + 1, std::memory_order_acquire)) return current + 1;
      continue;
    }
    auto now = std::chrono::steady_clock::now();
    if (current != seen) {  // another writer is making progress
      seen = current;
      since = now;
    } else if (now - since > kStuckChange &&
               sequence.compare_exchange_strong(current, current + 2, std::memory_order_acquire)) {
      return current + 2;  // odd still: the dead writer's change is ours to finish
    }
    std::this_thread::yield();
  }
}

void unlockDriveMedia(MachineState& machine, uint32_t held) {
  mediaSequenceOf(machine).store(held + 1, std::memory_order_release);
}

}  // namespace detail

void countMediaChange(MachineState& machine, int drive, uint32_t mediaChanges) {
  changeDriveMedia(machine, [&](DriveSlot* drives) {
    if (drives[drive].mediaChanges == mediaChanges) ++drives[drive].mediaChanges;
  });
}

bool setHostPath(char (&field)[kHostPathBytes], std::string_view path) {
  if (!fitsHostPath(path)) return false;
  std::memcpy(field, path.data(), path.size());
  std::memset(field + path.size(), 0, sizeof field - path.size());
  return true;
}

void copyMachineState(MachineState& to, const MachineState& from) {
  static_assert(
      offsetof(MachineState, mediaSequence) + sizeof(uint32_t) + alignof(MachineState) >= sizeof(MachineState),
      "the media lock is the record's last field");
  std::memcpy(static_cast<void*>(&to), &from, offsetof(MachineState, mediaSequence));
}

Machine::Machine(MachineState* state, int fd, size_t mappedBytes) : state_(state), fd_(fd), mappedBytes_(mappedBytes) {}

Machine::~Machine() {
  munmap(state_, mappedBytes_);
  if (fd_ >= 0) close(fd_);
}

}  // namespace zel

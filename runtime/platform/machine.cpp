#include "runtime/platform/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace zel {

namespace {

// Sizes and maps the record file `fd` and puts a fresh machine in it.
MachineState* freshMachineIn(int fd) {
  if (ftruncate(fd, sizeof(MachineState)) != 0) {
    close(fd);
    throw std::runtime_error("cannot size the machine record");
  }
  void* memory = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    throw std::runtime_error("cannot map the machine record");
  }
  auto* state = new (memory) MachineState;  // default-initialised: the key script stays untouched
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
  return std::unique_ptr<Machine>(new Machine(freshMachineIn(fd), fd));
}

std::unique_ptr<Machine> Machine::attach(int fd, bool observer) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size != static_cast<off_t>(sizeof(MachineState)))
    throw std::runtime_error("the shared machine record does not fit this program");
  void* memory = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("cannot map the shared machine record");
  auto* state = static_cast<MachineState*>(memory);
  if (std::memcmp(state->magic, kMachineMagic, sizeof(kMachineMagic)) != 0 || state->sizeBytes != sizeof(MachineState)) {
    munmap(memory, sizeof(MachineState));
    throw std::runtime_error("the shared machine record does not fit this program");
  }
  if (!observer) __atomic_add_fetch(&state->attachCount, 1, __ATOMIC_RELAXED);
  return std::unique_ptr<Machine>(new Machine(state, fd));
}

Machine::Machine(MachineState* state, int fd) : state_(state), fd_(fd) {}

Machine::~Machine() {
  munmap(state_, sizeof(MachineState));
  if (fd_ >= 0) close(fd_);
}

}  // namespace zel

#pragma once
// The MS-DOS services the programs call (INT 21h by function, INT 29h),
// with DOS 3.3 semantics, on the machine record and the drives' volumes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runtime/platform/dos/doserror.h"
#include "runtime/platform/dos/dospath.h"
#include "runtime/platform/dos/drives.h"
#include "runtime/platform/dos/volume.h"

namespace zel {

class Pc;

struct DosDate {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t dayOfWeek = 0;
};

struct DosTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

inline constexpr int kHandleCount = 40;      // handles 0-4 are the standard devices
inline constexpr int kFirstFileHandle = 5;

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
  // characters and the CR from buffer[2] on.
  void bufferedInput(uint8_t* buffer);
  // INT 29h: fast console output.
  void fastOutput(uint8_t character);

  // --- Drives ---
  // 19h: the current drive, 0 = A.
  uint8_t currentDrive() const;
  // 0Eh: selects a drive if it exists; returns the number of drive letters.
  uint8_t selectDrive(uint8_t drive);

  // --- Date and time ---
  DosDate getDate() const;  // 2Ah
  DosTime getTime() const;  // 2Ch

  // --- Files ---
  // 3Dh: opens a file; AL bits 0-2 the access (0 read, 1 write, 2 both).
  DosResult<uint16_t> openFile(const char* name, uint8_t mode);
  // 3Eh.
  DosStatus closeFile(uint16_t handle);
  // 3Fh: reads up to buffer.size() bytes; 0 at end of file.
  DosResult<uint16_t> readFile(uint16_t handle, std::span<uint8_t> buffer);

  // The program ends (4Ch): every handle closed, every cache written.
  void endProgram();

  Drives& drives() { return drives_; }

 private:
  struct OpenFile {
    std::unique_ptr<VolumeFile> file;
    OpenAccess access = OpenAccess::Read;
  };
  DosResult<ResolvedPath> resolve(const char* name, bool wildcards = false) const;
  OpenFile* openFileOf(uint16_t handle);
  void echoLineCharacter(uint8_t character);
  void eraseLineCharacter(uint8_t character);

  Pc& pc_;
  Drives drives_;
  std::array<OpenFile, kHandleCount> handles_{};
  uint8_t pendingScanCode_ = 0;
  bool scanCodePending_ = false;
};

}  // namespace zel

#pragma once
// What a program sees of the PC: the BIOS and DOS services it calls, and
// the pace at which its screen is shown. Nothing else of the machine is
// reachable from here (not the machine record, the display, the diskette
// drives or the drive table); buffers cross as spans.
//
// Each service is the PC's own of the same name, with the same spans and
// typed constants (base/pctypes.h); its contract is written once, beside
// the PC's service in bios.h or dos.h. What follows names the functions.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/diskettestatus.h"
#include "base/doserror.h"
#include "base/keypair.h"
#include "base/pctypes.h"
#include "base/screenview.h"
#include "runtime/layer.h"

namespace zel {

class Pc;

class BiosServices {
 public:
  virtual ~BiosServices() = default;
  // INT 10h.
  virtual void setVideoMode(uint8_t mode) = 0;
  virtual void setCursorShape(uint8_t startLine, uint8_t endLine) = 0;
  virtual void setCursorPosition(uint8_t page, uint8_t row, uint8_t column) = 0;
  virtual CursorInfo readCursor(uint8_t page) const = 0;
  virtual CharAttr readCharAttr(uint8_t page) const = 0;
  virtual void writeCharAttr(uint8_t character, uint8_t attribute, uint8_t page, uint16_t count) = 0;
  virtual void setBackgroundColour(uint8_t colour) = 0;
  virtual void writeTeletype(uint8_t character) = 0;
  virtual uint8_t videoMode() const = 0;
  virtual uint8_t readOverscan() const = 0;
  virtual void setOverscan(uint8_t colour) = 0;
  virtual void writeString(uint8_t mode, uint8_t page, uint8_t attribute, uint8_t row, uint8_t column,
                           std::string_view text) = 0;
  // The colour text memory at B800h: 80 x 25 cells of character and
  // attribute, as a program reads and writes it directly.
  virtual std::span<uint8_t, kTextMemoryBytes> textMemory() = 0;
  // INT 11h, OUT, INT 16h 00h.
  virtual uint16_t equipmentList() const = 0;
  virtual void writePort(uint16_t port, uint8_t value) = 0;
  virtual KeyPair readKey() = 0;
  // INT 17h 02h: the status of printer DX = `printer` (0 = LPT1); 90h
  // ready, 08h offline, 28h out of paper, C8h power off.
  virtual uint8_t printerStatus(uint8_t printer) const = 0;
  // INT 13h 05h, 17h.
  virtual DisketteStatus formatTrack(uint8_t sectorCount, uint8_t cylinder, uint8_t head, uint8_t drive,
                                     std::span<const uint8_t> addressFields) = 0;
  virtual DisketteStatus setMediaType(uint8_t mediaType, uint8_t drive) = 0;
};

class DosServices {
 public:
  using AbsoluteResult = AbsoluteDiskResult;
  virtual ~DosServices() = default;
  // Console: 02h, 07h, 0Ah, INT 29h.
  virtual void displayOutput(uint8_t character) = 0;
  virtual uint8_t directInputNoEcho() = 0;
  virtual void bufferedInput(std::span<uint8_t> buffer) = 0;
  virtual void fastOutput(uint8_t character) = 0;
  virtual void fastOutput(std::span<const uint8_t> characters) = 0;
  // Printer: 05h.
  virtual void printerOutput(uint8_t character) = 0;
  virtual void printerOutput(std::span<const uint8_t> characters) = 0;
  // Drives: 19h, 0Eh, 0Dh, 36h, 47h.
  virtual uint8_t currentDrive() const = 0;
  virtual uint8_t selectDrive(uint8_t drive) = 0;
  virtual void diskReset() = 0;
  virtual DosResult<DiskFree> diskFree(uint8_t drive) = 0;
  virtual DosStatus currentDirectory(uint8_t drive, std::span<char, kCurrentDirectoryBytes> path) = 0;
  // Date and time: 2Ah, 2Ch.
  virtual DosDate getDate() const = 0;
  virtual DosTime getTime() const = 0;
  // Files: 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 57h, 44h AL 0, 39h, 3Bh, 41h, 60h.
  virtual DosResult<uint16_t> createFile(const char* name, uint8_t attributes) = 0;
  virtual DosResult<uint16_t> openFile(const char* name, OpenMode mode) = 0;
  virtual DosStatus closeFile(uint16_t handle) = 0;
  virtual DosResult<uint16_t> readFile(uint16_t handle, std::span<uint8_t> buffer) = 0;
  virtual DosResult<uint16_t> writeFile(uint16_t handle, std::span<const uint8_t> data) = 0;
  virtual DosResult<uint32_t> seekFile(uint16_t handle, SeekMethod method, int32_t offset) = 0;
  virtual DosStatus fileDateTime(uint16_t handle, DateTimeFunction function, uint16_t& time, uint16_t& date) = 0;
  virtual DosResult<uint16_t> deviceInformation(uint16_t handle) = 0;
  virtual DosStatus makeDirectory(const char* path) = 0;
  virtual DosStatus changeDirectory(const char* path) = 0;
  virtual DosStatus deleteFile(const char* path) = 0;
  virtual DosStatus trueName(const char* name, std::span<char, kTrueNameBytes> canonical) = 0;
  // Searches: 1Ah, 4Eh, 4Fh; FCBs 11h, 13h, 16h, 17h.
  virtual void setTransferArea(std::span<uint8_t> area) = 0;
  virtual DosStatus findFirst(const char* pattern, uint16_t attributes) = 0;
  virtual DosStatus findNext() = 0;
  virtual uint8_t fcbSearchFirst(std::span<uint8_t> fcb) = 0;
  virtual uint8_t fcbDelete(std::span<uint8_t> fcb) = 0;
  virtual uint8_t fcbCreate(std::span<uint8_t> fcb) = 0;
  virtual uint8_t fcbRename(std::span<uint8_t> fcb) = 0;
  // Switches: 2Eh, 54h, the parameter table of vector 1Eh.
  virtual void setVerify(bool on) = 0;
  virtual bool verify() const = 0;
  virtual std::span<uint8_t, kDiskParameterBytes> diskParameterTable() = 0;
  // Memory: 48h, 49h, and the bytes of an allocated block.
  virtual DosResult<uint16_t> allocateMemory(uint16_t paragraphs, uint16_t& largestParagraphs) = 0;
  virtual DosStatus freeMemory(uint16_t segment) = 0;
  virtual std::span<uint8_t> memoryAt(uint16_t segment) = 0;
  // INT 25h, 26h.
  virtual AbsoluteResult absoluteRead(uint8_t drive, uint16_t count, uint16_t firstSector,
                                      std::span<uint8_t> buffer) = 0;
  virtual AbsoluteResult absoluteWrite(uint8_t drive, uint16_t count, uint16_t firstSector,
                                       std::span<const uint8_t> data) = 0;
  // 4Bh and the program's end (4Ch).
  virtual DosStatus execute(const char* program) = 0;
  virtual void endProgram() = 0;
};

// The services of one PC, for one program run.
class Services {
 public:
  // `pc` outlives the services.
  explicit Services(Pc& pc);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  BiosServices& bios();
  DosServices& dos();
  // During long work: shows the screen at most 60 times a second.
  void tick();
  // Shows the screen now.
  void present();

 private:
  class BiosAdapter;
  class DosAdapter;
  Pc& pc_;
  std::unique_ptr<BiosAdapter> bios_;
  std::unique_ptr<DosAdapter> dos_;
};

}  // namespace zel

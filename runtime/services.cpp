// The services facade over the PC's BIOS and DOS: each call goes to the
// service of the same name, which takes the same spans and constants.
#include "runtime/services.h"

#include "runtime/platform/bios/bios.h"
#include "runtime/platform/dos/dos.h"
#include "runtime/platform/pc.h"

namespace zel {

class Services::BiosAdapter final : public BiosServices {
 public:
  explicit BiosAdapter(Pc& pc) : pc_(pc), bios_(pc.bios()) {}
  void setVideoMode(uint8_t mode) override { bios_.setVideoMode(mode); }
  void setCursorShape(uint8_t startLine, uint8_t endLine) override { bios_.setCursorShape(startLine, endLine); }
  void setCursorPosition(uint8_t page, uint8_t row, uint8_t column) override {
    bios_.setCursorPosition(page, row, column);
  }
  CursorInfo readCursor(uint8_t page) const override { return bios_.readCursor(page); }
  CharAttr readCharAttr(uint8_t page) const override { return bios_.readCharAttr(page); }
  void writeCharAttr(uint8_t character, uint8_t attribute, uint8_t page, uint16_t count) override {
    bios_.writeCharAttr(character, attribute, page, count);
  }
  void setBackgroundColour(uint8_t colour) override { bios_.setBackgroundColour(colour); }
  void writeTeletype(uint8_t character) override { bios_.writeTeletype(character); }
  uint8_t videoMode() const override { return bios_.videoMode(); }
  uint8_t readOverscan() const override { return bios_.readOverscan(); }
  void setOverscan(uint8_t colour) override { bios_.setOverscan(colour); }
  void writeString(uint8_t mode, uint8_t page, uint8_t attribute, uint8_t row, uint8_t column,
                   std::string_view text) override {
    bios_.writeString(mode, page, attribute, row, column, text);
  }
  std::span<uint8_t, kTextMemoryBytes> textMemory() override {
    return std::span<uint8_t, kTextMemoryBytes>(pc_.machine().textMemory, kTextMemoryBytes);
  }
  uint16_t equipmentList() const override { return bios_.equipmentList(); }
  void writePort(uint16_t port, uint8_t value) override { bios_.writePort(port, value); }
  KeyPair readKey() override { return bios_.readKey(); }
  uint8_t printerStatus(uint8_t printer) const override { return bios_.printerStatus(printer); }
  DisketteStatus formatTrack(uint8_t sectorCount, uint8_t cylinder, uint8_t head, uint8_t drive,
                             std::span<const uint8_t> addressFields) override {
    return bios_.formatTrack(sectorCount, cylinder, head, drive, addressFields);
  }
  DisketteStatus setMediaType(uint8_t mediaType, uint8_t drive) override {
    return bios_.setMediaType(mediaType, drive);
  }

 private:
  Pc& pc_;
  Bios& bios_;
};

class Services::DosAdapter final : public DosServices {
 public:
  explicit DosAdapter(Dos& dos) : dos_(dos) {}
  void displayOutput(uint8_t character) override { dos_.displayOutput(character); }
  void printerOutput(uint8_t character) override { dos_.printerOutput(character); }
  void printerOutput(std::span<const uint8_t> characters) override { dos_.printerOutput(characters); }
  uint8_t directInputNoEcho() override { return dos_.directInputNoEcho(); }
  void bufferedInput(std::span<uint8_t> buffer) override { dos_.bufferedInput(buffer); }
  void fastOutput(uint8_t character) override { dos_.fastOutput(character); }
  void fastOutput(std::span<const uint8_t> characters) override { dos_.fastOutput(characters); }
  uint8_t currentDrive() const override { return dos_.currentDrive(); }
  uint8_t selectDrive(uint8_t drive) override { return dos_.selectDrive(drive); }
  void diskReset() override { dos_.diskReset(); }
  DosResult<DiskFree> diskFree(uint8_t drive) override { return dos_.diskFree(drive); }
  DosStatus currentDirectory(uint8_t drive, std::span<char, kCurrentDirectoryBytes> path) override {
    return dos_.currentDirectory(drive, path);
  }
  DosDate getDate() const override { return dos_.getDate(); }
  DosTime getTime() const override { return dos_.getTime(); }
  DosResult<uint16_t> createFile(const char* name, uint8_t attributes) override {
    return dos_.createFile(name, attributes);
  }
  DosResult<uint16_t> openFile(const char* name, OpenMode mode) override { return dos_.openFile(name, mode); }
  DosStatus closeFile(uint16_t handle) override { return dos_.closeFile(handle); }
  DosResult<uint16_t> readFile(uint16_t handle, std::span<uint8_t> buffer) override {
    return dos_.readFile(handle, buffer);
  }
  DosResult<uint16_t> writeFile(uint16_t handle, std::span<const uint8_t> data) override {
    return dos_.writeFile(handle, data);
  }
  DosResult<uint32_t> seekFile(uint16_t handle, SeekMethod method, int32_t offset) override {
    return dos_.seekFile(handle, method, offset);
  }
  DosStatus fileDateTime(uint16_t handle, DateTimeFunction function, uint16_t& time, uint16_t& date) override {
    return dos_.fileDateTime(handle, function, time, date);
  }
  DosResult<uint16_t> deviceInformation(uint16_t handle) override { return dos_.deviceInformation(handle); }
  DosStatus makeDirectory(const char* path) override { return dos_.makeDirectory(path); }
  DosStatus changeDirectory(const char* path) override { return dos_.changeDirectory(path); }
  DosStatus deleteFile(const char* path) override { return dos_.deleteFile(path); }
  DosStatus trueName(const char* name, std::span<char, kTrueNameBytes> canonical) override {
    return dos_.trueName(name, canonical);
  }
  void setTransferArea(std::span<uint8_t> area) override { dos_.setTransferArea(area); }
  DosStatus findFirst(const char* pattern, uint16_t attributes) override { return dos_.findFirst(pattern, attributes); }
  DosStatus findNext() override { return dos_.findNext(); }
  uint8_t fcbSearchFirst(std::span<uint8_t> fcb) override { return dos_.fcbSearchFirst(fcb); }
  uint8_t fcbDelete(std::span<uint8_t> fcb) override { return dos_.fcbDelete(fcb); }
  uint8_t fcbCreate(std::span<uint8_t> fcb) override { return dos_.fcbCreate(fcb); }
  uint8_t fcbRename(std::span<uint8_t> fcb) override { return dos_.fcbRename(fcb); }
  void setVerify(bool on) override { dos_.setVerify(on); }
  bool verify() const override { return dos_.verify(); }
  std::span<uint8_t, kDiskParameterBytes> diskParameterTable() override { return dos_.diskParameterTable(); }
  DosResult<uint16_t> allocateMemory(uint16_t paragraphs, uint16_t& largestParagraphs) override {
    return dos_.allocateMemory(paragraphs, largestParagraphs);
  }
  DosStatus freeMemory(uint16_t segment) override { return dos_.freeMemory(segment); }
  std::span<uint8_t> memoryAt(uint16_t segment) override { return dos_.memoryAt(segment); }
  AbsoluteResult absoluteRead(uint8_t drive, uint16_t count, uint16_t firstSector, std::span<uint8_t> buffer) override {
    return dos_.absoluteRead(drive, count, firstSector, buffer);
  }
  AbsoluteResult absoluteWrite(uint8_t drive, uint16_t count, uint16_t firstSector,
                               std::span<const uint8_t> data) override {
    return dos_.absoluteWrite(drive, count, firstSector, data);
  }
  DosStatus execute(const char* program) override { return dos_.execute(program); }
  void endProgram() override { dos_.endProgram(); }

 private:
  Dos& dos_;
};

Services::Services(Pc& pc)
    : pc_(pc), bios_(std::make_unique<BiosAdapter>(pc)), dos_(std::make_unique<DosAdapter>(pc.dos())) {}

Services::~Services() = default;

BiosServices& Services::bios() { return *bios_; }
DosServices& Services::dos() { return *dos_; }
void Services::tick() { pc_.tick(); }
void Services::present() { pc_.present(); }

}  // namespace zel

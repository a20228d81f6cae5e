// Handle and path services: current directory per drive, create, write,
// seek, truncate, read, date and time, access rules, damaged sectors and
// the confinement of DOS paths to the mapped folder.
#include "runtime/platform/machine/clock.h"
#include "tests/unit/dos/dostestutil.h"

namespace zel {
namespace {

using dostest::Image;
namespace fs = std::filesystem;

std::string currentDirectoryOf(Dos& dos, uint8_t drive) {
  char path[64] = {};
  DosStatus status = dos.currentDirectory(drive, path);
  return status.ok() ? std::string(path) : "error " + std::to_string(int(status.error));
}

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(DosDirectories, EachDriveKeepsItsCurrentDirectory) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  image.mkdir("SUB");
  image.add("SUB/INNER.TXT", "inner");
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  ASSERT_TRUE(dos.makeDirectory("dir1").ok());
  ASSERT_TRUE(dos.makeDirectory("C:\\DIR1\\sub").ok());
  EXPECT_EQ(dos.makeDirectory("dir1").error, DosError::AccessDenied) << "exists";
  EXPECT_EQ(dos.makeDirectory("nodir\\new").error, DosError::PathNotFound);

  ASSERT_TRUE(dos.changeDirectory("dir1\\sub").ok());
  EXPECT_EQ(std::string(pc.machine().drives[2].currentDirectory), "DIR1\\SUB");
  EXPECT_EQ(currentDirectoryOf(dos, 0), "DIR1\\SUB");
  ASSERT_TRUE(dos.changeDirectory("A:sub").ok());
  EXPECT_EQ(currentDirectoryOf(dos, 1), "SUB");
  EXPECT_EQ(currentDirectoryOf(dos, 3), "DIR1\\SUB") << "C: keeps its own";
  auto inner = dos.openFile("A:INNER.TXT", OpenMode::Read);
  EXPECT_TRUE(inner.ok()) << "relative to A:'s directory";
  if (inner.ok()) {
    EXPECT_TRUE(dos.closeFile(inner.value).ok());
  }

  ASSERT_TRUE(dos.changeDirectory("..").ok());
  EXPECT_EQ(currentDirectoryOf(dos, 3), "DIR1");
  ASSERT_TRUE(dos.changeDirectory("\\").ok());
  EXPECT_EQ(currentDirectoryOf(dos, 3), "");
  EXPECT_EQ(dos.changeDirectory("nodir").error, DosError::PathNotFound);
  pc.driveC().write("file.txt", "x");
  EXPECT_EQ(dos.changeDirectory("file.txt").error, DosError::PathNotFound) << "a file is no directory";
  EXPECT_EQ(currentDirectoryOf(dos, 7), "error " + std::to_string(int(DosError::InvalidDrive)));

  dostest::insert(pc, 0, image.path());
  EXPECT_EQ(currentDirectoryOf(dos, 1), "") << "other media: back to the root";
}

TEST(DosDirectories, CurrentDirectoryFitsIn64Bytes) {
  test::TestPc pc;
  fs::path deep = pc.driveC().path();
  std::string dosPath;
  for (int level = 0; level < 8; ++level) {
    std::string name = "LEVEL00" + std::to_string(level);
    deep /= name;
    dosPath += (level ? "\\" : "") + name;
    fs::create_directory(deep);
  }
  Dos& dos = pc.pc().dos();
  std::string seven = dosPath.substr(0, 7 * 9 - 1);  // 62 characters
  ASSERT_TRUE(dos.changeDirectory(("\\" + seven).c_str()).ok());
  EXPECT_EQ(currentDirectoryOf(dos, 0), seven);
  EXPECT_EQ(dos.changeDirectory(("\\" + dosPath).c_str()).error, DosError::PathNotFound) << "71 characters";
  EXPECT_EQ(currentDirectoryOf(dos, 0), seven);
}

TEST(DosFiles, CreateWriteSeekTruncateAndReadBack) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  test::TestPc pc;
  ASSERT_TRUE(startTestClock(pc.machine(), "1994-06-15 13:45:30"));
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  std::vector<uint8_t> data = fattest::pattern(3000, 7);
  auto handle = dos.createFile("A:DATA.BIN", 0);
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(dos.writeFile(handle.value, data).value, 3000);
  EXPECT_EQ(dos.seekFile(handle.value, SeekMethod::FromEnd, 0).value, 3000u);
  EXPECT_EQ(dos.seekFile(handle.value, SeekMethod::FromStart, 1000).value, 1000u);
  EXPECT_EQ(dos.writeFile(handle.value, {}).value, 0) << "a write of 0 bytes truncates";
  EXPECT_EQ(dos.seekFile(handle.value, SeekMethod::FromEnd, 0).value, 1000u);
  EXPECT_EQ(dos.seekFile(handle.value, SeekMethod::FromPosition, -10).value, 990u);
  std::array<uint8_t, 100> tail{};
  EXPECT_EQ(dos.readFile(handle.value, tail).value, 10);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 10, data.begin() + 990));
  EXPECT_EQ(dos.seekFile(handle.value, static_cast<SeekMethod>(3), 0).error, DosError::InvalidFunction);
  ASSERT_TRUE(dos.closeFile(handle.value).ok());

  auto found = dostest::findAll(dos, "A:DATA.BIN", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].date, 14 << 9 | 6 << 5 | 15) << "dated by the DOS clock";
  dos.endProgram();
  EXPECT_TRUE(dostest::fsckClean(image.path()));
  std::string copied = image.contents("DATA.BIN");
  EXPECT_EQ(std::vector<uint8_t>(copied.begin(), copied.end()),
            std::vector<uint8_t>(data.begin(), data.begin() + 1000));
  EXPECT_NE(image.listing().find("1994-06-15"), std::string::npos);
}

TEST(DosFiles, DateAndTimeOfAnOpenFile) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  image.add("STAMP.TXT", "x");
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  auto handle = dos.openFile("A:STAMP.TXT", OpenMode::ReadWrite);
  ASSERT_TRUE(handle.ok());
  uint16_t time = 10 << 11 | 20 << 5 | 15, date = 11 << 9 | 3 << 5 | 4;  // 1991-03-04 10:20:30
  ASSERT_TRUE(dos.fileDateTime(handle.value, DateTimeFunction::Set, time, date).ok());
  uint16_t readTime = 0, readDate = 0;
  ASSERT_TRUE(dos.fileDateTime(handle.value, DateTimeFunction::Get, readTime, readDate).ok());
  EXPECT_EQ(readTime, time);
  EXPECT_EQ(readDate, date);
  EXPECT_EQ(dos.fileDateTime(handle.value, static_cast<DateTimeFunction>(2), readTime, readDate).error,
            DosError::InvalidFunction);
  ASSERT_TRUE(dos.closeFile(handle.value).ok());
  dos.endProgram();
  EXPECT_NE(image.listing().find("1991-03-04  10:20"), std::string::npos) << image.listing();
  EXPECT_TRUE(dostest::fsckClean(image.path()));
}

// The printer as a handle: 57h gets the moment of the open and keeps what
// is set, as DOS does for any device; 44h tells it from a file; a device
// name is never deleted.
TEST(DosFiles, ThePrinterHandleKeepsADateAndIsADevice) {
  test::TestPc pc;
  ASSERT_TRUE(startTestClock(pc.machine(), "1994-06-15 13:45:30"));
  Dos& dos = pc.pc().dos();
  auto printer = dos.openFile("PRN", OpenMode::Read);
  ASSERT_TRUE(printer.ok());
  uint16_t time = 0, date = 0;
  ASSERT_TRUE(dos.fileDateTime(printer.value, DateTimeFunction::Get, time, date).ok());
  EXPECT_EQ(date, packDosDate({1994, 6, 15}));
  EXPECT_GE(time, packDosTime({1994, 6, 15, 3, 13, 45, 30, 0}));
  uint16_t setTime = 10 << 11 | 20 << 5 | 15, setDate = 11 << 9 | 3 << 5 | 4;
  ASSERT_TRUE(dos.fileDateTime(printer.value, DateTimeFunction::Set, setTime, setDate).ok());
  ASSERT_TRUE(dos.fileDateTime(printer.value, DateTimeFunction::Get, time, date).ok());
  EXPECT_EQ(time, setTime);
  EXPECT_EQ(date, setDate);
  EXPECT_EQ(dos.fileDateTime(printer.value, static_cast<DateTimeFunction>(2), time, date).error,
            DosError::InvalidFunction);
  auto information = dos.deviceInformation(printer.value);
  ASSERT_TRUE(information.ok());
  EXPECT_NE(information.value & kDeviceHandle, 0);

  auto file = dos.createFile("C:PLAIN.TXT", 0);
  ASSERT_TRUE(file.ok());
  information = dos.deviceInformation(file.value);
  ASSERT_TRUE(information.ok());
  EXPECT_EQ(information.value, 2) << "a file of drive C, no device bit";
  EXPECT_EQ(dos.deviceInformation(40).error, DosError::InvalidHandle);
  ASSERT_TRUE(dos.closeFile(file.value).ok());
  ASSERT_TRUE(dos.closeFile(printer.value).ok());
  for (const char* device : {"PRN", "C:LPT1", "NUL"})
    EXPECT_EQ(dos.deleteFile(device).error, DosError::AccessDenied) << device;
  dos.endProgram();
}

TEST(DosFiles, AccessModesAndReadOnlyFiles) {
  test::TestPc pc;
  pc.driveC().write("data.txt", "data");
  pc.driveC().write("locked.txt", "locked");
  fs::permissions(pc.driveC().path() / "locked.txt", fs::perms::owner_read);
  Dos& dos = pc.pc().dos();
  std::array<uint8_t, 8> buffer{};
  auto reading = dos.openFile("data.txt", OpenMode::Read);
  ASSERT_TRUE(reading.ok());
  EXPECT_EQ(dos.writeFile(reading.value, bytesOf("x")).error, DosError::AccessDenied);
  auto writing = dos.openFile("data.txt", OpenMode::Write);
  ASSERT_TRUE(writing.ok());
  EXPECT_EQ(dos.readFile(writing.value, buffer).error, DosError::AccessDenied);
  EXPECT_EQ(dos.openFile("data.txt", static_cast<OpenMode>(3)).error, DosError::InvalidAccess);
  EXPECT_EQ(dos.openFile("locked.txt", OpenMode::Write).error, DosError::AccessDenied);
  EXPECT_EQ(dos.deleteFile("locked.txt").error, DosError::AccessDenied);
  EXPECT_EQ(dos.createFile("locked.txt", 0).error, DosError::AccessDenied);
  EXPECT_EQ(dos.createFile("new.txt", attr::kVolumeLabel).error, DosError::AccessDenied);
  EXPECT_EQ(dos.deleteFile("missing.txt").error, DosError::FileNotFound);
  EXPECT_EQ(dos.readFile(99, buffer).error, DosError::InvalidHandle);
}

TEST(DosFiles, TwentyHandlesAndAllClosedAtProgramEnd) {
  test::TestPc pc;
  pc.driveC().write("shared.txt", "shared");
  Dos& dos = pc.pc().dos();
  std::vector<uint16_t> handles;
  for (;;) {
    auto handle = dos.openFile("shared.txt", OpenMode::Read);
    if (!handle.ok()) {
      EXPECT_EQ(handle.error, DosError::TooManyOpenFiles);
      break;
    }
    handles.push_back(handle.value);
  }
  EXPECT_GE(handles.size(), 20u);
  EXPECT_EQ(dos.createFile("more.txt", 0).error, DosError::TooManyOpenFiles);
  EXPECT_FALSE(fs::exists(pc.driveC().path() / "MORE.TXT"));
  dos.endProgram();
  EXPECT_EQ(dos.closeFile(handles.front()).error, DosError::InvalidHandle);
  EXPECT_TRUE(dos.openFile("shared.txt", OpenMode::Read).ok());
}

TEST(DosFiles, DamagedSectorsAreReadAndWriteFaults) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  image.add("FIRST.TXT", std::string(100, 'f'));  // the first data cluster: sectors 12 and 13
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  std::ofstream(image.path().string() + ".bad") << "# first data sector\n12\n";
  ++pc.machine().drives[0].mediaChanges;
  Dos& dos = pc.pc().dos();
  auto handle = dos.openFile("A:FIRST.TXT", OpenMode::ReadWrite);
  ASSERT_TRUE(handle.ok());
  std::array<uint8_t, 100> buffer{};
  EXPECT_EQ(dos.readFile(handle.value, buffer).error, DosError::ReadFault);
  EXPECT_EQ(dos.writeFile(handle.value, bytesOf("new data")).error, DosError::WriteFault);
  EXPECT_TRUE(dos.closeFile(handle.value).ok());
  std::array<uint8_t, 512> sector{};
  Dos::AbsoluteResult read = dos.absoluteRead(0, 1, 12, sector);
  EXPECT_TRUE(read.failed);
  EXPECT_EQ(read.al, 0x04);
  EXPECT_EQ(read.ah, 0x10);
  EXPECT_FALSE(dos.absoluteRead(0, 1, 14, sector).failed);
  dos.endProgram();
  EXPECT_TRUE(dostest::fsckClean(image.path()));
  EXPECT_EQ(image.contents("FIRST.TXT"), std::string(100, 'f')) << "the failed write changed nothing";
}

// A: holds the mapped folder; its parent holds a file that no DOS path
// may reach.
class Confinement : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_ = pc_.driveC().path();
    inside_ = outside_ / "inside";
    fs::create_directories(inside_ / "sub");
    pc_.driveC().write("outside.txt", "secret");
    pc_.driveC().write("inside/con", "not a device");
    DriveSlot& c = pc_.machine().drives[2];
    std::snprintf(c.mediaPath, sizeof c.mediaPath, "%s", inside_.c_str());
    ++c.mediaChanges;
  }
  Dos& dos() { return pc_.pc().dos(); }

  test::TestPc pc_;
  fs::path outside_, inside_;
};

TEST_F(Confinement, NoPathLeavesTheFolderOrReachesADevice) {
  struct Case {
    const char* path;
    DosError expected;  // of open, create and delete; None: open and create reach a device
  };
  const Case cases[] = {
      {"..\\outside.txt", DosError::PathNotFound},
      {"\\..\\outside.txt", DosError::PathNotFound},
      {"C:..\\outside.txt", DosError::PathNotFound},
      {"C:\\..\\outside.txt", DosError::PathNotFound},
      {"sub\\..\\..\\outside.txt", DosError::PathNotFound},
      {"/../outside.txt", DosError::PathNotFound},
      {"CON", DosError::None},
      {"con", DosError::None},
      {"NUL.TXT", DosError::None},
      {"sub\\nul", DosError::None},
      {"AUX.DAT", DosError::AccessDenied},
      {"COM1", DosError::AccessDenied},
      {"lpt2.txt", DosError::AccessDenied},
      {"clock$", DosError::AccessDenied},
      {"C:\\sub\\con\\x.txt", DosError::PathNotFound},
  };
  for (const Case& test : cases) {
    for (auto handle : {dos().openFile(test.path, OpenMode::ReadWrite), dos().createFile(test.path, 0)}) {
      EXPECT_EQ(handle.error, test.expected) << test.path;
      if (handle.ok()) EXPECT_TRUE(dos().closeFile(handle.value).ok()) << test.path;
    }
    DosError deleted = test.expected == DosError::None ? DosError::AccessDenied : test.expected;
    EXPECT_EQ(dos().deleteFile(test.path).error, deleted) << "delete " << test.path;
  }
  EXPECT_EQ(dos().makeDirectory("..\\escape").error, DosError::PathNotFound);
  EXPECT_EQ(dos().changeDirectory("..").error, DosError::PathNotFound);
  ASSERT_TRUE(dos().changeDirectory("sub").ok());
  EXPECT_EQ(dos().openFile("..\\..\\outside.txt", OpenMode::Read).error, DosError::PathNotFound);
  EXPECT_TRUE(dos().changeDirectory("..").ok());
  EXPECT_EQ(dostest::namesFound(dos(), "..\\*.*", 0x16), std::set<std::string>{}) << "no listing above the root";

  dos().endProgram();
  std::set<std::string> outsideNames, insideNames;
  for (const auto& entry : fs::directory_iterator(outside_)) outsideNames.insert(entry.path().filename());
  for (const auto& entry : fs::directory_iterator(inside_)) insideNames.insert(entry.path().filename());
  EXPECT_EQ(outsideNames, (std::set<std::string>{"inside", "outside.txt"}));
  EXPECT_EQ(insideNames, (std::set<std::string>{"con", "sub"}));
  std::ifstream secret(outside_ / "outside.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
}

// A file open on one handle is not emptied by a create under another of
// its names: a hard link, the same name through another drive on the
// folder, the name itself; 3Ch and the FCB create (16h) alike. Once it is
// closed the create goes ahead.
TEST(DosFiles, CreateNeverEmptiesAFileHeldOpen) {
  test::TestPc pc;
  fs::path c = pc.driveC().path();
  fs::create_directories(c / "sub");
  pc.driveC().write("A.TXT", "precious");
  fs::create_hard_link(c / "A.TXT", c / "sub" / "B.TXT");
  DriveSlot& d = pc.machine().drives[3];
  d.kind = DriveKind::HostDirectory;
  std::snprintf(d.mediaPath, sizeof(d.mediaPath), "%s", c.c_str());
  Dos& dos = pc.pc().dos();
  auto input = dos.openFile("a.txt", OpenMode::Read);
  ASSERT_TRUE(input.ok());
  for (const char* name : {"sub\\b.txt", "D:\\SUB\\B.TXT", "D:A.TXT", "A.TXT"})
    EXPECT_EQ(dos.createFile(name, 0).error, DosError::AccessDenied) << name;
  uint8_t fcb[37] = {2 + 1};  // C:
  std::memcpy(fcb + 1, "A       TXT", 11);
  EXPECT_EQ(dos.fcbCreate(fcb), 0xFF);
  EXPECT_EQ(pc.driveC().read("A.TXT"), "precious");
  ASSERT_TRUE(dos.closeFile(input.value).ok());
  auto created = dos.createFile("sub\\b.txt", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos.closeFile(created.value).ok());
  EXPECT_EQ(pc.driveC().read("A.TXT"), "") << "closed, the file is anybody's to empty";
}

// NUL and CON opened by name, in any case, directory or extension, with a
// host file "con" and "nul.txt" on C:: NUL takes every write and reads end
// of file; CON writes to the screen and reads typed lines with CR LF,
// Ctrl-Z ending them. Neither reaches a host file; a device has a date.
TEST(DosDevices, NulAndConKeepTheirMeaning) {
  test::TestPc pc;
  pc.driveC().write("con", "host con");
  pc.driveC().write("nul.txt", "host nul");
  Dos& dos = pc.pc().dos();
  std::string buffer(16, '\0');
  std::span<uint8_t> into(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size());
  for (const char* name : {"NUL", "nul.txt", "C:\\NUL.DAT"}) {
    auto handle = dos.openFile(name, OpenMode::ReadWrite);
    ASSERT_TRUE(handle.ok()) << name;
    auto written = dos.writeFile(handle.value, bytesOf("discarded"));
    EXPECT_TRUE(written.ok() && written.value == 9) << name;
    auto read = dos.readFile(handle.value, into);
    EXPECT_TRUE(read.ok() && read.value == 0) << name;
    uint16_t time = 0, date = 0;
    EXPECT_TRUE(dos.fileDateTime(handle.value, DateTimeFunction::Get, time, date).ok()) << name;
    EXPECT_NE(date, 0) << name;
    EXPECT_TRUE(dos.fileDateTime(handle.value, DateTimeFunction::Set, time, date).ok()) << name;
    EXPECT_TRUE(dos.closeFile(handle.value).ok()) << name;
  }
  auto created = dos.createFile("nul", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos.closeFile(created.value).ok());

  pc.pc().bios().setCursorPosition(0, 5, 0);
  auto console = dos.openFile("Con.txt", OpenMode::ReadWrite);
  ASSERT_TRUE(console.ok());
  EXPECT_TRUE(dos.writeFile(console.value, bytesOf("to the screen")).ok());
  EXPECT_EQ(pc.row(5).substr(0, 13), "to the screen");
  pc.type("abc{Enter}{Ctrl-Z}{Enter}");
  auto read = dos.readFile(console.value, into.first(2));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(buffer.substr(0, read.value), "ab");
  read = dos.readFile(console.value, into);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(buffer.substr(0, read.value), "c\r\n") << "the rest of the line";
  read = dos.readFile(console.value, into);
  EXPECT_TRUE(read.ok() && read.value == 0) << "Ctrl-Z: end of file";
  EXPECT_TRUE(dos.closeFile(console.value).ok());

  dos.endProgram();
  EXPECT_EQ(test::fileBytes(pc.driveC().path() / "con"), "host con");
  EXPECT_EQ(test::fileBytes(pc.driveC().path() / "nul.txt"), "host nul");
}

// 60h: one canonical name for every way of naming a file, whether or not
// it exists; a drive holding the same medium as an earlier drive is named
// by the earlier one.
TEST(DosTrueName, CanonicalNamesOfOneFile) {
  ZEL_REQUIRE_FAT_JUDGES();
  test::TestPc pc;
  Image image;
  dostest::insert(pc, 0, image.path());
  dostest::insert(pc, 1, image.path());
  auto hostDrive = [&pc](int drive, const fs::path& folder) {
    DriveSlot& slot = pc.machine().drives[drive];
    slot.kind = DriveKind::HostDirectory;
    std::snprintf(slot.mediaPath, sizeof(slot.mediaPath), "%s", folder.c_str());
  };
  fs::create_directories(pc.driveC().path() / "SUB");
  fs::create_directories(pc.driveC().path() / "Long folder name" / "inner");
  hostDrive(3, pc.driveC().path() / "SUB");  // D: a folder inside C:
  hostDrive(4, pc.driveC().path());          // E: the same folder as C:
  hostDrive(5, pc.driveC().path() / "Long folder name" / "inner");
  Dos& dos = pc.pc().dos();
  dos.selectDrive(2);
  ASSERT_TRUE(dos.changeDirectory("sub").ok());
  auto canonical = [&dos](const char* name) {
    char text[kTrueNameBytes] = {};
    DosStatus status = dos.trueName(name, text);
    return status.ok() ? std::string(text) : "error " + std::to_string(int(status.error));
  };
  struct Case {
    const char* name;
    std::string expected;
  };
  for (const Case& c :
       {Case{"d:\\a.txt", "C:\\SUB\\A.TXT"}, Case{"f:x", "C:\\LONGFO~1\\INNER\\X"}, Case{"a.txt", "C:\\SUB\\A.TXT"},
        Case{"A.TXT", "C:\\SUB\\A.TXT"}, Case{".\\a.txt", "C:\\SUB\\A.TXT"}, Case{"c:a.txt", "C:\\SUB\\A.TXT"},
        Case{"..\\sub\\a.txt", "C:\\SUB\\A.TXT"}, Case{"\\a.txt", "C:\\A.TXT"},
        Case{"E:\\SUB\\A.TXT", "C:\\SUB\\A.TXT"}, Case{"longname.text", "C:\\SUB\\LONGNAME.TEX"},
        Case{"b:x.bin", "A:\\X.BIN"}, Case{"a:\\", "A:\\"}, Case{"nodir\\..\\..\\..\\x", "error 3"},
        Case{"a?b", "error 2"}}) {
    EXPECT_EQ(canonical(c.name), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zel

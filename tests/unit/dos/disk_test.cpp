// Disk-level services: free space (36h), absolute sectors (INT 25h/26h)
// and their errors, media changes, disk reset and freshly formatted media.
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "runtime/platform/scriptkeys.h"
#include "tests/unit/dos/dostestutil.h"

namespace zel {
namespace {

using dostest::Image;
namespace fs = std::filesystem;

constexpr uint32_t kSector = 512;

std::vector<uint8_t> imageBytes(const fs::path& image, uint32_t firstSector, uint32_t count) {
  std::vector<uint8_t> all = fattest::readHostFile(image);
  auto from = all.begin() + firstSector * kSector;
  return {from, from + count * kSector};
}

// The free bytes mdir reports.
uint64_t mdirFreeBytes(const Image& image) {
  std::string listing = image.listing();
  size_t end = listing.find(" bytes free");
  size_t start = listing.find_last_of('\n', end) + 1;
  std::string digits;
  for (char c : listing.substr(start, end - start))
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  return std::stoull(digits);
}

TEST(DiskFree, ValuesOfDisketteImagesAgreeWithMdir) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    int sizeKb;
    DiskFree expected;
  };
  const Case cases[] = {
      {360, {2, 354, 512, 354}},     // 362 496 bytes free
      {1200, {1, 2371, 512, 2371}},  // 1 213 952 bytes free
  };
  for (const Case& test : cases) {
    Image image(test.sizeKb);
    test::TestPc pc;
    dostest::insert(pc, 0, image.path());
    Dos& dos = pc.pc().dos();
    auto free = dos.diskFree(1);
    ASSERT_TRUE(free.ok()) << test.sizeKb;
    EXPECT_EQ(free.value.sectorsPerCluster, test.expected.sectorsPerCluster) << test.sizeKb;
    EXPECT_EQ(free.value.freeClusters, test.expected.freeClusters) << test.sizeKb;
    EXPECT_EQ(free.value.bytesPerSector, test.expected.bytesPerSector) << test.sizeKb;
    EXPECT_EQ(free.value.totalClusters, test.expected.totalClusters) << test.sizeKb;
    EXPECT_EQ(uint64_t{free.value.freeClusters} * free.value.sectorsPerCluster * free.value.bytesPerSector,
              mdirFreeBytes(image));

    image.add("FILE.BIN", std::string(3000, 'x'));
    ++pc.machine().drives[0].mediaChanges;
    dos.selectDrive(0);
    auto after = dos.diskFree(0);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(uint64_t{after.value.freeClusters} * after.value.sectorsPerCluster * kSector, mdirFreeBytes(image));
  }
}

TEST(DiskFree, DriveErrors) {
  test::TestPc pc;
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dos.diskFree(2).error, DosError::DriveNotReady) << "B: is empty";
  EXPECT_EQ(dos.diskFree(6).error, DosError::InvalidDrive) << "F: does not exist";
  EXPECT_EQ(dos.diskFree(9).error, DosError::InvalidDrive);
  auto host = dos.diskFree(0);
  ASSERT_TRUE(host.ok());
  EXPECT_GT(host.value.totalClusters, 0);
}

TEST(AbsoluteSectors, ReadGivesTheImagesSectors) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  image.add("FILE.TXT", std::string(5000, 'z'));
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  std::vector<uint8_t> cylinder(18 * kSector);
  ASSERT_FALSE(dos.absoluteRead(0, 1, 0, cylinder).failed);
  EXPECT_EQ(std::vector<uint8_t>(cylinder.begin(), cylinder.begin() + kSector), imageBytes(image.path(), 0, 1));
  ASSERT_FALSE(dos.absoluteRead(0, 18, 702, cylinder).failed) << "the last cylinder";
  EXPECT_EQ(cylinder, imageBytes(image.path(), 702, 18));
}

TEST(AbsoluteSectors, FailuresGiveDeviceCodes) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  test::TestPc pc;
  std::vector<uint8_t> buffer(18 * kSector, 0xAA);
  Dos& dos = pc.pc().dos();
  struct Case {
    const char* what;
    Dos::AbsoluteResult result;
    uint8_t al, ah;
  };
  dostest::insert(pc, 0, image.path(), true);
  const std::vector<uint8_t> before = fattest::readHostFile(image.path());
  const Case cases[] = {
      {"read of an empty drive", dos.absoluteRead(1, 1, 0, buffer), 0x02, 0x80},
      {"read past the end", dos.absoluteRead(0, 1, 720, buffer), 0x08, 0x04},
      {"read across the end", dos.absoluteRead(0, 18, 710, buffer), 0x08, 0x04},
      {"write-protected", dos.absoluteWrite(0, 1, 0, buffer), 0x00, 0x03},
      {"no such drive", dos.absoluteRead(5, 1, 0, buffer), 0x01, 0x01},
      {"host folder write", dos.absoluteWrite(2, 1, 0, buffer), 0x00, 0x03},
  };
  for (const Case& test : cases) {
    EXPECT_TRUE(test.result.failed) << test.what;
    EXPECT_EQ(test.result.al, test.al) << test.what;
    EXPECT_EQ(test.result.ah, test.ah) << test.what;
  }
  EXPECT_EQ(fattest::readHostFile(image.path()), before) << "nothing written";
  std::vector<uint8_t> boot(kSector);
  ASSERT_FALSE(dos.absoluteRead(2, 1, 0, boot).failed) << "host folders have a boot sector";
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);
}

TEST(AbsoluteSectors, WrittenSystemAreaIsTheFileSystemFilesThenSee) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image old, replacement;
  old.add("OLD.TXT");
  replacement.add("NEW.TXT", "new");
  replacement.label("NEWDISK");
  test::TestPc pc;
  dostest::insert(pc, 0, old.path());
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dostest::namesFound(dos, "A:*.*", 0x08 | 0x16), (std::set<std::string>{"OLD.TXT"}));
  std::vector<uint8_t> whole = fattest::readHostFile(replacement.path());
  for (uint16_t sector = 0; sector < 720; sector += 18)
    ASSERT_FALSE(dos.absoluteWrite(0, 18, sector, std::span(whole).subspan(sector * kSector)).failed);
  EXPECT_EQ(dostest::namesFound(dos, "A:*.*", 0x16), (std::set<std::string>{"NEW.TXT"}));
  EXPECT_EQ(dostest::namesFound(dos, "A:*.*", 0x08), (std::set<std::string>{"NEWDISK"}));
  auto handle = dos.createFile("A:ADDED.TXT", 0);
  ASSERT_TRUE(handle.ok());
  EXPECT_TRUE(dos.closeFile(handle.value).ok());
  dos.endProgram();
  EXPECT_TRUE(dostest::fsckClean(old.path()));
  EXPECT_EQ(old.names(), (std::set<std::string>{"NEW.TXT", "ADDED.TXT"}));
}

TEST(AbsoluteSectors, FreshlyFormattedDisketteGetsItsSystemAreaThenFiles) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image model;
  test::TempDir dir;
  fs::path blank = dir / "blank.img";
  fattest::writeHostFile(blank, std::vector<uint8_t>(368640, 0xF6));  // tracks formatted, nothing written
  test::TestPc pc;
  dostest::insert(pc, 0, blank);
  Dos& dos = pc.pc().dos();
  DosError error = DosError::None;
  dostest::findAll(dos, "A:*.*", 0, &error);
  EXPECT_EQ(error, DosError::UnknownMedia) << "no file system yet";
  EXPECT_EQ(dos.createFile("A:X.TXT", 0).error, DosError::UnknownMedia);
  std::vector<uint8_t> sector(kSector);
  ASSERT_FALSE(dos.absoluteRead(0, 1, 0, sector).failed) << "the sectors are there";
  EXPECT_EQ(sector[0], 0xF6);

  std::vector<uint8_t> systemArea = imageBytes(model.path(), 0, 12);  // boot, two FATs, root
  for (uint16_t index = 0; index < 12; ++index) {
    dos.diskReset();
    ASSERT_FALSE(dos.absoluteWrite(0, 1, index, std::span(systemArea).subspan(index * kSector)).failed);
    dos.diskReset();
  }
  auto handle = dos.createFile("A:FIRST.TXT", 0);
  ASSERT_TRUE(handle.ok());
  EXPECT_TRUE(dos.writeFile(handle.value, std::vector<uint8_t>(2000, 'q')).ok());
  EXPECT_TRUE(dos.closeFile(handle.value).ok());
  dos.endProgram();
  EXPECT_TRUE(dostest::fsckClean(blank));
  EXPECT_EQ(fattest::mcopyOut(blank, "FIRST.TXT", dir), std::vector<uint8_t>(2000, 'q'));
}

TEST(AbsoluteSectors, NeverFormattedDisketteHasNoSectors) {
  test::TempDir dir;
  fs::path empty = dir / "empty.img";
  fattest::writeHostFile(empty, {});
  test::TestPc pc;
  dostest::insert(pc, 0, empty);
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dos.openFile("A:X.TXT", OpenMode::Read).error, DosError::SectorNotFound);
  std::vector<uint8_t> sector(kSector);
  Dos::AbsoluteResult read = dos.absoluteRead(0, 1, 0, sector);
  EXPECT_TRUE(read.failed);
  EXPECT_EQ(read.al, 0x08);
  EXPECT_EQ(read.ah, 0x04);
}

TEST(AbsoluteSectors, DamagedBootSectorFailsEveryService) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  image.add("FILE.TXT");
  std::ofstream(image.path().string() + ".bad") << "0\n";
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dos.openFile("A:FILE.TXT", OpenMode::Read).error, DosError::ReadFault);
  EXPECT_EQ(dos.diskFree(1).error, DosError::ReadFault);
  std::vector<uint8_t> sector(kSector);
  Dos::AbsoluteResult read = dos.absoluteRead(0, 1, 0, sector);
  EXPECT_TRUE(read.failed);
  EXPECT_EQ(read.al, 0x04);
  EXPECT_EQ(read.ah, 0x10);
  EXPECT_FALSE(dos.absoluteRead(0, 1, 1, sector).failed) << "the FAT is readable";
}

TEST(HardDiskImage, WholeVolumeImageIsADrive) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image disk(20480, "hd.img");  // FAT16
  disk.mkdir("DATA");
  disk.add("DATA/OLD.TXT", "old");
  test::TestPc pc;
  DriveSlot& d = pc.machine().drives[3];
  d.kind = DriveKind::DiskImage;
  std::snprintf(d.mediaPath, sizeof d.mediaPath, "%s", disk.path().c_str());
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dostest::namesFound(dos, "D:\\DATA\\*.*", 0), std::set<std::string>{"OLD.TXT"});
  ASSERT_TRUE(dos.changeDirectory("D:DATA").ok());
  auto handle = dos.createFile("D:NEW.TXT", 0);
  ASSERT_TRUE(handle.ok());
  EXPECT_TRUE(dos.writeFile(handle.value, std::vector<uint8_t>(10000, 'n')).ok());
  EXPECT_TRUE(dos.closeFile(handle.value).ok());
  auto free = dos.diskFree(4);
  ASSERT_TRUE(free.ok());
  dos.endProgram();
  EXPECT_EQ(uint64_t{free.value.freeClusters} * free.value.sectorsPerCluster * free.value.bytesPerSector,
            mdirFreeBytes(disk));
  EXPECT_TRUE(dostest::fsckClean(disk.path()));
  EXPECT_EQ(disk.names("DATA"), (std::set<std::string>{"OLD.TXT", "NEW.TXT"}));
}

TEST(HostDrive, WriteProtectedFolderRefusesChanges) {
  test::TestPc pc;
  pc.driveC().write("keep.txt", "keep");
  pc.machine().drives[2].writeProtected = 1;
  ++pc.machine().drives[2].mediaChanges;
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dos.createFile("new.txt", 0).error, DosError::WriteProtected);
  EXPECT_EQ(dos.deleteFile("keep.txt").error, DosError::WriteProtected);
  std::vector<uint8_t> erase = dostest::normalFcb(0, "???????????");
  EXPECT_EQ(dos.fcbDelete(erase), 0xFF);
  EXPECT_TRUE(fs::exists(pc.driveC().path() / "keep.txt"));
  EXPECT_TRUE(dos.openFile("keep.txt", OpenMode::Read).ok());
}

// A file left open across a change of diskette never reaches the diskette
// that left the drive, nor the one that took its place: its transfers fail
// as an invalid disk change, and so does putting the first one back.
TEST(MediaChange, OpenFilesNeverWriteToADisketteThatLeftTheDrive) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image first, second;
  first.add("FIRST.TXT");
  second.add("SECOND.TXT");
  test::TestPc pc;
  dostest::insert(pc, 0, first.path());
  Dos& dos = pc.pc().dos();
  auto handle = dos.createFile("A:WRITING.TXT", 0);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(dos.writeFile(handle.value, std::vector<uint8_t>(1500, 'w')).ok());
  std::string firstAtChange = test::fileBytes(first.path());
  dostest::insert(pc, 0, second.path());
  std::string secondAtInsert = test::fileBytes(second.path());
  EXPECT_EQ(dostest::namesFound(dos, "A:*.*", 0), (std::set<std::string>{"SECOND.TXT"}));
  EXPECT_EQ(dos.writeFile(handle.value, std::vector<uint8_t>(5000, 'w')).error, DosError::InvalidDiskChange);
  EXPECT_EQ(dos.closeFile(handle.value).error, DosError::InvalidDiskChange);
  dostest::insert(pc, 0, first.path());
  auto reopened = dos.openFile("A:FIRST.TXT", OpenMode::Read);
  EXPECT_TRUE(reopened.ok());
  dostest::eject(pc, 0);
  DosError error = DosError::None;
  dostest::findAll(dos, "A:*.*", 0, &error);
  EXPECT_EQ(error, DosError::DriveNotReady);
  dos.endProgram();
  EXPECT_EQ(test::fileBytes(first.path()), firstAtChange);
  EXPECT_EQ(test::fileBytes(second.path()), secondAtInsert);
  EXPECT_TRUE(dostest::fsckClean(second.path()));
}

TEST(MediaChange, DiskResetRereadsADisketteChangedBehindDos) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  image.add("BEFORE.TXT");
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dostest::namesFound(dos, "A:*.*", 0), std::set<std::string>{"BEFORE.TXT"});
  image.add("AFTER.TXT");
  dos.diskReset();
  EXPECT_EQ(dostest::namesFound(dos, "A:*.*", 0), (std::set<std::string>{"BEFORE.TXT", "AFTER.TXT"}));
}

// An image that mtools changes while DOS has it in use, in a diskette drive
// and as a hard-disk image: a changed diskette. Files open on it fail with
// 22h, nothing cached is written over what mtools wrote, and the next file
// goes in beside mtools's, as mdir and fsck.fat see.
TEST(MediaChange, AnImageMtoolsChangesIsAChangedDiskette) {
  ZEL_REQUIRE_FAT_JUDGES();
  for (int drive : {0, 3}) {
    Image image(drive == 0 ? 360 : 20480, "live.img");
    image.add("KEEP.TXT", std::string(3000, 'k'));
    test::TestPc pc;
    if (drive == 0) {
      dostest::insert(pc, 0, image.path());
    } else {
      DriveSlot& d = pc.machine().drives[drive];
      d.kind = DriveKind::DiskImage;
      std::snprintf(d.mediaPath, sizeof d.mediaPath, "%s", image.path().c_str());
    }
    std::string x(1, static_cast<char>('A' + drive));
    Dos& dos = pc.pc().dos();
    auto first = dos.createFile((x + ":FIRST.TXT").c_str(), 0);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(dos.writeFile(first.value, std::vector<uint8_t>(2000, 'f')).ok());
    ASSERT_TRUE(dos.closeFile(first.value).ok());
    auto reader = dos.openFile((x + ":KEEP.TXT").c_str(), OpenMode::Read);
    ASSERT_TRUE(reader.ok());
    std::vector<uint8_t> bytes(100);
    ASSERT_TRUE(dos.readFile(reader.value, bytes).ok());
    auto writer = dos.createFile((x + ":OPEN.TXT").c_str(), 0);
    ASSERT_TRUE(writer.ok());
    image.add("OUTSIDE.TXT", std::string(5000, 'o'));
    EXPECT_EQ(dos.readFile(reader.value, bytes).error, DosError::InvalidDiskChange) << x;
    EXPECT_EQ(dos.writeFile(writer.value, std::vector<uint8_t>(700, 'w')).error, DosError::InvalidDiskChange) << x;
    EXPECT_EQ(dos.closeFile(writer.value).error, DosError::InvalidDiskChange) << x;
    auto second = dos.createFile((x + ":SECOND.TXT").c_str(), 0);
    ASSERT_TRUE(second.ok()) << x;
    ASSERT_TRUE(dos.writeFile(second.value, std::vector<uint8_t>(4000, 's')).ok()) << x;
    ASSERT_TRUE(dos.closeFile(second.value).ok()) << x;
    std::set<std::string> all{"KEEP.TXT", "FIRST.TXT", "OPEN.TXT", "OUTSIDE.TXT", "SECOND.TXT"};
    EXPECT_EQ(dostest::namesFound(dos, x + ":*.*", 0), all) << x;
    dos.endProgram();
    EXPECT_TRUE(dostest::fsckClean(image.path())) << x;
    EXPECT_EQ(image.names(), all) << x;
    EXPECT_EQ(image.contents("OUTSIDE.TXT"), std::string(5000, 'o')) << x;
    EXPECT_EQ(image.contents("SECOND.TXT"), std::string(4000, 's')) << x;
  }
}

TEST(DosSwitches, VerifyAndTheDiskParameterTable) {
  test::TestPc pc;
  Dos& dos = pc.pc().dos();
  EXPECT_FALSE(dos.verify());
  dos.setVerify(true);
  EXPECT_TRUE(dos.verify());
  EXPECT_EQ(pc.machine().verify, 1);
  EXPECT_EQ(dos.diskParameterTable().data(), pc.machine().diskBaseTable);
  EXPECT_EQ(dos.diskParameterTable()[4], 0x0F) << "sectors per track of the AT table";
}

// `zelut insert` and `zelut eject` from a shell change the record of a
// running PC. Thousands of such changes from another process while DOS
// reads the drive: every reading sees one whole diskette or none, never
// half of a path (which would name an image nobody inserted).
TEST(MediaChange, ChangesFromAnotherProcessAreNeverSeenHalfMade) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image first, second;
  first.add("ONE.TXT");
  second.add("TWO.TXT");
  test::TempDir folder;
  // Paths of one length that differ in every directory name.
  fs::path one = folder.path(), two = folder.path();
  for (int level = 0; level < 4; ++level) {
    one /= std::string(200, 'a');
    two /= std::string(200, 'b');
  }
  for (const auto& [image, path] : {std::pair{first.path(), one}, std::pair{second.path(), two}}) {
    fs::create_directories(path);
    fs::copy_file(image, path / "disk.img");
  }
  one /= "disk.img";
  two /= "disk.img";
  test::TestPc pc;
  dostest::insert(pc, 0, one);
  Dos& dos = pc.pc().dos();
  // The changer goes on until the reader has seen both diskettes in at least
  // 3000 readings, however slowly a loaded machine lets the reader run; a
  // bound on the changes keeps a reader that never sees both from hanging.
  auto* stop = static_cast<std::atomic<int>*>(
      ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(static_cast<void*>(stop), MAP_FAILED);
  new (stop) std::atomic<int>(0);
  pid_t changer = fork();
  if (changer == 0) {
    auto machine = Machine::attach(::dup(pc.pc().machineFd()), true);
    for (int change = 0; change < 2'000'000 && stop->load() == 0; ++change) {
      MediaAction action{MediaAction::Kind::Insert, 'A', (change % 2 ? one : two).string()};
      if (change % 5 == 4) action = MediaAction{MediaAction::Kind::Eject, 'A', ""};
      (void)applyMediaAction(machine->state(), action);
      for (int pause = 0; pause < 20; ++pause) sched_yield();
    }
    _exit(0);
  }
  const std::set<std::string> both{"ONE.TXT", "TWO.TXT"};
  int readings = 0, status = 0;
  std::set<std::string> seen;
  while (::waitpid(changer, &status, WNOHANG) == 0) {
    std::string path = readDriveMedia(pc.machine(), 0).path;
    ASSERT_TRUE(path.empty() || path == one.string() || path == two.string()) << path.substr(0, 80);
    DosError error = DosError::None;
    for (const auto& found : dostest::findAll(dos, "A:*.*", 0, &error)) seen.insert(found.name);
    ASSERT_TRUE(error == DosError::NoMoreFiles || error == DosError::DriveNotReady ||
                error == DosError::InvalidDiskChange)
        << "error " << int(error);
    if (++readings >= 3000 && seen == both) stop->store(1);
  }
  ::munmap(stop, sizeof(std::atomic<int>));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen, both);
  EXPECT_GE(readings, 3000);
}

}  // namespace
}  // namespace zel

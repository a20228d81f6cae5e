#include "runtime/context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/console.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

constexpr uint8_t kDriveC = 2, kDriveD = 3;

// A PC whose drive D: is a second host folder.
struct ContextPc {
  test::TestPc pc;
  test::TempDir driveD;
  Console console{pc.services()};

  ContextPc() {
    DriveSlot& d = pc.machine().drives[kDriveD];
    d.kind = DriveKind::HostDirectory;
    std::snprintf(d.mediaPath, sizeof(d.mediaPath), "%s", driveD.path().c_str());
    // Made before the PC first looks at the drives.
    std::filesystem::create_directory(pc.driveC().path() / "ELSEWHER");
    std::filesystem::create_directory(driveD.path() / "ELSEWHER");
  }
  Dos& dos() { return pc.pc().dos(); }
  // Makes `directory` ("ONE\TWO", empty for the root) on `drive` (before
  // the first DOS call) and current there, and `drive` the current drive.
  void startIn(uint8_t drive, const std::string& directory) {
    std::filesystem::path root = drive == kDriveD ? driveD.path() : pc.driveC().path();
    std::string host = directory;
    for (char& character : host)
      if (character == '\\') character = '/';
    if (!host.empty()) std::filesystem::create_directories(root / host);
    dos().selectDrive(drive);
    DosStatus changed = dos().changeDirectory(("\\" + directory).c_str());
    ASSERT_TRUE(changed.ok()) << directory << ": error " << int(changed.error);
  }
  std::string currentDirectory(uint8_t drive) { return pc.machine().drives[drive].currentDirectory; }
};

TEST(DirectoryContext, ReturnsToTheStartDriveAndDirectory) {
  struct Case {
    uint8_t drive;
    std::string directory;
    std::string startPath;
  };
  const std::string thirty = "ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\YZ1";
  const std::string longest = "DIR1\\DIR2\\DIR3\\DIR4\\DIR5\\DIR6\\DIR7\\DIR8\\DIR9\\DIRA\\DIRB\\DIRC\\DI";
  ASSERT_EQ(thirty.size(), 30u);
  ASSERT_EQ(longest.size(), 62u);
  const Case cases[] = {
      {kDriveC, "", "C:\\"},
      {kDriveD, "ONE\\TWO", "D:\\ONE\\TWO"},
      {kDriveC, thirty, "C:\\" + thirty},
      {kDriveD, longest, "D:\\" + longest},
  };
  for (const Case& c : cases) {
    ContextPc pc;
    pc.startIn(c.drive, c.directory);
    DirectoryContext context(pc.pc.services(), pc.console, kTransferContext);
    context.saveDirectory();
    EXPECT_EQ(context.startDrive(), c.drive);
    EXPECT_EQ(std::string(context.startPath()), c.startPath);
    // The program wanders off: another directory on the start drive, then
    // another drive.
    pc.startIn(c.drive, "ELSEWHER");
    pc.startIn(c.drive == kDriveC ? kDriveD : kDriveC, "");
    context.restoreDirectory();
    EXPECT_EQ(pc.pc.machine().currentDrive, c.drive) << c.startPath;
    EXPECT_EQ(pc.currentDirectory(c.drive), c.directory) << c.startPath;
  }
}

TEST(DirectoryContext, PathErrorWhenDosCannotReportTheDirectory) {
  struct Case {
    DirectoryContextVariant variant;
    std::string shown;  // from column 0 of the row below the blank line
    int rowAfter;       // where the cursor ends
  };
  const Case cases[] = {
      {DirectoryContextVariant{"*  current directory path error   \r\n\n"}, "*  current directory path error   ", 5},
      {kTransferContext, " <= current directory path error =>  ", 5},
      {DirectoryContextVariant{" <= current directory path error =>  "}, " <= current directory path error =>  ", 3},
      {DirectoryContextVariant{"* current directory path error *"}, "* current directory path error *", 3},
  };
  for (const Case& c : cases) {
    ContextPc pc;
    pc.pc.machine().currentDrive = 4;  // E:, no such drive on this PC
    pc.pc.services().bios().setCursorPosition(0, 1, 30);
    DirectoryContext context(pc.pc.services(), pc.console, c.variant);
    context.saveDirectory();
    EXPECT_EQ(pc.pc.row(3).substr(0, c.shown.size() + 1), c.shown + " ") << c.shown;
    EXPECT_EQ(pc.pc.machine().cursorRow, c.rowAfter) << c.shown;
    EXPECT_EQ(std::string(context.startPath(), 3), "E:\\") << c.shown << ": the letter is recorded";
  }
}

}  // namespace
}  // namespace zel

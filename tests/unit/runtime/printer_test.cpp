#include "runtime/printer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/console.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

// A headless PC whose LPT1 writes to a printer file in the test's folder.
struct PrinterPc {
  test::TestPc pc;
  test::TempDir folder;
  Console console{pc.services()};
  PrinterOutput printer{pc.services(), console};

  PrinterPc() { std::strcpy(pc.machine().printerFile, folder.at("lpt1.prn").c_str()); }
  void simulate(uint8_t status) {
    pc.machine().printerKind = PrinterKind::Simulated;
    pc.machine().printerSimulatedStatus = status;
  }
  void useCommand(const std::string& command) {
    pc.machine().printerKind = PrinterKind::Command;
    std::strcpy(pc.machine().printerCommand, command.c_str());
  }
  void print(const std::string& bytes) {
    for (char byte : bytes) pc.services().dos().printerOutput(uint8_t(byte));
  }
  void printRun(const std::string& bytes) {
    pc.services().dos().printerOutput(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  std::string printed() const { return folder.read("lpt1.prn"); }
  void endProgram() { pc.services().dos().endProgram(); }
};

// A screen row: `text` and blanks to column 80.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Bytes that a printer file must keep exactly: form feeds, CR LF, bytes of
// the upper half and NUL.
const std::string kPrintRun =
    std::string("HEADER\r\n\xC9\xCD\xBB \x80\xFF", 13) + std::string(1, '\0') + "\f\r\nPAGE 2\f";

TEST(Printer, StatusIsReadyOrTheSimulatedCode) {
  PrinterPc ready;
  EXPECT_EQ(ready.pc.services().bios().printerStatus(0), 0x90);
  EXPECT_EQ(ready.pc.services().bios().printerStatus(1), 0x30) << "LPT2 is not fitted";
  for (uint8_t code : {0x08, 0x28, 0xC8}) {
    PrinterPc pc;
    pc.simulate(code);
    EXPECT_EQ(pc.pc.services().bios().printerStatus(0), code);
    pc.print("lost");
    pc.endProgram();
    EXPECT_FALSE(pc.folder.exists("lpt1.prn")) << "a printer that is not ready prints nothing";
  }
  PrinterPc offline;
  offline.pc.machine().printerOffline = 1;
  EXPECT_EQ(offline.pc.services().bios().printerStatus(0), 0x08);
}

TEST(Printer, NotReadyShowsTheCodeAndWaitsForAKey) {
  for (auto [status, code] : {std::pair{0x08, "08"}, std::pair{0x28, "28"}, std::pair{0xC8, "C8"}}) {
    PrinterPc pc;
    pc.simulate(uint8_t(status));
    pc.pc.services().bios().setCursorPosition(0, 3, 0);
    ASSERT_TRUE(pc.printer.checkPrinter());
    pc.pc.type("x");
    pc.printer.showPrinterError();
    EXPECT_EQ(pc.pc.row(5),
              padded("   * Printer Error ! - Error Code = " + std::string(code) + ", Press any key to Terminate."));
    EXPECT_EQ(pc.pc.row(7), padded("   * Error Codes :  08 = Offline, 28 = Out of paper, C8 = Power off"));
    EXPECT_TRUE(pc.pc.keys.keys.empty()) << "a key is awaited";
  }
}

TEST(Printer, ReadyShowsNothingAndTheFlagClears) {
  PrinterPc pc;
  pc.simulate(0xC8);
  EXPECT_TRUE(pc.printer.checkPrinter());
  pc.pc.machine().printerKind = PrinterKind::File;
  EXPECT_FALSE(pc.printer.checkPrinter());
  EXPECT_FALSE(pc.printer.printerError());
  for (int row = 0; row < 25; ++row) EXPECT_EQ(pc.pc.row(row), std::string(80, ' ')) << row;
  EXPECT_NE(std::string(pc.printer.errorLine()).find("Code = C8,"), std::string::npos) << "the last code shown stays";
}

TEST(Printer, PrintTextSendsAtMost512CharactersAndStopsAtNul) {
  PrinterPc pc;
  std::string text(600, 'x');
  for (size_t index = 0; index < text.size(); ++index) text[index] = char('A' + index % 26);
  pc.printer.printText(text.c_str());
  pc.printer.printText("ab\0cd");
  pc.endProgram();
  EXPECT_EQ(pc.printed(), text.substr(0, 512) + "ab");
}

TEST(Printer, FileKeepsTheBytesExactlyAndAppendsAcrossRuns) {
  PrinterPc pc;
  pc.folder.write("lpt1.prn", "EARLIER RUN\f");
  pc.print(kPrintRun);
  pc.endProgram();
  pc.print("NEXT");
  pc.endProgram();
  EXPECT_EQ(pc.printed(), "EARLIER RUN\f" + kPrintRun + "NEXT");
}

// A run of characters in one call is printed as the same characters one by
// one: the page that ends goes to the file at its form feed, a long run in
// pieces of 4096 bytes, the rest at the job's end; nothing is taken while
// the printer is not ready.
TEST(Printer, ARunOfCharactersPrintsAsEachInTurn) {
  PrinterPc pc;
  pc.printRun("PAGE 1\fPAGE 2");
  EXPECT_EQ(pc.printed(), "PAGE 1\f") << "the page is in the file once it ends";
  std::string longRun(10000, 'x');
  longRun[5000] = '\f';
  pc.printRun(longRun);
  EXPECT_EQ(pc.printed(), "PAGE 1\fPAGE 2" + longRun.substr(0, 5001 + 4096));
  pc.simulate(0x08);
  pc.printRun("lost");
  pc.pc.machine().printerKind = PrinterKind::File;
  pc.printRun(kPrintRun);
  pc.endProgram();
  EXPECT_EQ(pc.printed(), "PAGE 1\fPAGE 2" + longRun + kPrintRun);
}

TEST(Printer, CommandReceivesTheBytesAndTheFileKeepsThem) {
  PrinterPc pc;
  pc.useCommand("tee " + pc.folder.at("received"));
  pc.print(kPrintRun);
  pc.endProgram();
  EXPECT_EQ(pc.folder.read("received"), kPrintRun);
  EXPECT_EQ(pc.printed(), kPrintRun);
  EXPECT_EQ(pc.pc.pc().printer().failure(), "");
}

// Told once, in a notice over the screen that waits for a key: at the
// first byte for a command that cannot start, at the job's end for one
// that fails. The screen is then as it was.
TEST(Printer, FailingCommandIsToldAndNothingIsLost) {
  struct Case {
    const char* command;
    const char* says;
  };
  const Case cases[] = {
      {"zel-no-such-print-command -P lp1", "cannot start the print command \"zel-no-such-print-command -P lp1\""},
      {"false", "the print command \"false\" failed (exit status 1)"},
  };
  for (const Case& c : cases) {
    PrinterPc pc;
    pc.useCommand(c.command);
    pc.pc.services().bios().setCursorPosition(0, 3, 5);
    pc.console.writeText("the program's screen");
    pc.pc.type("x");
    pc.print(kPrintRun);
    pc.endProgram();
    EXPECT_TRUE(pc.pc.keys.keys.empty()) << c.command << ": one notice took the key";
    std::string failure = pc.pc.pc().printer().failure();
    EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
    EXPECT_NE(failure.find("the printed bytes are in " + pc.folder.at("lpt1.prn")), std::string::npos) << failure;
    EXPECT_EQ(pc.printed(), kPrintRun) << c.command;
    EXPECT_EQ(pc.pc.row(3), padded("     the program's screen")) << c.command << ": the screen given back";
    EXPECT_EQ(pc.pc.machine().cursorColumn, 25) << c.command;
  }
}

TEST(Printer, PrnAndLpt1DevicesPrintThroughHandles) {
  PrinterPc pc;
  DosServices& dos = pc.pc.services().dos();
  for (const char* name : {"PRN", "lpt1", "C:\\LPT1"}) {
    auto handle = dos.openFile(name, OpenMode::Write);
    ASSERT_TRUE(handle.ok()) << name;
    std::string line = std::string(name) + "\r\n\f";
    auto written = dos.writeFile(handle.value, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    EXPECT_TRUE(written.ok());
    EXPECT_EQ(written.value, line.size());
    EXPECT_TRUE(dos.closeFile(handle.value).ok());
  }
  auto created = dos.createFile("prn", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos.closeFile(created.value).ok());
  pc.endProgram();
  EXPECT_EQ(pc.printed(), "PRN\r\n\flpt1\r\n\fC:\\LPT1\r\n\f");
  EXPECT_FALSE(pc.pc.driveC().exists("PRN")) << "the device is no file on C:";
}

TEST(Printer, DeviceWriteToAPrinterNotReadyFails) {
  for (auto [status, error] : {std::pair{0x28, DosError::OutOfPaper}, std::pair{0x08, DosError::WriteFault}}) {
    PrinterPc pc;
    pc.simulate(uint8_t(status));
    DosServices& dos = pc.pc.services().dos();
    auto handle = dos.openFile("PRN", OpenMode::Write);
    ASSERT_TRUE(handle.ok());
    const uint8_t byte = 'x';
    EXPECT_EQ(dos.writeFile(handle.value, std::span(&byte, 1)).error, error);
    EXPECT_TRUE(dos.closeFile(handle.value).ok());
  }
}

}  // namespace
}  // namespace zel

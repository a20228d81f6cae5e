#pragma once
// The layout of the machine record: every piece of PC state that outlives
// one program, in one fixed-layout record that a parent shares with the
// program it starts through EXEC (see the PC's machine.h for who owns it).
#include <cstdint>

#include "base/keypair.h"
#include "base/screenview.h"
#include "base/terminalshadow.h"

namespace zel {

inline constexpr int kDriveCount = 6;        // A: to F:
inline constexpr int kDosPathBytes = 64;     // a current directory, without drive and leading backslash
inline constexpr int kHostPathBytes = 1024;  // a host path kept in the record, with its final NUL
inline constexpr int kTypeAheadKeys = 16;    // the BIOS keyboard buffer
inline constexpr int kKeyScriptBytes = 256 * 1024;
inline constexpr uint8_t kBlinkBit = 0x20;  // mode-control register bit 5

enum class DriveKind : uint8_t { Absent = 0, Diskette = 1, HostDirectory = 2, DiskImage = 3 };

struct DriveSlot {
  DriveKind kind = DriveKind::Absent;
  uint8_t writeProtected = 0;
  uint32_t mediaChanges = 0;            // grows whenever other media goes in
  char mediaPath[kHostPathBytes] = {};  // image file or host directory; empty: no media
  char currentDirectory[kDosPathBytes] = {};
};

// The kind of a diskette drive, a PC setting.
enum class DisketteDriveType : uint8_t { Drive360K = 1, Drive1200K = 2 };
inline constexpr int kDisketteDrives = 2;  // A: and B:

// What the BIOS keeps about a diskette drive.
struct DisketteDriveState {
  DisketteDriveType type = DisketteDriveType::Drive1200K;
  uint8_t mediaType = 0;  // set by INT 13h 17h: 1 or 2 a 360 KB, 3 a 1.2 MB diskette; 0 none set
};

// What LPT1 is: a file, a command fed the bytes, a simulated status, a
// print queue of the system's print service (CUPS), or PDF pages.
enum class PrinterKind : uint8_t { File = 0, Command = 1, Simulated = 2, Queue = 3, Pdf = 4 };
// The paper of a PDF printer.
enum class PaperSize : uint8_t { A4 = 0, Letter = 1 };
inline constexpr int kPrinterQueueBytes = 128;    // a CUPS queue name, with its final NUL
inline constexpr uint8_t kPrinterReady = 0x90;    // not busy, selected
inline constexpr uint8_t kPrinterOffline = 0x08;  // I/O error: offline

// Marks a machine record of this layout (the last byte is its version).
inline constexpr char kMachineMagic[8] = {'Z', 'E', 'L', 'P', 'C', 0, 0, 8};

struct MachineState {
  char magic[8] = {kMachineMagic[0], kMachineMagic[1], kMachineMagic[2], kMachineMagic[3],
                   kMachineMagic[4], kMachineMagic[5], kMachineMagic[6], kMachineMagic[7]};
  uint32_t sizeBytes = sizeof(MachineState);

  // Video.
  uint8_t textMemory[kTextMemoryBytes] = {};
  uint8_t videoMode = 3;
  uint8_t cursorRow = 0;
  uint8_t cursorColumn = 0;
  uint8_t cursorStart = 6;
  uint8_t cursorEnd = 7;
  uint8_t borderColour = 0;
  uint8_t modeControl = 0x29;  // port 3D8h
  uint32_t bellCount = 0;
  uint16_t equipmentList = 0x0020 | 0x0001 | 0x0040;  // 80x25 colour, diskettes, two drives

  // Keyboard.
  KeyPair typeAhead[kTypeAheadKeys] = {};
  uint8_t typeAheadCount = 0;

  // Diskette parameter table (vector 1Eh) and DOS switches.
  uint8_t diskBaseTable[11] = {0xDF, 0x02, 0x25, 0x02, 0x0F, 0x1B, 0xFF, 0x54, 0xF6, 0x0F, 0x08};
  uint8_t verify = 0;
  uint8_t currentDrive = 2;  // 0 = A
  DriveSlot drives[kDriveCount] = {};
  uint16_t freeParagraphs = 0x9000;

  // The DOS clock: host time, or a test clock that starts at a set moment.
  uint8_t testClock = 0;
  int64_t clockStartSeconds = 0;  // local time of the test clock's start, seconds since 1970
  int64_t clockStartHostNs = 0;   // CLOCK_MONOTONIC when the test clock started
  // Headless runs: how far the programs' clock reads have moved the clock on
  // beyond real time, so that a wait on the DOS clock ends without sleeping.
  int64_t headlessClockNs = 0;

  // What the terminal shows, for the renderer.
  TerminalShadow terminal;

  // Headless input: the key script and how far the programs have read it.
  // The script's bytes follow the record in the same shared file, which is
  // only as long as the script needs: the record stays small enough for a
  // low file-size limit.
  uint8_t headless = 0;
  uint32_t keyScriptBytes = 0;
  uint32_t keyScriptOffset = 0;

  // Diskette drives A: and B: as the BIOS sees them.
  DisketteDriveState disketteDrives[kDisketteDrives] = {};

  // The session: the PC's directory (its diskette box is diskettes/ there)
  // and how many programs have attached so far, so that EXEC can tell a
  // child of the suite from a host program that never looked at the machine.
  char pcDirectory[kHostPathBytes] = {};
  uint32_t attachCount = 0;

  // Host-directory drives: new files named in upper case (1) or lower case.
  uint8_t upperCaseNewNames = 1;

  // The console has a driver for colour escape sequences (1), as a PC with
  // ANSI.SYS loaded, or shows them as characters (0).
  uint8_t consoleColourSequences = 0;

  // LPT1 (a PC setting): where the printed bytes go and the status the
  // BIOS reports. The printer file always receives every byte; a command
  // receives them too, and so does a print queue (the system's default one
  // when `printerQueue` is empty) or a PDF printer, which draws each print
  // run as a new PDF file in `printerPdfFolder` on paper of
  // `printerPaper` with `printerColumns` (80 or 132) columns; a simulated
  // status prints nothing. `printerOffline` is the drive bay's switch:
  // while set the status is 08h (offline). `printerDeadlineMs` is how long
  // LPT1 waits for a print command, LPT1's helper or the print service to
  // take bytes or answer before it tells the user.
  PrinterKind printerKind = PrinterKind::File;
  uint8_t printerSimulatedStatus = 0x90;
  uint8_t printerOffline = 0;
  char printerFile[kHostPathBytes] = {};
  char printerCommand[kHostPathBytes] = {};
  char printerQueue[kPrinterQueueBytes] = {};
  char printerPdfFolder[kHostPathBytes] = {};
  PaperSize printerPaper = PaperSize::A4;
  uint8_t printerColumns = 80;
  uint32_t printerDeadlineMs = 5000;

  // A run that records its keys (zelut run --record): the descriptor every
  // process of the run inherits and writes the keys it reads into, and the
  // identity of the file it has open, so that a process where that number
  // names something else (a host program that closed it) writes nothing.
  // `recordError` is the errno of the first write that failed, for the run
  // to report; 0 while every key was written.
  int32_t recordFd = -1;
  int32_t recordError = 0;
  uint64_t recordDevice = 0;
  uint64_t recordInode = 0;

  // Guards the media fields of `drives` (kind, writeProtected, mediaChanges,
  // mediaPath), which other processes change while a program runs (`zelut
  // insert` from a shell): odd while a change is under way. Read and change
  // them only through readDriveMedia and changeDriveMedia. Last in the
  // record, so that copyMachineState can leave it alone.
  uint32_t mediaSequence = 0;
};

}  // namespace zel

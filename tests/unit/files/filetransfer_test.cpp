// The file transfer steps in-process: the drive keys each program accepts,
// the names typed, and the failure report of a step.
#include "files/filetransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/testpc.h"

namespace zel {
namespace {

struct Program {
  const char* name;
  const TransferTexts& texts;
  const char* inputKeys;
  const char* outputKeys;
};

const Program kPrograms[] = {
    {"filecm", kFilecmTexts, "abcdef", "abcdef"},
    {"txtconv", kTxtconvTexts, "abcdef", "abcdef"},
    {"bklarge", kBklargeTexts, "cdef", "ab"},
    {"rslarge", kRslargeTexts, "ab", "cdef"},
};

// Every key from a to g, upper case A and Esc at both drive prompts: a key
// of the side's set stores its drive and letter, any other stops.
TEST(FileTransfer, DriveKeysOfEachProgram) {
  for (const Program& program : kPrograms) {
    for (Side side : {Side::Input, Side::Output}) {
      std::string accepted = side == Side::Input ? program.inputKeys : program.outputKeys;
      for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "A", "{Esc}"}) {
        test::TestPc pc;
        Console console(pc.services());
        FileTransfer transfer(pc.services(), console, program.texts);
        pc.type(key);
        bool chosen = transfer.chooseDrive(side);
        bool expected = key[1] == '\0' && accepted.find(key[0]) != std::string::npos;
        std::string where = std::string(program.name) + (side == Side::Input ? " input " : " output ") + key;
        EXPECT_EQ(chosen, expected) << where;
        const char* line = side == Side::Input ? transfer.inputDriveLine() : transfer.outputDriveLine();
        size_t letter = side == Side::Input ? 17 : 18;
        EXPECT_EQ(line[letter], expected ? key[0] : ' ') << where;
        if (expected) {
          uint8_t drive = side == Side::Input ? transfer.inputDrive() : transfer.outputDrive();
          EXPECT_EQ(drive, key[0] - 'a') << where;
        }
        const char* prompt = side == Side::Input ? program.texts.inputDrivePrompt : program.texts.outputDrivePrompt;
        EXPECT_NE(pc.row(2).find(prompt), std::string::npos) << where << "\n" << pc.row(2);
      }
    }
  }
}

// Enter alone at the output name takes the input's name; a name takes 29
// characters; the kept output name comes back after restoreOutputName.
TEST(FileTransfer, NamesTyped) {
  test::TestPc pc;
  Console console(pc.services());
  FileTransfer transfer(pc.services(), console, kBklargeTexts);
  pc.type("\\dir\\abcdefgh.txt1234567890123XYZ{Enter}{Enter}");
  transfer.enterFileName(Side::Input);
  EXPECT_EQ(std::string(transfer.inputName()), "\\dir\\abcdefgh.txt123456789012");
  EXPECT_EQ(transfer.inputNameLength(), 29);
  transfer.enterFileName(Side::Output);
  EXPECT_EQ(std::string(transfer.outputName()), transfer.inputName());
  transfer.restoreOutputName();
  EXPECT_EQ(std::string(transfer.outputName()), transfer.inputName());

  pc.type("piece.bin{Enter}");
  transfer.enterFileName(Side::Output);
  transfer.restoreOutputName();
  EXPECT_EQ(std::string(transfer.outputName()), "piece.bin");
}

// A failed step: the DOS message one blank line down at column 3, then the
// side's name line and name.
TEST(FileTransfer, FailedOpenShowsTheMessageAndTheNameLine) {
  test::TestPc pc;
  Console console(pc.services());
  FileTransfer transfer(pc.services(), console, kFilecmTexts);
  pc.type("c");
  ASSERT_TRUE(transfer.chooseDrive(Side::Input));
  pc.type("nosuch.txt{Enter}");
  transfer.enterFileName(Side::Input);
  EXPECT_EQ(transfer.openInput(), StepResult::Failure);
  uint8_t row = pc.machine().cursorRow;
  EXPECT_EQ(pc.row(row - 2).substr(3, 20), " * file not found * ");
  EXPECT_EQ(pc.row(row).substr(3, 32), " * input path name = nosuch.txt ");
}

// A whole block, then a short one: before each read the buffer is cleared
// of what the read before it filled, so the short block stands on zeros
// and nothing of the file it came from stays past it.
TEST(ClearedBlocks, AShortBlockStandsOnZeros) {
  test::TestPc pc;
  Console console(pc.services());
  constexpr WorkBufferVariant kBuffer{kWorkBufferParagraphs, " ", "\r\n"};  // filecm's
  WorkBuffer buffer(pc.services(), console, kBuffer);
  buffer.allocateWorkBuffer();
  ASSERT_FALSE(buffer.allocationFailed());
  const uint32_t size = buffer.sizeBytes(), rest = 100;
  std::ofstream(pc.driveC().path() / "BIG.BIN", std::ios::binary) << std::string(size + rest, '\xA5');
  std::fill_n(buffer.data(), size, 0x5A);
  FileTransfer transfer(pc.services(), console, kFilecmTexts);
  pc.type("cbig.bin{Enter}");
  ASSERT_TRUE(transfer.chooseDrive(Side::Input));
  transfer.enterFileName(Side::Input);
  ASSERT_EQ(transfer.openInput(), StepResult::Success);

  ClearedBlocks blocks(buffer, transfer);
  auto count = [&](uint32_t from, uint32_t to, uint8_t byte) {
    return static_cast<uint32_t>(std::count(buffer.data() + from, buffer.data() + to, byte));
  };
  ASSERT_EQ(blocks.readNext(), ReadOutcome::Data);
  EXPECT_EQ(blocks.block().size(), size);
  EXPECT_EQ(count(0, size, 0xA5), size);
  ASSERT_EQ(blocks.readNext(), ReadOutcome::Data);
  EXPECT_EQ(transfer.blockCount(), rest);
  EXPECT_EQ(count(0, rest, 0xA5), rest);
  EXPECT_EQ(count(rest, size, 0), size - rest) << "zeros after the short block";
  EXPECT_EQ(blocks.readNext(), ReadOutcome::EndOfFile);
  EXPECT_EQ(count(0, size, 0), size);
  buffer.freeWorkBuffer();
}

}  // namespace
}  // namespace zel

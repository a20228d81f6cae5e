// Conventional memory (48h/49h) against the machine's free paragraphs.
#include "tests/unit/dos/dostestutil.h"

namespace zel {
namespace {

constexpr uint16_t kWorkBufferParagraphs = 0x0FC0;  // 64 512 bytes

TEST(DosMemory, RequestLargerThanFreeMemoryFailsWithTheLargestBlock) {
  test::TestPc pc;
  // 2500 paragraphs, fewer than the 4032 (0x0FC0) asked for below.
  pc.machine().freeParagraphs = 40000 / 16;
  Dos& dos = pc.pc().dos();
  uint16_t largest = 0;
  auto failed = dos.allocateMemory(kWorkBufferParagraphs, largest);
  EXPECT_EQ(failed.error, DosError::InsufficientMemory);
  EXPECT_EQ(largest, 2500);
  EXPECT_EQ(pc.machine().freeParagraphs, 2500) << "nothing taken";

  // With nothing free even one paragraph fails, and the reported largest block must drop from 2500
  // to 0.
  pc.machine().freeParagraphs = 0;
  EXPECT_EQ(dos.allocateMemory(1, largest).error, DosError::InsufficientMemory);
  EXPECT_EQ(largest, 0);
}

TEST(DosMemory, BlocksAreAccountedPlacedAndGivenBack) {
  test::TestPc pc;
  pc.machine().freeParagraphs = 3000;
  Dos& dos = pc.pc().dos();
  uint16_t largest = 0;
  auto first = dos.allocateMemory(1000, largest);
  auto second = dos.allocateMemory(1000, largest);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(second.value, first.value + 1000) << "one after the other";
  EXPECT_EQ(pc.machine().freeParagraphs, 1000);

  uint8_t* bytes = dos.memoryAt(first.value).data();
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], 0);
  // Byte 15999 is the last of the 1000 paragraphs.
  bytes[1000 * 16 - 1] = 0x5A;  // the whole block is there
  // A segment inside a block resolves too: ten paragraphs up is 160 bytes on. The first paragraph
  // after the second block belongs to nobody and gives an empty span.
  EXPECT_EQ(dos.memoryAt(static_cast<uint16_t>(first.value + 10)).data(), bytes + 160);
  EXPECT_TRUE(dos.memoryAt(static_cast<uint16_t>(second.value + 1000)).empty());

  ASSERT_TRUE(dos.freeMemory(first.value).ok());
  // A second release is refused and must not count the paragraphs twice, so 2000 are free, not
  // 3000.
  EXPECT_EQ(dos.freeMemory(first.value).error, DosError::InvalidMemoryBlock);
  EXPECT_TRUE(dos.memoryAt(first.value).empty());
  EXPECT_EQ(pc.machine().freeParagraphs, 2000);
  // The second block lies between the released 1000 paragraphs and the 1000 never taken.
  EXPECT_EQ(dos.allocateMemory(1500, largest).error, DosError::InsufficientMemory) << "2000 free in two pieces";
  EXPECT_EQ(largest, 1000);
  // 800 would fit either piece, and the lower one is chosen.
  auto again = dos.allocateMemory(800, largest);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value, first.value) << "first fit";

  // Two blocks are still held here, 1000 and 800 paragraphs.
  dos.endProgram();
  EXPECT_EQ(pc.machine().freeParagraphs, 3000) << "a program's blocks go when it ends";
  EXPECT_TRUE(dos.memoryAt(second.value).empty());
}

}  // namespace
}  // namespace zel

// Conventional memory (48h, 49h).
//
// The free memory is an arena of paragraphs from segment 1000h on, as large
// as the machine record's free paragraphs plus the blocks this program
// holds (at most up to A000h, the end of conventional memory). Blocks are
// placed first fit; each is host memory of its size, cleared. The record's
// free count goes down and up with them, so a child started meanwhile sees
// what is left; a program's blocks are freed when it ends. Blocks carry no
// arena header: a block of n paragraphs takes n.
#include <algorithm>

#include "runtime/platform/dos/dos.h"
#include "runtime/platform/pc.h"

namespace zel {
namespace {

constexpr uint32_t kArenaStart = 0x1000, kArenaLimit = 0xA000;

}  // namespace

uint16_t Dos::arenaEnd() const {
  uint32_t held = 0;
  for (const MemoryBlock& block : blocks_) held += block.paragraphs;
  uint32_t size = std::min<uint32_t>(pc_.machine().freeParagraphs + held, kArenaLimit - kArenaStart);
  return static_cast<uint16_t>(kArenaStart + size);
}

uint16_t Dos::largestFreeBlock() const {
  uint32_t largest = 0, start = kArenaStart;
  for (const MemoryBlock& block : blocks_) {
    largest = std::max<uint32_t>(largest, block.segment - start);
    start = block.segment + block.paragraphs;
  }
  return static_cast<uint16_t>(std::max<uint32_t>(largest, arenaEnd() - start));
}

DosResult<uint16_t> Dos::allocateMemory(uint16_t paragraphs, uint16_t& largestParagraphs) {
  uint32_t start = kArenaStart;
  auto place = blocks_.begin();
  for (; place != blocks_.end(); ++place) {
    if (place->segment - start >= paragraphs) break;
    start = place->segment + place->paragraphs;
  }
  if (place == blocks_.end() && arenaEnd() - start < paragraphs) {
    largestParagraphs = largestFreeBlock();
    return DosFailure{DosError::InsufficientMemory};
  }
  MemoryBlock block{static_cast<uint16_t>(start), paragraphs,
                    std::make_unique<uint8_t[]>(std::max<size_t>(size_t{paragraphs} * 16, 1))};
  blocks_.insert(place, std::move(block));
  pc_.machine().freeParagraphs = static_cast<uint16_t>(pc_.machine().freeParagraphs - paragraphs);
  largestParagraphs = largestFreeBlock();
  return {DosError::None, static_cast<uint16_t>(start)};
}

DosStatus Dos::freeMemory(uint16_t segment) {
  auto block =
      std::find_if(blocks_.begin(), blocks_.end(), [segment](const MemoryBlock& b) { return b.segment == segment; });
  if (block == blocks_.end()) return {DosError::InvalidMemoryBlock};
  pc_.machine().freeParagraphs = static_cast<uint16_t>(pc_.machine().freeParagraphs + block->paragraphs);
  blocks_.erase(block);
  return {};
}

// A segment inside a block gives the bytes from there on, so that a
// program's segment:offset arithmetic works.
std::span<uint8_t> Dos::memoryAt(uint16_t segment) {
  for (MemoryBlock& block : blocks_) {
    if (segment < block.segment || segment >= block.segment + block.paragraphs) continue;
    size_t offset = static_cast<size_t>(segment - block.segment) * 16;
    return {block.bytes.get() + offset, size_t{block.paragraphs} * 16 - offset};
  }
  return {};
}

}  // namespace zel

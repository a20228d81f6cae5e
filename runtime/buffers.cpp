#include "runtime/buffers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/services.h"

namespace zel {
WorkBuffer::WorkBuffer(Services& pc, Console& console, const WorkBufferVariant& variant)
    : pc_(pc), console_(console), variant_(variant) {
  std::memcpy(message_.data(), kFreeMemoryTemplate, sizeof(kFreeMemoryTemplate));
}

void WorkBuffer::allocateWorkBuffer() {
  uint16_t largestParagraphs = 0;
  DosResult<uint16_t> block = pc_.dos().allocateMemory(variant_.sizeParagraphs, largestParagraphs);
  allocationFailed_ = !block.ok();
  if (allocationFailed_) {
    showFreeMemory(static_cast<uint8_t>(block.error), largestParagraphs);
    return;
  }
  segment_ = block.value;
  held_ = true;
}

void WorkBuffer::showFreeMemory(uint8_t errorCode, uint16_t largestParagraphs) {
  std::array<char, 2> code = hexByte(errorCode);
  message_[kFreeCodeField] = code[0];
  message_[kFreeCodeField + 1] = code[1];
  decimalLong(uint32_t{largestParagraphs} * kParagraphBytes, message_.data() + kFreeBytesField, kFreeBytesWidth);
  console_.writeText(std::string(variant_.before).c_str());
  console_.writeText(message_.data());
  console_.writeText(std::string(variant_.after).c_str());
  console_.waitKey();
}

void WorkBuffer::clearWorkBuffer() { std::memset(data(), 0, sizeBytes()); }

void WorkBuffer::clearWorkBuffer(uint32_t filledBytes) {
  std::memset(data(), 0, std::min<size_t>(filledBytes, sizeBytes()));
}

void WorkBuffer::freeWorkBuffer() {
  if (!held_) return;
  releaseFailed_ = !pc_.dos().freeMemory(segment_).ok();
  held_ = false;
}

uint8_t* WorkBuffer::data() { return held_ ? pc_.dos().memoryAt(segment_).data() : nullptr; }

}  // namespace zel

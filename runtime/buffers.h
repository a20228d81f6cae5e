#pragma once
// The one large work buffer of a program that moves much data: asked of
// DOS at start, given back right before the end.
#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/layer.h"

namespace zel {

class Services;
class Console;

inline constexpr uint16_t kWorkBufferParagraphs = 0x0FC0;  // 64,512 bytes
inline constexpr int kParagraphBytes = 16;
// The largest buffer whose bytes one DOS read or write of a 16-bit count
// covers.
inline constexpr uint16_t kLargestWorkBufferParagraphs = 0xFFFF / kParagraphBytes;

// A program's buffer size and the texts around its free memory message,
// kept as a constant in the program's own file; a size of none or beyond
// kLargestWorkBufferParagraphs does not build.
struct WorkBufferVariant {
  consteval WorkBufferVariant(uint16_t sizeParagraphs, std::string_view before, std::string_view after)
      : sizeParagraphs(sizeParagraphs), before(before), after(after) {
    if (sizeParagraphs == 0 || sizeParagraphs > kLargestWorkBufferParagraphs)
      throw "a work buffer is one 16-bit count of bytes at most";
  }

  uint16_t sizeParagraphs;
  std::string_view before;  // written before the message
  std::string_view after;   // written after it
};

// "* only this much free memory available =       , code =    ": the
// number of bytes right-aligned in the six characters at kFreeBytesField,
// the error code in hex at kFreeCodeField.
inline constexpr char kFreeMemoryTemplate[] = "* only this much free memory available =       , code =    ";
inline constexpr int kFreeBytesField = 41, kFreeBytesWidth = 6;
inline constexpr int kFreeCodeField = 56;

class WorkBuffer {
 public:
  // `variant` outlives the buffer.
  WorkBuffer(Services& pc, Console& console, const WorkBufferVariant& variant);

  // Asks DOS for the program's buffer. On failure sets the allocation
  // failure flag and shows the free memory message (which waits for a
  // key); the caller then ends the program.
  void allocateWorkBuffer();
  // The message with the largest free block in bytes and the DOS error
  // code, between the program's texts; then waits for a key.
  void showFreeMemory(uint8_t errorCode, uint16_t largestParagraphs);
  // Zeros over the whole buffer. Precondition: the allocation succeeded.
  void clearWorkBuffer();
  // The same for a buffer that was all zeros before its one fill since,
  // of its first `filledBytes` (a read of that many bytes): only those
  // bytes are cleared, the rest are zeros still.
  void clearWorkBuffer(uint32_t filledBytes);
  // Gives the buffer back; sets the release failure flag when DOS refuses.
  // Does nothing when no buffer is held.
  void freeWorkBuffer();

  bool allocationFailed() const { return allocationFailed_; }
  bool releaseFailed() const { return releaseFailed_; }
  bool held() const { return held_; }
  uint16_t segment() const { return segment_; }
  uint32_t sizeBytes() const { return uint32_t{variant_.sizeParagraphs} * kParagraphBytes; }
  // The buffer's bytes (sizeBytes() of them); nullptr when none is held.
  uint8_t* data();

 private:
  Services& pc_;
  Console& console_;
  const WorkBufferVariant& variant_;
  uint16_t segment_ = 0;
  bool held_ = false;
  bool allocationFailed_ = false;
  bool releaseFailed_ = false;
  std::array<char, sizeof(kFreeMemoryTemplate)> message_{};
};

}  // namespace zel

#pragma once
// Console text output and key prompts: every dialogue line of the suite is
// written and every reply read through these.
#include <cstdint>
#include <span>

#include "runtime/layer.h"

namespace zel {

class Services;

inline constexpr int kMaxTextBytes = 512;

// The DOS buffered-input buffer: maximum (with the CR), count typed (without
// the CR), then the characters and the CR.
struct LineBuffer {
  uint8_t maximum = 0;
  uint8_t count = 0;
  uint8_t text[255] = {};
};

enum class FieldFill : uint8_t { Zeros, Blanks };

class Console {
 public:
  explicit Console(Services& pc);

  // Writes the NUL-terminated text at the cursor through INT 29h, at most
  // 512 characters.
  void writeText(const char* text);
  // Moves the cursor three columns right on its row.
  void indentCursor();
  // writeText(newline), indentCursor, writeText(text).
  void showMessageLine(const char* newline, const char* text);
  // The cursor shape kept at start; hidden shape with start line 20h.
  void showCursor();
  void hideCursor();
  // One key without echo by DOS, echoed when it lies between 20h and 7Ah.
  uint8_t readReply();
  // One key, no echo, no cursor change.
  uint8_t waitKey();
  // A typed line into `buffer` (whose maximum the caller set), then into
  // `field`: filled with zeros or blanks, the typed characters from its start.
  void readLine(LineBuffer& buffer, std::span<char> field, FieldFill fill);

  // The shape showCursor sets (read at program start).
  void keepCursorShape(uint8_t startLine, uint8_t endLine);
  uint8_t reply() const { return reply_; }

 private:
  Services& pc_;
  uint8_t cursorStart_ = 6;
  uint8_t cursorEnd_ = 7;
  uint8_t reply_ = ' ';
};

}  // namespace zel

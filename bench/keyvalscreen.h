#pragma once
// The text memory of the `keyval` screen: the benchmark's typical full screen.
#include <array>
#include <cstdint>

#include "runtime/platform/screenview.h"

namespace zel::bench {

using TextMemory = std::array<uint8_t, kTextMemoryBytes>;

// Read from `fixturePath` when that is a 4000-byte file, else synthesized:
// a brown desk (6Eh) framed in 5Fh, a banner box, two text lines in 3Fh, a
// blue box (1Fh) holding two lines, and two prompts.
TextMemory keyvalScreen(const char* fixturePath);

// The cursor waits after the first prompt; the one-cell change happens away
// from it, inside the blue box, so that both cursor moves are paid for.
inline constexpr int kCursorRow = 20;
inline constexpr int kCursorColumn = 32;
inline constexpr int kChangeRow = 14;
inline constexpr int kChangeColumn = 40;

}  // namespace zel::bench

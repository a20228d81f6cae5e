#pragma once
// The text memory of the `keyval` screen: the benchmark's typical full screen.
#include <array>
#include <cstdint>

#include "base/screenview.h"

namespace zel::bench {

using TextMemory = std::array<uint8_t, kTextMemoryBytes>;

// The screen keyval shows after the key A, made by running keyval
// in-process on a headless PC.
TextMemory keyvalScreen();

// The cursor waits after the continue prompt; the one-cell change happens
// away from it, inside the result box, so that both cursor moves are paid for.
inline constexpr int kCursorRow = 22;
inline constexpr int kCursorColumn = 29;
inline constexpr int kChangeRow = 14;
inline constexpr int kChangeColumn = 40;

}  // namespace zel::bench

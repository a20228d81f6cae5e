#pragma once
// The steps lpany and recedit share: the drive question of a pass and the
// character a file's byte shows as on their screens.
#include <cstdint>

#include "runtime/runtime.h"

namespace zel {

enum class DriveReply : uint8_t { Selected, Again, Stop };

// At the cursor's line `prompt` and one key: "a" to "f" select drive A to F
// (Selected), Esc gives Stop, any other key Again (the pass begins again).
DriveReply chooseDriveAToF(Services& pc, Console& console, const char* prompt);

// The byte itself, but a blank for NUL, 07h to 0Dh and Esc, which a
// console would take as bell, cursor moves or the start of a sequence.
uint8_t screenCharacter(uint8_t byte);

}  // namespace zel

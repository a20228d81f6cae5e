#pragma once
// A notice from the PC itself (not from a program) over whatever the screen
// shows: a framed panel with its words, until any key. The text memory, the
// cursor and its shape are then as they were, so the program gets its
// screen back exactly, as after the drive bay.
#include <string>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/terminal/display.h"

namespace zel {

inline constexpr char kNoticeKeyLine[] = "Press any key to go on";

// Shows `words` (wrapped at blanks; a line break starts a new line) under
// `title`, waits for a key from `keys` and puts the screen back. A key
// script that runs out here ends the run with the notice on the screen.
void showNotice(MachineState& machine, Display& display, KeySource& keys, const std::string& title,
                const std::string& words);

// showNotice with a choice: `keyLine` in place of "Press any key to go
// on", and only a key whose letter is in `letters` (upper case; typed in
// either case) answers it; returns that letter. Any key when `letters` is
// empty (then what it typed, upper case, maybe 0).
char askNotice(MachineState& machine, Display& display, KeySource& keys, const std::string& title,
               const std::string& words, const std::string& keyLine, const std::string& letters);

// `words` broken into lines of at most `width` characters: at blanks where
// it can, inside a word (a long path) where it must.
std::vector<std::string> wrapWords(const std::string& words, size_t width);

}  // namespace zel

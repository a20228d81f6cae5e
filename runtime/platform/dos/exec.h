#pragma once
// DOS EXEC (4Bh, AL 0: load and execute), declared in dos.h as
// Dos::execute and carried out here.
//
// The program name resolves as DOS resolves it: as given, against the
// current directory of the current or the named drive, no PATH search.
// The suite's programs are built in, as an emulator's own drive holds its
// commands: a name that no file answers (the directory exists, the file
// does not) whose base name is one of the executable's programs (any case,
// no extension, .EXE or .COM) starts that program in a forked child of this
// executable, which calls its entry; nothing is written onto any drive for
// them, and a file of that name on the drive comes first.
// Any other program is a host executable stored on a DOS drive: an ELF image or a
// "#!" script. Its bytes are read through the drive's volume, so the
// volume's confinement holds (no symlink, "..", or device name leads out of
// it) and programs on FAT images run as well as those in host folders; the
// bytes go into a sealed memory file that is executed. Nothing is looked up
// by name on the host, and no shell is involved.
//
// The child gets the environment, an empty command tail (no arguments
// after its name) and the machine through kMachineFdVariable; the parent
// waits, and follows the child's stops (waitForChild in
// terminal/terminalsignals.h: a stopped child stops the parent, and the
// parent continues it when continued itself). Errors as DOS gives them: FileNotFound, PathNotFound,
// InsufficientMemory (less free memory than a program takes to load),
// InvalidFormat (not a program), AccessDenied for a directory, the drive's
// error for an empty or unreadable drive.
//
// What the child leaves in the machine (screen, cursor, parameter table,
// verify, current drive and directories, media) is the parent's when it
// ends. A child that dies by a signal gives the parent back the machine as
// it was at EXEC, except what is physical or already used up: the media in
// the drives and the key script's position. Headless, a child that ran out
// of script keys ends the parent's run too: execute throws
// KeyScriptExhausted and the child's screen stays.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/suiteprogram.h"
#include "runtime/platform/internals.h"

namespace zel {

// What a program takes of the free conventional memory while it runs: its
// image and the fixed amount DOS loads it with beyond the image.
inline constexpr uint16_t kProgramLoadParagraphs = 0x0400;  // 16 KB

// The exit status of a program whose key script ran out (see program.h).
inline constexpr int kExitScriptExhausted = 3;
// The environment variable naming the file descriptor of a parent's machine.
inline constexpr char kMachineFdVariable[] = "ZELUT_MACHINE_FD";

// Starts `program` of `suite` in a forked child attached to the machine
// record `machineFd`, with `arguments` (its name first), as a new program
// starts: named as the program (the process's name, which ps shows), the
// handlers of the signals at their defaults, the descriptors that close on
// exec closed, and an end with its parent (SIGTERM when the parent dies). The child ends with the entry's status; it
// never returns. Returns the child's pid, or -1 with errno set when it cannot be started.
pid_t startSuiteChild(const SuiteProgram& program, std::vector<std::string> arguments, int machineFd,
                      std::span<const SuiteProgram> suite);

}  // namespace zel

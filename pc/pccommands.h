#pragma once
// The zelut subcommands that look after a PC rather than run a program:
// init, status, reset, disk new, insert, eject, protect, screenshot. Each returns the
// exit status (0, or 1 with the reason on stderr).
#include <optional>
#include <string>

namespace zel {

int initCommand(const std::string& pcDirectory);
int statusCommand(const std::string& pcDirectory);
// Settings back to the defaults; refused while the PC runs.
int resetCommand(const std::string& pcDirectory);
// A new diskette image at `path`: an empty file (never formatted), or with
// `sizeKb` 360 or 1200 a blank image of that size filled with F6h.
int diskNewCommand(const std::string& path, std::optional<int> sizeKb);

// Media changes of A: or B: ("A:", "a", ...): kept in the PC's
// configuration and, when the PC is running, made in its machine too.
int insertCommand(const std::string& pcDirectory, const std::string& drive, const std::string& imagePath);
int ejectCommand(const std::string& pcDirectory, const std::string& drive);
int protectCommand(const std::string& pcDirectory, const std::string& drive, bool on);

// The running PC's screen as a PNG at `file`; refused when the PC does not
// run (a PC is never made for it).
int screenshotCommand(const std::string& pcDirectory, const std::string& file);

}  // namespace zel

#pragma once
// The zelut subcommands that look after a PC rather than run a program:
// init, status, reset, disk new, insert, eject, protect, screenshot, print. Each returns the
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
// configuration and, when the PC is running, made in its machine too. An
// image is a name in the PC's diskette box or a path; a file that is no
// diskette image is refused unless `force`, and so is an image in the
// other drives already.
int insertCommand(const std::string& pcDirectory, const std::string& drive, const std::string& imagePath, bool force);
int ejectCommand(const std::string& pcDirectory, const std::string& drive);
int protectCommand(const std::string& pcDirectory, const std::string& drive, bool on);

// The running PC's screen as a PNG at `file`; refused when the PC does not
// run (a PC is never made for it).
int screenshotCommand(const std::string& pcDirectory, const std::string& file,
                      const std::optional<std::string>& aspect);

// A printer file (any file of bytes sent to a printer) drawn as PDF pages,
// as the PDF printer draws a print run: into `pdfPath`, or the file's own
// path with ".pdf" for its extension, on the paper and with the columns of
// the PC's printer settings (A4 and 80 when there is no PC; none is made).
struct PrintOptions {
  std::string pcDirectory;
  std::string file;
  std::string pdfPath;
};
int printCommand(const PrintOptions& options);

// Why there is no PC in `directory`, for a command that never makes one:
// what to do about it too.
std::string noPcWords(const std::string& directory);

}  // namespace zel

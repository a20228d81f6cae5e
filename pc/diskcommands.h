#pragma once
// The zelut disk subcommands: new, format, import, export and list, and
// what status tells of a diskette. Each returns the exit status: 0, 1 with
// the reason on stderr, 2 for a usage error.
//
// An image is named as insert names it: a name in the PC's diskette box,
// or a path. Files go in and out through the PC's own FAT driver, and host
// names become 8.3 names as a host folder given as a drive shows them. A
// command that changes an image works on a copy in memory and puts the
// image back whole when it is done, under a write lock on it that a
// running PC would hold too: a PC that holds the image refuses the change
// (its holder named), and any failure leaves the image as it was.
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zel {

struct DiskCommandLine {
  CLI::App* newCommand = nullptr;
  CLI::App* format = nullptr;
  CLI::App* importCommand = nullptr;
  CLI::App* exportCommand = nullptr;
  CLI::App* list = nullptr;
  std::string image;
  std::optional<int> sizeKb;
  std::string label;
  std::string clock;
  bool force = false;
  std::vector<std::string> paths;  // import's host paths; export's DOS paths, then its host folder
  std::string toDirectory;
};

// Adds the subcommands under `disk`; returns those that work on a PC, which
// take --pc.
std::vector<CLI::App*> addDiskCommands(CLI::App& disk, DiskCommandLine& line);

// Runs the disk subcommand that was parsed; nullopt when none was.
std::optional<int> runDiskCommand(const DiskCommandLine& line, const std::string& pcDirectory);

// One line on the diskette image at `path`: its kind (unformatted, 360 KB,
// 1.2 MB...) and, for a FAT diskette, its label, files and free bytes.
std::string describeDiskette(const std::string& path);

}  // namespace zel

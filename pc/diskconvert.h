#pragma once
// zelut disk convert IN OUT: a diskette file of one kind (a raw image, an
// ImageDisk or a TeleDisk image) into another (raw or ImageDisk).
#include <string>

namespace CLI {
class App;
}

namespace zel {

class DiskConvertCommand {
 public:
  // Adds `convert` under `disk`, the zelut command's `disk`.
  explicit DiskConvertCommand(CLI::App& disk);
  bool parsed() const;
  // The exit status: 0 done, 1 refused or failed (the reason on stderr).
  int run() const;

 private:
  CLI::App* command_ = nullptr;
  std::string input_;
  std::string output_;
  bool force_ = false;
};

}  // namespace zel

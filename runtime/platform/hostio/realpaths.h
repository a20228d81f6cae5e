#pragma once
// The real paths of several host paths in a row: every link and "." or ".."
// resolved, as realpath(3) gives them. A folder resolved for one path is
// not looked at again for the next, so paths in the same folders cost one
// look at each name that is new, where realpath(3) looks at every name of
// every path.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/internals.h"

namespace zel {

class RealPaths {
 public:
  // The real path of `path`; nullopt, with errno set, where realpath(3)
  // fails (a name that is not there among them).
  std::optional<std::string> of(const std::string& path);

 private:
  std::vector<std::pair<std::string, std::string>> folders_;  // a folder as named, and its real path
};

}  // namespace zel

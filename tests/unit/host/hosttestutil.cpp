/*
 * Tests whether a folder's file system accepts user extended attributes by setting one on a
 * short-lived probe file.
 */
#include "tests/unit/host/hosttestutil.h"

#include <sys/xattr.h>

namespace zel::hosttest {

bool supportsUserXattrs(const TempDir& dir) {
  std::string probe = dir.at(".xattr-probe");
  std::ofstream(probe) << "";
  bool supported = ::setxattr(probe.c_str(), "user.zelut-probe", "1", 1, 0) == 0;
  ::unlink(probe.c_str());
  return supported;
}

}  // namespace zel::hosttest

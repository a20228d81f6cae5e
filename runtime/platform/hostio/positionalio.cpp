#include "runtime/platform/hostio/positionalio.h"

#include <unistd.h>

#include <cerrno>

namespace zel {

bool writeWholeAt(int fd, const uint8_t* data, size_t sizeBytes, off_t offset) {
  for (size_t done = 0; done < sizeBytes;) {
    ssize_t n = ::pwrite(fd, data + done, sizeBytes - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool readWholeAt(int fd, uint8_t* data, size_t sizeBytes, off_t offset) {
  for (size_t done = 0; done < sizeBytes;) {
    ssize_t n = ::pread(fd, data + done, sizeBytes - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace zel

#pragma once
// Whole spans of a file at an offset, through the calls that may take part
// of them (pread, pwrite) or be interrupted by a signal.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace zel {

// False when a write fails (a full disk, a file-size limit) before the
// span is written whole.
bool writeWholeAt(int fd, const uint8_t* data, size_t sizeBytes, off_t offset);
// False when a read fails, or the file ends before the span does (someone
// cut it short).
bool readWholeAt(int fd, uint8_t* data, size_t sizeBytes, off_t offset);

}  // namespace zel

#pragma once
// A file's DOS date and time, read from an input and given to its copy:
// the two ends of one step, shared by the programs that copy files.
#include <cstdint>

#include "runtime/layer.h"
#include "runtime/services.h"

namespace zel {

// The packed DOS time and date of a file (57h); `known` false when they
// could not be read, so that no copy is given a date that is not its input's.
struct FileStamp {
  uint16_t time = 0;
  uint16_t date = 0;
  bool known = false;
};

// 57h AL 0 on the open `handle`.
FileStamp readFileStamp(DosServices& dos, uint16_t handle);

// Gives the closed file `name` (on the current drive unless it names one)
// the date and time of `stamp`: opened again for reading (3Dh), set (57h
// AL 1), closed (3Eh). The first failure; a set that failed still closes.
// An unknown stamp sets nothing: the file keeps the date of its writing.
[[nodiscard]] DosStatus stampClosedFile(DosServices& dos, const char* name, const FileStamp& stamp);

}  // namespace zel

#pragma once
// The mangled 8.3 names a PC session has handed out, per host directory,
// so that every process of the session sees the same names.
//
// File form: one assignment a line, "DIRECTORY<TAB>HOSTNAME<TAB>SHORTNAME",
// DIRECTORY the path from the volume's root ("" for the root), both host
// texts percent-encoded (bytes up to 20h, '%' and 7Fh as %XX). Lines are
// only appended; a later line for the same host name overrides an earlier
// one. Unreadable lines are skipped.
#include <cstdint>
#include <map>
#include <string>

#include "base/doserror.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/volume/host/shortnames.h"

namespace zel {

class NameMap {
 public:
  // `filePath` empty: assignments are kept in memory only.
  explicit NameMap(std::string filePath);

  // The assignments of the directory `directoryKey`, after reading what
  // other processes appended to the file since the last call.
  const NameAssignments& directory(const std::string& directoryKey);
  // Remembers new assignments of a directory and appends them, and any
  // still pending, to the file. WriteFault when the file could not take
  // them: they hold in this process and stay pending for the next call (a
  // line cut short by a failed write is ended first and written again
  // whole).
  DosStatus record(const std::string& directoryKey, const NameAssignments& added);
  // Forgets what was read and reads the whole file again on the next call.
  void reload();
  // Changes whenever assignments were added or read from the file.
  uint64_t revision() const { return revision_; }

 private:
  void refresh();
  void parseLine(std::string_view line);
  // Appends what is pending; false when some of it could not be written.
  bool appendPending();

  std::string filePath_;
  std::map<std::string, NameAssignments> directories_;
  uint64_t readBytes_ = 0;  // how much of the file has been parsed
  uint64_t revision_ = 0;
  std::string pending_;  // lines not yet in the file
};

// Percent-encoding of the map file's host texts; exposed for tests.
std::string encodeMapText(std::string_view text);
std::string decodeMapText(std::string_view text);

}  // namespace zel

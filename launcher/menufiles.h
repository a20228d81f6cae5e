#pragma once
// The launcher's two files in the current directory: the menu text
// "zelut.mnu", shown as it is, and the program table "zelut.tbl", which maps
// entry codes to the programs to start. The launcher never writes them.
#include <array>
#include <cstdint>
#include <span>

#include "base/nodiscard.h"

namespace zel {

class DosServices;

inline constexpr char kMenuFileName[] = "zelut.mnu";
inline constexpr char kTableFileName[] = "zelut.tbl";
inline constexpr int kMenuBytes = 2000;
inline constexpr int kTableBytes = 800;
inline constexpr int kRecordBytes = 14;
inline constexpr int kRecordNameOffset = 3;
inline constexpr int kProgramNameBytes = 80;

// The text of "zelut.mnu": at most its first 2000 bytes.
struct MenuFile {
  std::array<uint8_t, kMenuBytes> bytes{};
  uint16_t count = 0;
  bool error = false;  // cannot be opened or read, or empty
};

// "zelut.tbl": 14-byte records (code, separator, NUL-terminated name), the
// first 800 bytes of the file. `bytes` has room after the data for the
// longest name that runs past the last record (read as zeros).
struct ProgramTable {
  std::array<uint8_t, kTableBytes + kRecordBytes + kRecordNameOffset> bytes{};
  uint16_t count = 0;
  bool error = false;
};

// Entry code typed by the user: two characters, blanks where none was typed.
using EntryCode = std::array<char, 2>;
using ProgramName = std::array<char, kProgramNameBytes>;

enum class ZEL_NODISCARD FindResult : uint8_t { Found, NameTooLong, NotInTable };

void loadMenuFile(DosServices& dos, MenuFile& menu);
void loadProgramTable(DosServices& dos, ProgramTable& table);

// Looks `code` up: the first record with the same two bytes before the
// "99" record (or before the end of the data read) gives its name, copied
// into `name` (which the caller has zeroed) up to its NUL; NameTooLong when
// 14 bytes pass without a NUL.
FindResult findProgram(const ProgramTable& table, const EntryCode& code, ProgramName& name);

}  // namespace zel

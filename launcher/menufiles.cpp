#include "launcher/menufiles.h"

#include "runtime/services.h"

namespace zel {
namespace {

constexpr int kLongestNameBytes = 14;

// Reads up to `buffer.size()` bytes of `name`; true on a read of at least one byte.
bool loadFile(DosServices& dos, const char* name, std::span<uint8_t> buffer, uint16_t& count) {
  auto handle = dos.openFile(name, OpenMode::Read);
  if (!handle.ok()) return false;
  auto read = dos.readFile(handle.value, buffer);
  dos.closeFile(handle.value).ignore();  // a file only read: closing it changes nothing on disk
  count = read.ok() ? read.value : 0;
  return count > 0;
}

bool isEndRecord(const uint8_t* record) { return record[0] == '9' && record[1] == '9'; }

}  // namespace

void loadMenuFile(DosServices& dos, MenuFile& menu) {
  menu.error = !loadFile(dos, kMenuFileName, menu.bytes, menu.count);
}

void loadProgramTable(DosServices& dos, ProgramTable& table) {
  table.error = !loadFile(dos, kTableFileName, std::span(table.bytes).first(kTableBytes), table.count);
}

FindResult findProgram(const ProgramTable& table, const EntryCode& code, ProgramName& name) {
  for (int offset = 0; offset + 2 <= table.count; offset += kRecordBytes) {
    const uint8_t* record = table.bytes.data() + offset;
    if (isEndRecord(record)) break;
    if (record[0] != uint8_t(code[0]) || record[1] != uint8_t(code[1])) continue;
    const uint8_t* from = record + kRecordNameOffset;
    for (int index = 0; index < kLongestNameBytes; ++index) {
      if (from[index] == 0) return FindResult::Found;
      name[index] = char(from[index]);
    }
    return FindResult::NameTooLong;
  }
  return FindResult::NotInTable;
}

}  // namespace zel

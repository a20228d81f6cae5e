#include "runtime/platform/floppy/td0file.h"

namespace zel {

bool looksLikeTeleDisk(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && ((bytes[0] == 'T' && bytes[1] == 'D') || (bytes[0] == 't' && bytes[1] == 'd'));
}

bool readTeleDisk(std::span<const uint8_t> /*bytes*/, DisketteArchive& /*archive*/, std::string& why) {
  why = "TeleDisk images cannot be read by this build";
  return false;
}

}  // namespace zel

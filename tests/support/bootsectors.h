#pragma once
// The boot sectors that the format programs write on 360 KB (DD) and 1.2 MB
// (HD) diskettes, written out byte by byte as the DOS 3.3 format lays them
// out: the jump, the OEM name, the BIOS parameter block at 0Bh (the values
// of the FAT documentation for these two media), the fixed bytes from 1Eh,
// the boot message and code; zeros from 9Ch, the signature 55 AA at 1FEh.
#include <cstdint>
#include <string>
#include <string_view>

namespace zel::test {

inline constexpr char kDdBootSector[] =
    "EB2990"                                                          // 00h  jump to 2Bh, NOP
    "49424D2020332E33"                                                // 03h  OEM name "IBM  3.3"
    "0002"                                                            // 0Bh  512 bytes per sector
    "02"                                                              // 0Dh  2 sectors per cluster
    "0100"                                                            // 0Eh  1 reserved sector
    "02"                                                              // 10h  2 FATs
    "7000"                                                            // 11h  112 root directory entries
    "D002"                                                            // 13h  720 sectors
    "FD"                                                              // 15h  media descriptor: 360 KB
    "0200"                                                            // 16h  2 sectors per FAT
    "0900"                                                            // 18h  9 sectors per track
    "0200"                                                            // 1Ah  2 heads
    "0000"                                                            // 1Ch  no hidden sectors
    "0000000000000F000000000100"                                      // 1Eh
    "E84800"                                                          // 2Bh  call 76h
    "0A0D4E6F6E2D53797374656D206469736B206F72206469736B206572726F72"  // 2Eh
    "0A0D5265706C61636520616E6420737472696B6520616E79206B6579207768656E20726561647920"  // 4Dh
    "00"                                                                                // 75h
    "5EFA8CC88ED833C08ED0BC007CFBFCAC0AC07406B40ECD10EBF4B401CD1674FAB400CD16CD19";     // 76h

inline constexpr char kHdBootSector[] =
    "EB2990"                                                          // 00h  jump to 2Bh, NOP
    "49424D2020332E33"                                                // 03h  OEM name "IBM  3.3"
    "0002"                                                            // 0Bh  512 bytes per sector
    "01"                                                              // 0Dh  1 sector per cluster
    "0100"                                                            // 0Eh  1 reserved sector
    "02"                                                              // 10h  2 FATs
    "E000"                                                            // 11h  224 root directory entries
    "6009"                                                            // 13h  2400 sectors
    "F9"                                                              // 15h  media descriptor: 1.2 MB
    "0700"                                                            // 16h  7 sectors per FAT
    "0F00"                                                            // 18h  15 sectors per track
    "0200"                                                            // 1Ah  2 heads
    "0000"                                                            // 1Ch  no hidden sectors
    "0000000000000F000000000100"                                      // 1Eh
    "E84800"                                                          // 2Bh  call 76h
    "0A0D4E6F6E2D53797374656D206469736B206F72206469736B206572726F72"  // 2Eh
    "0A0D5265706C61636520616E6420737472696B6520616E79206B6579207768656E20726561647920"  // 4Dh
    "00"                                                                                // 75h
    "5EFA8CC88ED833C08ED0BC007CFBFCAC0AC07406B40ECD10EBF4B401CD1674FAB400CD16CD19";     // 76h

// `bytes` as two upper-case hex digits a byte, so that a failed comparison
// shows where the bytes differ.
inline std::string hexText(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// The whole 512-byte sector of one of the tables above, as hex text: the
// table, zeros up to 1FEh, then 55 AA.
inline std::string bootSectorHex(std::string_view table) {
  std::string text(table);
  text.resize(0x1FE * 2, '0');
  return text + "55AA";
}

}  // namespace zel::test

#pragma once
// The deliverables a PC can run, in the order of their menu codes.
#include <array>
#include <string_view>

namespace zel {

inline constexpr std::array<std::string_view, 22> kProgramNames = {
    "fmt360",  "autofmt", "fmtddhd", "dskcopy", "dskcomp", "fmtcopy", "showbpb", "showdbt",
    "qdir",    "keyval",  "vollabel", "eraseall", "bkhdisk", "bkdir",  "bklarge", "rslarge",
    "filecm",  "txtconv", "lptext",  "lpany",   "recedit", "utilmenu"};

inline bool isProgramName(std::string_view name) {
  for (std::string_view known : kProgramNames)
    if (known == name) return true;
  return false;
}

}  // namespace zel

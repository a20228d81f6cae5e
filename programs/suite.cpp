#include "programs/suite.h"

namespace zel {

std::span<const SuiteProgram> suitePrograms() {
  static constexpr SuiteProgram kPrograms[] = {
      {"utilmenu", utilmenuMain}, {"fmt360", fmt360Main},   {"autofmt", autofmtMain}, {"fmtddhd", fmtddhdMain},
      {"dskcopy", dskcopyMain},   {"dskcomp", dskcompMain}, {"fmtcopy", fmtcopyMain}, {"showbpb", showbpbMain},
      {"showdbt", showdbtMain},   {"qdir", qdirMain},       {"keyval", keyvalMain},   {"vollabel", vollabelMain},
      {"eraseall", eraseallMain}, {"bkhdisk", bkhdiskMain}, {"bkdir", bkdirMain},     {"bklarge", bklargeMain},
      {"rslarge", rslargeMain},   {"filecm", filecmMain},   {"txtconv", txtconvMain}, {"lptext", lptextMain},
      {"lpany", lpanyMain},       {"recedit", receditMain},
  };
  return kPrograms;
}

}  // namespace zel

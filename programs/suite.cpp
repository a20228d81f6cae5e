#include "programs/suite.h"

namespace zel {

std::span<const SuiteProgram> suitePrograms() {
  static constexpr SuiteProgram kPrograms[] = {
      {"utilmenu", utilmenuMain, "the launcher: shows the menu and starts the utility whose code is typed"},
      {"fmt360", fmt360Main, "formats a 360 KB diskette in A: or B:, quick or standard"},
      {"autofmt", autofmtMain, "formats 360 KB diskettes one after another, in A: and B: by turns"},
      {"fmtddhd", fmtddhdMain, "formats a diskette as DD (360 KB) or HD (1.2 MB), quick or standard"},
      {"dskcopy", dskcopyMain, "copies a 360 KB diskette onto another, formatted alike"},
      {"dskcomp", dskcompMain, "compares the 360 KB diskettes in A: and B:"},
      {"fmtcopy", fmtcopyMain, "formats the output diskette, then copies the input diskette onto it"},
      {"showbpb", showbpbMain, "shows the BIOS parameter block of the disk in a drive A: to F:"},
      {"showdbt", showdbtMain, "shows the diskette parameter table (disk base table)"},
      {"qdir", qdirMain, "lists a directory sorted by name, with disk and directory statistics"},
      {"keyval", keyvalMain, "shows the codes of each key pressed"},
      {"vollabel", vollabelMain, "shows, gives or changes the volume label of a diskette"},
      {"eraseall", eraseallMain, "erases all files of a diskette's current directory"},
      {"bkhdisk", bkhdiskMain, "backs up a hard disk (its root and the directories in it) onto diskettes"},
      {"bkdir", bkdirMain, "backs up a directory's files, all or those picked, to another directory"},
      {"bklarge", bklargeMain, "backs up a file larger than a diskette in pieces on several diskettes"},
      {"rslarge", rslargeMain, "joins the pieces that bklarge wrote back into one file"},
      {"filecm", filecmMain, "copies or moves a file between drives A: to F:"},
      {"txtconv", txtconvMain, "copies a text file, blanking every byte that is not plain text"},
      {"lptext", lptextMain, "lists or prints a text file page by page"},
      {"lpany", lpanyMain, "lists or prints any file as character and hexadecimal dump blocks"},
      {"recedit", receditMain, "shows a file block by block and changes its bytes in place"},
  };
  return kPrograms;
}

}  // namespace zel

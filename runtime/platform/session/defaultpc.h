#pragma once
// The default setup of a new PC: its config.toml, drive C's menu file
// "zelut.mnu" and program table "zelut.tbl", files of the installation (the
// default PC's files, share/zelut/pc), and the diskettes of the box. The
// suite's programs need no files on a drive: EXEC finds them built in
// (dos/exec.h).
//
// PCs made before wrote an entry per utility into their own C: folder (a
// two-line shell script that exec'd the built program, or a placeholder for
// one not built) and "entries.stamp" beside config.toml; they go once, at
// the next start, and only files exactly as the PC wrote them.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/platform/internals.h"

namespace zel {

// The utilities in the order of their menu codes 01 to 21.
inline constexpr std::array<std::string_view, 21> kUtilityNames = {
    "fmt360",  "autofmt", "fmtddhd", "dskcopy",  "dskcomp",  "fmtcopy", "showbpb",
    "showdbt", "qdir",    "keyval",  "vollabel", "eraseall", "bkhdisk", "bkdir",
    "bklarge", "rslarge", "filecm",  "txtconv",  "lptext",   "lpany",   "recedit"};

// The folder of the default PC's files: share/zelut/pc reached from this
// executable's folder as the installation lays it out (zelut in bin, the
// programs in libexec/zelut) and as the build tree mirrors it (build/bin,
// build/share/zelut). Empty when it is in neither place.
std::string defaultPcFilesDirectory();

// The default PC's file `name` ("config.toml", "zelut.mnu", "zelut.tbl").
// Throws std::runtime_error when it cannot be found or read.
std::string defaultPcFile(const std::string& name);

// Writes "zelut.mnu" and "zelut.tbl" into `driveFolder` where they are
// missing. Throws std::runtime_error when they cannot be found or written.
void writeMenuFiles(const std::string& driveFolder);
// Removes from `driveFolder` the entries an older PC wrote there: only
// files byte for byte as it wrote them (for any program folder); files of
// the user's under those names stay. Throws std::runtime_error when one
// cannot be removed.
void removeOldEntries(const std::string& driveFolder);

// The folder of the running executable.
std::string executableDirectory();

// The folder of the suite's programs: this executable's own where the
// launcher is beside it (the build tree, and the programs themselves),
// else the installed libexec/zelut reached from zelut's bin.
std::string programDirectory();

// The whole contents of a host file; empty when it cannot be read.
std::string readWhole(const std::filesystem::path& path);

}  // namespace zel

#pragma once
// The default setup of a new PC: its config.toml, drive C's menu file
// "zelut.mnu", program table "zelut.tbl" and one entry per utility, and the
// diskettes of the box. The first three are files of the installation (the
// default PC's files, share/zelut/pc); the entries are made here.
//
// An entry is a host executable in C:'s folder named as the table names it
// (e.g. "keyval"): a two-line shell script that execs the built program by
// its absolute path. A utility that is not built has a placeholder there
// that is not a program, so that EXEC fails for it. The entries follow the
// build: they are repaired at every start of the PC, and only entries that
// are the PC's own (a script of this form or the placeholder) are touched.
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

// The entry that runs `program` in `programDirectory`.
std::string entryScript(const std::string& programDirectory, std::string_view program);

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
// Brings every entry in `driveFolder` up to date with the programs built
// in `programDirectory`. Entries that are not the PC's own are left alone.
void repairEntries(const std::string& driveFolder, const std::string& programDirectory);

// The folder of the running executable.
std::string executableDirectory();

// The folder of the suite's programs: this executable's own where the
// launcher is beside it (the build tree, and the programs themselves),
// else the installed libexec/zelut reached from zelut's bin.
std::string programDirectory();

// The whole contents of a host file; empty when it cannot be read.
std::string readWhole(const std::filesystem::path& path);

}  // namespace zel

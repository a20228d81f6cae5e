#pragma once
// DOS path names: parsing, upper-casing and checking as DOS 3.3 does, and
// resolving against a drive's current directory.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/devicenames.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

struct ResolvedPath {
  uint8_t drive = 0;  // 0 = A
  VolumePath path;    // from the drive's root
};

// The FCB form of one name ("readme.txt" -> "README  TXT"); a name longer
// than 8 or an extension longer than 3 is cut, as DOS cuts it. nullopt when
// the name holds a character DOS refuses in file names. With `wildcards`,
// `*` fills the rest of its part with `?`.
std::optional<FcbName> toFcbName(std::string_view name, bool wildcards = false);
// "README.TXT" from "README  TXT".
std::string fromFcbName(const FcbName& name);
// Code page 437 upper-casing of one character.
uint8_t dosUpperCase(uint8_t character);
// True when a name holds `?`.
bool hasWildcards(const FcbName& name);

// The current directory of a drive ("DIR\SUB", no leading backslash).
using CurrentDirectoryOf = std::function<std::string_view(uint8_t drive)>;

// Resolves `dosPath` (as a program passes it) for `currentDrive`. With
// `allowWildcardLast`, the last component may hold `?` and `*`. Errors:
// PathNotFound for a bad directory part or `..` above the root, FileNotFound
// for a bad last part, InvalidDrive for a drive letter beyond F.
DosResult<ResolvedPath> resolveDosPath(std::string_view dosPath, uint8_t currentDrive,
                                       const CurrentDirectoryOf& currentDirectory, bool allowWildcardLast = false);

// The current-directory text of a path ("DIR\SUB").
std::string directoryText(const VolumePath& path);

}  // namespace zel

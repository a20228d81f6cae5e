#pragma once
// Directory searches as DOS 3.3 makes them, shared by find first/next and
// the FCB functions: 11-character name patterns and the search attribute
// rules.
#include <cstdint>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

// The hidden, system and directory bits a search must name to see an entry.
inline constexpr uint8_t kSpecialAttributes = attr::kHidden | attr::kSystem | attr::kDirectory;

// True when `name` matches `pattern` position by position; `?` in the
// pattern matches any character, a blank included.
bool matchesPattern(const FcbName& pattern, const FcbName& name);
// A search attribute (CX of 4Eh, the byte of an extended FCB) with the
// read-only and archive bits cleared: they never restrict a search.
uint8_t searchClass(uint16_t attributes);
// True when a search of class `search` (not the label-only class 08h)
// reports an entry with `entryAttributes`: the label when the search has
// 08h, any other entry when its hidden, system and directory bits all lie
// in the search, so normal files always match.
bool admits(uint8_t search, uint8_t entryAttributes);
// The entries of directory `dir` that a search for `pattern` with
// `attributes` reports, in directory order. Class 08h reports the volume
// label only, whatever `dir` is. In a sub-directory a search that has the
// directory bit also reports "." and "..", dated as the directory itself.
// Errors: those of the volume (PathNotFound for a bad directory).
DosResult<std::vector<DirEntry>> searchDirectory(Volume& volume, const VolumePath& dir, const FcbName& pattern,
                                                 uint16_t attributes);
// The name a pattern gives an entry on rename: each `?` of `pattern` takes
// the character of `name` at its position.
FcbName applyRenamePattern(const FcbName& name, const FcbName& pattern);

// The error an INT 21h caller sees for a volume's error: a damaged sector
// (CrcError) is a read fault or a write fault; the rest stay.
DosError asReadError(DosError error);
DosError asWriteError(DosError error);

}  // namespace zel

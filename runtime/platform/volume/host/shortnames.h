#pragma once
// 8.3 names for host names: valid 8.3 names appear upper-cased, others
// (device names among them) get mangled names such as LONGNA~1.TXT that
// stay stable through a name map.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

// True when `hostName` is an 8.3 name in any case: 1-8 name characters,
// optionally a dot and 1-3 extension characters, all of them characters
// DOS allows in a file name (ASCII letters, digits, ! # $ % & ' ( ) - @ ^
// _ ` { } ~).
bool isValidShortName(std::string_view hostName);

// The FcbName of a valid short name, upper-cased. Precondition:
// isValidShortName(hostName).
FcbName shortNameOf(std::string_view hostName);

// "README.TXT" for "README  TXT"; "README" when there is no extension.
std::string displayName(const FcbName& name);

// Parses a display name ("LONGNA~1.TXT") back; nullopt unless valid.
std::optional<FcbName> parseDisplayName(std::string_view text);

// The parts of a mangled name: base and extension upper-cased, spaces and
// dots dropped, leading dots dropped, other characters DOS does not allow
// (one per UTF-8 character) as '_'. The base keeps up to 6 characters,
// the extension 3 (from the text after the last dot).
struct MangleParts {
  std::string base;
  std::string extension;
};
MangleParts mangleParts(std::string_view hostName);

// BASE~N.EXT with the base shortened so that "~N" fits in 8 characters.
FcbName mangledName(const MangleParts& parts, unsigned number);

// Hash of an FcbName, for unordered containers.
struct FcbNameHash {
  size_t operator()(const FcbName& name) const {
    return std::hash<std::string_view>{}(std::string_view(name.data(), name.size()));
  }
};

// One host entry of a directory with the 8.3 name it is shown under.
struct NamedEntry {
  std::string hostName;
  FcbName shortName{};
  bool isDirectory = false;
};

// Earlier assignments of a directory: host name -> 8.3 name.
using NameAssignments = std::unordered_map<std::string, FcbName>;

// Gives every entry its 8.3 name. Entries are sorted by host name (bytes)
// and returned in that order. Valid 8.3 names are reserved first (the
// first of several case variants wins), but for device names (aux,
// con.txt, Clock$: see devicenames.h); the other names keep their
// remembered assignment when its 8.3 name is free, or get the lowest free
// BASE~N (found through an index of the taken numbers, O(log n) a name).
// New assignments are added to `added`.
std::vector<NamedEntry> assignShortNames(std::vector<NamedEntry> entries, const NameAssignments& remembered,
                                         NameAssignments& added);

}  // namespace zel

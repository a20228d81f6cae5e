#pragma once
// The DOS attribute byte kept in the "user.DOSATTRIB" extended attribute,
// as Samba stores it. Two forms exist:
// - the hex string "0x20" (Samba's oldest form, read by Samba as its
//   compatibility version and the form Wine reads and writes);
// - the versioned binary form: the hex string (empty from version 4 on),
//   NUL-terminated and padded to 2 bytes, a 16-bit version, the 16-bit
//   union level (the version again) padded to 4, then per version:
//   1: attrib; 2: flags, attrib; 3, 4, 5: valid flags, attrib; each a
//   little-endian 32-bit value, followed by sizes and times we ignore.
// We write the hex string with its terminating NUL, the form Samba itself
// produces for its compatibility version: Samba, ksmbd and Wine read it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/platform/internals.h"

namespace zel {

inline constexpr char kDosAttribXattr[] = "user.DOSATTRIB";

// The attribute bits a stored value holds; nullopt when it is neither form.
std::optional<uint32_t> decodeDosAttrib(std::span<const uint8_t> blob);
// The stored value for `attributes`: "0x20" and a NUL.
std::vector<uint8_t> encodeDosAttrib(uint32_t attributes);

// Reads the attribute from an open file; nullopt when the file system has
// no extended attributes or none is stored.
std::optional<uint32_t> readDosAttrib(int fd);
// The same for the entry `name` (one plain component, never followed when
// a symbolic link) of the directory open as `directoryFd`, without opening
// the entry.
std::optional<uint32_t> readDosAttribAt(int directoryFd, const std::string& name);
// Stores the attribute: 0, or the errno of the failure (ENOTSUP: the file
// system keeps no extended attributes).
[[nodiscard]] int writeDosAttrib(int fd, uint32_t attributes);

}  // namespace zel

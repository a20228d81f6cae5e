#pragma once
// TeleDisk images (.TD0): read into a DisketteArchive.
#include <cstdint>
#include <span>
#include <string>

#include "runtime/platform/floppy/diskettearchive.h"

namespace zel {

// True when `bytes` start as a TeleDisk image does ("TD" or, compressed, "td").
bool looksLikeTeleDisk(std::span<const uint8_t> bytes);

// Reads a whole TeleDisk image, plain or with advanced compression. False,
// with the reason in `why`, for a file that is not one or is damaged.
bool readTeleDisk(std::span<const uint8_t> bytes, DisketteArchive& archive, std::string& why);

}  // namespace zel

// The usual `zelut run` command line, read without building a CLI11 tree.
#pragma once

#include <optional>

#include "pc/runcommand.h"

namespace zel {

// The run options of `zelut [--pc DIR] [--record FILE] run OPTIONS PROGRAM
// [ARGUMENTS...]` when every word before the program's name is a plain
// `--option VALUE` (or a flag) of run, each given once, each value good as
// it stands. Anything else (help, --name=value, --keys-file, --list, a
// value CLI11 would question, a word it would refuse) gives nothing: the
// command tree reads that line and says what it says about it.
std::optional<RunOptions> readPlainRunLine(int argc, const char* const* argv);

}  // namespace zel

#pragma once
// zelut run --record FILE: the keys of a terminal run, written as a key
// script into the file the user named (keyrecorder.h).
#include <string>

#include "runtime/platform/hostio/useroutput.h"
#include "runtime/platform/machine/machine.h"

namespace zel {

// The output opened, and a descriptor of it that every process of the run
// inherits (not closed on exec, which the suite's children imitate), into
// which each key is written as it is read.
class Recording {
 public:
  // Throws std::runtime_error, naming the file, when it cannot be opened.
  explicit Recording(const std::string& path);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // While it lives, a signal that ends zelut itself (SIGHUP when the
  // terminal goes, SIGTERM, a crash) puts the recording in place first, so
  // that what was typed is kept however the run ends, SIGKILL of zelut
  // alone excepted. Made once the terminal is open, so that its handlers
  // stand in front of the terminal's (which then give the terminal back),
  // and ended before the terminal is given back. At most one at a time.
  class KeptOnSignals {
   public:
    explicit KeptOnSignals(const Recording& recording);
    ~KeptOnSignals();
    KeptOnSignals(const KeptOnSignals&) = delete;
    KeptOnSignals& operator=(const KeptOnSignals&) = delete;
  };

  // The run's programs record into it from now on.
  void start(MachineState& machine);
  // Once the program has ended, however it ended: the recording put in
  // place. False, told on stderr, when it could not be written whole (the
  // file is left as it was); a key or image path that a script cannot name
  // is told too, and the rest kept.
  bool finish(MachineState& machine);

 private:
  std::string path_;
  UserOutput output_;
  int shared_ = -1;
};

}  // namespace zel

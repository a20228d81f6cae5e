#pragma once
// Writing a host file whole, so that whoever reads it (another process, the
// next start after a kill -9 or a power cut, a full disk) finds the old file
// or the new one, never a torn one, and a link planted anywhere on the way
// leads nowhere.
//
// The contents go to a new temporary file beside the target (a hidden,
// unpredictable name, opened with O_CREAT | O_EXCL | O_NOFOLLOW, so that
// nothing that exists is opened, a link least of all), are written whole,
// synced, and renamed over the target; then the folder is synced (both
// syncs as FileWriteOptions::sync asks, by default). On any failure before
// the rename the temporary file is removed and the target is as it was. The file is never locked: writers that read,
// change and write back a file must hold a lock of their own across all three.
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "runtime/platform/internals.h"

namespace zel {

// What replacing a file did; the step that failed and its errno.
struct [[nodiscard]] FileWriteResult {
  enum class Step {
    None,         // done: the new file is in place (and on disk, when synced)
    OpenFolder,   // the folder cannot be opened (missing, not a folder)
    Create,       // no temporary file could be made in the folder
    Write,        // writing, syncing or closing the temporary file failed (EFBIG, ENOSPC, EIO...)
    Replace,      // the rename failed; with `keepExisting`, EEXIST: the target exists
    SyncFolder,   // the new file is in place, but the folder could not be synced
    OpenTarget,   // a device, FIFO or socket to be written into cannot be opened
    SameAsInput,  // the output is the file being read (useroutput.h)
  };
  Step failed = Step::None;
  int error = 0;  // errno of the failed step

  bool ok() const { return failed == Step::None; }
  // With `keepExisting`: the file was there already, and is kept.
  bool keptExisting() const { return failed == Step::Replace && error == EEXIST; }
  // A sentence for the user: "cannot write PATH: REASON (it is left as it was)".
  std::string message(const std::string& path) const;
};

struct FileWriteOptions {
  mode_t mode = 0644;         // the new file's permissions, exactly (the umask does not apply)
  bool keepExisting = false;  // a file already at the path is kept: the result is Replace with EEXIST
  // fsync the file before the rename and the folder after it, so that the new
  // file outlasts a power cut too. Without it the file is still old or new
  // after a kill; for files that describe data that is not synced either.
  bool sync = true;
};

// Replaces `path` by a file holding `contents`. A symbolic link at `path` is
// itself replaced, never followed.
[[nodiscard]] FileWriteResult writeFileAtomically(const std::string& path, std::string_view contents,
                                                  FileWriteOptions options = {});

// A new hidden file beside `name` in `folder` whose name nobody could
// guess, made with O_CREAT | O_EXCL | O_NOFOLLOW, open for writing; its name
// in `temporary`. -1 with errno set when none can be made.
int createTemporaryBeside(int folder, const std::string& name, std::string& temporary);

// Renames `from` to `to` in `folder`; with `keepExisting`, fails with
// EEXIST where `to` exists. 0, or -1 with errno set.
int renameInFolder(int folder, const std::string& from, const std::string& to, bool keepExisting);

// Removes the temporary files that writers of `path` left beside it when
// they were killed in the middle of a write. Only for a caller that holds a
// lock no other writer of `path` gets past, so that no write in progress
// loses its temporary file.
void removeLeftoverTemporaries(const std::string& path);

// Test hook (fault injection), off unless set. With ZELUT_KILL_AT_FILE_STEP=N
// (N >= 1) in the environment, read once per process, the process raises
// SIGKILL on itself at the N-th step of its writeFileAtomically calls, counted
// across the calls. Each call has four: the temporary file made (empty),
// written (not synced), closed (not in place), renamed (folder not synced).
namespace testhook {
void fileWriteStep();
}  // namespace testhook

}  // namespace zel

// Whole small files by name, read and written so that a user's data is never lost: the
// file commands (array data save and load, the screen dump) all go through here. Names are
// used as typed, relative to the working directory.
#pragma once

#include <time.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "files/array_file.h"

namespace darock {

// The file name of a fixed-width entry (get_kybrd): the typed text without the blanks that
// fill it out.
std::string typed_name(const char* entry);

enum class WriteResult {
    kOk,
    kCannotOpen,  // the name cannot be created or written: no such directory, a directory,
                  // a write-protected file, a FIFO with no reader; nothing was written
    kFailed,      // a write, fsync, close or rename failed; an old file is unchanged
};

// How the new content of a file is made before it replaces the old one. kUnnamed first
// tries a file without a name (O_TMPFILE), which a crash cannot leave behind, and falls
// back to kNamed where the file system or the kernel has none; kNamed is there so that the
// fallback can be tested on any system.
enum class TempKind { kUnnamed, kNamed };

// Writes `bytes` as the whole content of the file `name`.
//
// A regular file (new, or an existing one, through any symbolic links, also a link whose
// target does not exist yet: the target is created and the link stays) is written to a
// temporary file in the same directory, fsync'ed and renamed over the name, so that the
// old content stays whole until the new one is safely on disk. The rename gives the name
// a new file: other hard links to the old file keep the old content.
//
// The temporary file is unnamed while it is written where the system allows it, and
// named ".darock-tmp-PID-XXXXXX" (at most 30 bytes, whatever the length of `name`) only
// for the instant between its link and the rename, or for the whole write where the
// system has no unnamed files. It is removed on every failure; signals that would end
// the program wait while it has a name, so none can leave it behind. One left by a crash
// (or a kill -9) is removed by the next save into the same directory (see
// remove_stale_temp_files).
//
// An existing file keeps its permission bits (and its owner and group where the process
// may set them); a new file gets 0666 less the umask, as a plain open would give it. A
// name that is a device or a FIFO is written directly.
WriteResult write_file_safely(const std::string& name, std::string_view bytes,
                              TempKind kind = TempKind::kUnnamed);

// The temporary names of write_file_safely: ".darock-tmp-", the writer's process id, "-"
// and six letters or digits. Returns the process id, or 0 for any other name.
long darock_temp_pid(std::string_view file_name);

// Removes from `dir` the temporary files a darock save left behind: regular files with a
// name of darock_temp_pid, owned by this user, last changed before `before`, whose
// process no longer runs (or is this one: the save that made it is over). Files of a save
// still under way elsewhere are left alone. Returns how many were removed.
int remove_stale_temp_files(const std::string& dir, const struct timespec& before);

enum class ReadResult {
    kOk,
    kCannotOpen,  // no such file, no permission
    kNotAFile,    // a directory, device or FIFO
    kTooLarge,    // more than the limit
    kFailed,      // a read error
};

// Reads the regular file `name` whole into `bytes`, at most `limit` bytes. Never blocks on
// a FIFO and never reads a device.
ReadResult read_whole_file(const std::string& name, std::size_t limit, std::string& bytes);

// An array data file read and checked by name, the first half of every load.
struct ArrayFileRead {
    enum Status { kLoaded, kCannotOpen, kNotValid } status = kCannotOpen;
    ArrayFileData data;  // when loaded
    std::string why;     // why it is not valid, for messages without a screen
};
ArrayFileRead read_array_file(const std::string& name);

}  // namespace darock

// Whole small files by name, read and written so that a user's data is never lost: the
// file commands (array data save and load, the screen dump) all go through here. Names are
// used as typed, relative to the working directory.
#pragma once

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

// Writes `bytes` as the whole content of the file `name`.
//
// A regular file (new, or an existing one, through any symbolic links) is written to a
// unique temporary file in the same directory, fsync'ed and renamed over the name, so that
// the old content stays whole until the new one is safely on disk. The temporary file is
// removed on every failure. An existing file keeps its permission bits (and its owner and
// group where the process may set them); a new file gets 0666 less the umask, as a plain
// open would give it. A name that is a device or a FIFO is written directly.
WriteResult write_file_safely(const std::string& name, std::string_view bytes);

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

// What a save would replace. Every writer of a user-named file (the array data save, the
// screen dump, a command's output file) asks here first, so that no save ever replaces a
// station file: a station file is known by its content (the SQLite header and darock's
// application id), never by its name, and the station the program has open is known by
// the file itself (device and inode), whatever name reaches it.
#pragma once

#include <string>

namespace darock {

enum class SaveTarget {
    kMissing,      // no such file: the save makes it
    kOpenStation,  // the station file the program has open
    kStation,      // another darock station file
    kDatabase,     // another SQLite database
    kArrayFile,    // an array data file
    kScreenDump,   // a screen dump: 24 lines of 80 bytes, each with CR LF
    kOtherFile,    // any other regular file
    kNotAFile,     // a device, a FIFO or a directory: nothing is replaced
};

// Through symbolic links, as the save itself goes. `open_station` is the path of the station
// file the program has open, or empty.
SaveTarget classify_save_target(const std::string& name, const std::string& open_station = "");

// A station file or another SQLite database: never replaced by a save.
bool never_replaced(SaveTarget t);

// What is being saved.
enum class SaveContent { kArrayData, kScreenDump, kOther };

enum class SaveRule { kWrite, kAsk, kRefuse };

// What a save does to the target: refuse a database; write a new name, a device, or a file
// of the kind being saved (an array data file over an array data file, a screen dump over a
// screen dump: saving twice to one name replaces the first file); ask before any other
// existing file.
SaveRule save_rule(SaveTarget t, SaveContent what);

// For the command line: empty when the output file `name` may be written; otherwise the
// reason it is not, in words for a message (a station file: always; another existing file
// that the program would ask about: unless `force`).
std::string output_refusal(const std::string& name, SaveContent what, bool force,
                           const std::string& open_station = "");

}  // namespace darock

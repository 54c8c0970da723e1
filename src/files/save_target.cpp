/*
 * Sorts the path a save is aimed at by what stands there now, then turns that kind and the content
 * being saved into write, ask or refuse. The tests run from outside in: the file's type, its
 * identity, its first 100 bytes, and only then its whole content. The command-line check chains
 * both steps and puts a refusal into words. No result is kept between calls, so each one looks at
 * the file system afresh.
 */
#include "files/save_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "files/array_file.h"
#include "files/file_io.h"

namespace darock {

namespace {

// "DARK" at offset 68 of the SQLite header, big-endian: darock's application id.
constexpr uint32_t kDarockApplicationId = 0x4441524B;
constexpr size_t kSqliteHeaderBytes = 100;

enum class Head { kNone, kSqlite, kDarock };

Head database_head(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Head::kNone;
    unsigned char head[kSqliteHeaderBytes] = {};
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // The signature is 15 characters plus the literal's closing NUL, which is compared too. The
    // length test also catches a failed read, where n is -1.
    if (n < 16 || std::memcmp(head, "SQLite format 3", 16) != 0) return Head::kNone;
    // The id fills bytes 68 to 71, so a shorter file can't show one and counts as a plain
    // database.
    if (n < 72) return Head::kSqlite;
    // Each byte is widened before its shift, because a byte of 0x80 or more moved up 24 bits would
    // overflow an int.
    uint32_t id = (uint32_t{head[68]} << 24) | (uint32_t{head[69]} << 16) |
                  (uint32_t{head[70]} << 8) | uint32_t{head[71]};
    return id == kDarockApplicationId ? Head::kDarock : Head::kSqlite;
}

constexpr size_t kDumpRows = 24, kDumpLine = 82;

// Only the size, 24 * 82 = 1968, and the line ends at offsets 80, 162 and so on up to 1966 decide;
// the cell bytes may hold anything.
bool is_screen_dump(const std::string& bytes) {
    if (bytes.size() != kDumpRows * kDumpLine) return false;
    for (size_t r = 0; r < kDumpRows; ++r)
        if (bytes.compare(r * kDumpLine + 80, 2, "\r\n") != 0) return false;
    return true;
}

}  // namespace

SaveTarget classify_save_target(const std::string& name, const std::string& open_station) {
    struct stat sb {};
    if (::stat(name.c_str(), &sb) != 0) {
        // A dangling symbolic link makes its target: nothing is replaced. Any other failure
        // (a loop, no permission) is the writer's to report.
        return SaveTarget::kMissing;
    }
    if (!S_ISREG(sb.st_mode)) return SaveTarget::kNotAFile;
    struct stat os {};
    // Inode numbers are unique only within one device, so both must match. This precedes the
    // header test, which would report the open station as merely kStation.
    if (!open_station.empty() && ::stat(open_station.c_str(), &os) == 0 && os.st_dev == sb.st_dev &&
        os.st_ino == sb.st_ino)
        return SaveTarget::kOpenStation;
    switch (database_head(name)) {
        case Head::kDarock:
            return SaveTarget::kStation;
        case Head::kSqlite:
            return SaveTarget::kDatabase;
        case Head::kNone:
            break;
    }
    std::string bytes;
    // A file over the size limit or unreadable ends as kOtherFile, so the user is asked.
    if (read_whole_file(name, kMaxArrayFileBytes, bytes) != ReadResult::kOk)
        return SaveTarget::kOtherFile;
    if (is_screen_dump(bytes)) return SaveTarget::kScreenDump;
    if (parse_array_file(bytes).data) return SaveTarget::kArrayFile;
    return SaveTarget::kOtherFile;
}

bool never_replaced(SaveTarget t) {
    return t == SaveTarget::kOpenStation || t == SaveTarget::kStation || t == SaveTarget::kDatabase;
}

// SaveContent::kOther matches neither file kind, so it asks before every existing regular file
// that isn't refused.
SaveRule save_rule(SaveTarget t, SaveContent what) {
    switch (t) {
        case SaveTarget::kOpenStation:
        case SaveTarget::kStation:
        case SaveTarget::kDatabase:
            return SaveRule::kRefuse;
        case SaveTarget::kMissing:
        case SaveTarget::kNotAFile:
            return SaveRule::kWrite;
        case SaveTarget::kArrayFile:
            return what == SaveContent::kArrayData ? SaveRule::kWrite : SaveRule::kAsk;
        case SaveTarget::kScreenDump:
            return what == SaveContent::kScreenDump ? SaveRule::kWrite : SaveRule::kAsk;
        case SaveTarget::kOtherFile:
            break;
    }
    return SaveRule::kAsk;
}

std::string output_refusal(const std::string& name, SaveContent what, bool force,
                           const std::string& open_station) {
    SaveTarget t = classify_save_target(name, open_station);
    switch (save_rule(t, what)) {
        case SaveRule::kWrite:
            return "";
        case SaveRule::kRefuse:
            if (t == SaveTarget::kOpenStation)
                return name + " is the station file being read: it is never replaced";
            if (t == SaveTarget::kStation) return name + " is a station file: it is never replaced";
            return name + " is an SQLite database: it is never replaced";
        case SaveRule::kAsk:
            break;
    }
    // Reached only for kAsk: force never lifts a refusal.
    if (force) return "";
    return name + " exists: --force replaces it";
}

}  // namespace darock

#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace darock {

namespace {

// Writes everything, across partial writes and interruptions.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

WriteResult write_device(const std::string& name, std::string_view bytes) {
    // O_NONBLOCK only for the open: a FIFO without a reader refuses at once instead of
    // hanging the program.
    int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return WriteResult::kCannotOpen;
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    bool ok = write_all(fd, bytes);
    // Most devices cannot be synced; that is no failure of theirs. /dev/full reports its
    // error on the write already.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok ? WriteResult::kOk : WriteResult::kFailed;
}

std::string directory_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string typed_name(const char* entry) {
    std::string name(entry);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

WriteResult write_file_safely(const std::string& name, std::string_view bytes) {
    if (name.empty()) return WriteResult::kCannotOpen;
    struct stat old {};
    bool exists = ::stat(name.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return WriteResult::kCannotOpen;
    if (exists && !S_ISREG(old.st_mode)) return write_device(name, bytes);

    // Through symbolic links to the file itself, so that the rename replaces the file and
    // not the link.
    std::string target = name;
    if (exists) {
        char real[PATH_MAX];
        if (::realpath(name.c_str(), real) == nullptr) return WriteResult::kCannotOpen;
        target = real;
        // A write-protected file stays protected, as it would against a plain open.
        if (::access(target.c_str(), W_OK) != 0) return WriteResult::kCannotOpen;
    }

    std::string tmp = target + ".tmp-XXXXXX";
    std::vector<char> tmpl(tmp.begin(), tmp.end());
    tmpl.push_back('\0');
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return WriteResult::kCannotOpen;
    tmp = tmpl.data();

    // Permissions are best effort: some file systems (FAT on a stick) refuse every chmod.
    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; the group alone may still be kept.
            [[maybe_unused]] int r = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, new_file_mode());
    }

    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return WriteResult::kFailed;
    }
    // The rename itself reaches the disk with the directory; the file is in place already,
    // so a failure here changes nothing the user could act on.
    int dfd = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return WriteResult::kOk;
}

ReadResult read_whole_file(const std::string& name, std::size_t limit, std::string& bytes) {
    bytes.clear();
    if (name.empty()) return ReadResult::kCannotOpen;
    int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ReadResult::kCannotOpen;
    struct stat sb {};
    if (::fstat(fd, &sb) != 0) {
        ::close(fd);
        return ReadResult::kFailed;
    }
    if (!S_ISREG(sb.st_mode)) {
        ::close(fd);
        return ReadResult::kNotAFile;
    }
    ReadResult result = ReadResult::kOk;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = ReadResult::kFailed;
            break;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > limit) {
            result = ReadResult::kTooLarge;
            break;
        }
    }
    ::close(fd);
    if (result != ReadResult::kOk) bytes.clear();
    return result;
}

ArrayFileRead read_array_file(const std::string& name) {
    ArrayFileRead r;
    std::string bytes;
    switch (read_whole_file(name, kMaxArrayFileBytes, bytes)) {
        case ReadResult::kOk:
            break;
        case ReadResult::kCannotOpen:
        case ReadResult::kFailed:
            r.status = ArrayFileRead::kCannotOpen;
            return r;
        case ReadResult::kNotAFile:
            r.status = ArrayFileRead::kNotValid;
            r.why = "not a regular file";
            return r;
        case ReadResult::kTooLarge:
            r.status = ArrayFileRead::kNotValid;
            r.why = describe(ArrayFileError::kTooLarge);
            return r;
    }
    ArrayFileParse p = parse_array_file(bytes);
    if (!p.data) {
        r.status = ArrayFileRead::kNotValid;
        r.why = describe(p);
        return r;
    }
    r.status = ArrayFileRead::kLoaded;
    r.data = std::move(*p.data);
    return r;
}

}  // namespace darock

#include "files/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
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

constexpr std::string_view kTempPrefix = ".darock-tmp-";
constexpr int kTempSuffixLen = 6;

bool timespec_before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// While it lives, the signals that end a program wait (the faults a program raises on
// itself aside), so that a temporary name is never left behind by one; they arrive, and
// act as they would have, when it ends. A SIGXFSZ raised by our own write beyond the file
// size limit is dropped instead: the write fails with EFBIG and the save reports it.
class SignalsWait {
  public:
    SignalsWait() {
        sigset_t all;
        sigfillset(&all);
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            sigdelset(&all, s);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
        xfsz_was_blocked_ = sigismember(&saved_, SIGXFSZ) == 1;
    }
    ~SignalsWait() {
        sigset_t pending;
        if (!xfsz_was_blocked_ && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
            sigset_t xfsz;
            sigemptyset(&xfsz);
            sigaddset(&xfsz, SIGXFSZ);
            timespec zero{};
            while (sigtimedwait(&xfsz, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    SignalsWait(const SignalsWait&) = delete;
    SignalsWait& operator=(const SignalsWait&) = delete;

  private:
    sigset_t saved_{};
    bool xfsz_was_blocked_ = false;
};

// A new temporary name in `dir`. It may be taken already: the caller creates the file
// exclusively and tries another name on EEXIST.
std::string temp_name(const std::string& dir) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char r[kTempSuffixLen] = {};
    if (::getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        // No entropy source: time and a counter are unique enough within one directory.
        static unsigned counter = 0;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        unsigned long v = static_cast<unsigned long>(now.tv_nsec) ^ (++counter * 2654435761u);
        for (auto& b : r) b = static_cast<unsigned char>(v >>= 5);
    }
    std::string name = dir + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + "-";
    for (unsigned char b : r) name += kChars[b % (sizeof kChars - 1)];
    return name;
}

// Where a save to `name` goes: the name itself, or through symbolic links the file they
// lead to, also when that file does not exist yet. resolve() fails when the links go
// round (ELOOP) or one cannot be read.
struct Destination {
    std::string path;
    bool exists = false;
    struct stat st {};
};

bool resolve(const std::string& name, Destination& d) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat lst {};
        if (::lstat(path.c_str(), &lst) != 0) {
            if (errno != ENOENT) return false;
            d.path = path;  // a new file, its directory still to be found
            d.exists = false;
            return true;
        }
        if (!S_ISLNK(lst.st_mode)) {
            d.path = path;
            d.exists = true;
            d.st = lst;
            return true;
        }
        std::vector<char> buf(static_cast<std::size_t>(PATH_MAX) + 1);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) return false;
        std::string target(buf.data(), static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : directory_of(path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

void sync_directory(const std::string& dir) {
    // The rename itself reaches the disk with the directory; the file is in place already,
    // so a failure here changes nothing the user could act on.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Permissions are best effort: some file systems (FAT on a stick) refuse every chmod.
void give_mode(int fd, const Destination& d) {
    if (d.exists) {
        if (::fchown(fd, d.st.st_uid, d.st.st_gid) != 0) {
            // Only root may give a file away; the group alone may still be kept.
            [[maybe_unused]] int r = ::fchown(fd, static_cast<uid_t>(-1), d.st.st_gid);
        }
        ::fchmod(fd, d.st.st_mode & 07777);
    } else {
        ::fchmod(fd, new_file_mode());
    }
}

enum class Outcome { kDone, kFailed, kCannotOpen, kNoUnnamed };

// The content in a file without a name, given the temporary name only once it is on disk.
Outcome write_unnamed(const Destination& d, const std::string& dir, std::string_view bytes) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return Outcome::kNoUnnamed;
    give_mode(fd, d);
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) {
        ::close(fd);  // nothing to remove: the file never had a name
        return Outcome::kFailed;
    }
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    Outcome result = Outcome::kFailed;
    {
        SignalsWait wait;
        for (int tries = 0; tries < 100; ++tries) {
            std::string tmp = temp_name(dir);
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST) continue;
                // No /proc to link from: the named way still works.
                result = errno == ENOENT ? Outcome::kNoUnnamed : Outcome::kFailed;
                break;
            }
            if (::rename(tmp.c_str(), d.path.c_str()) == 0) {
                result = Outcome::kDone;
            } else {
                ::unlink(tmp.c_str());
            }
            break;
        }
    }
    // The data was synced before the link: a late close error changes nothing on disk.
    ::close(fd);
    return result;
}

// The content in a named temporary file from the start.
Outcome write_named(const Destination& d, const std::string& dir, std::string_view bytes) {
    SignalsWait wait;
    int fd = -1;
    std::string tmp;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        tmp = temp_name(dir);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return Outcome::kCannotOpen;
    }
    if (fd < 0) return Outcome::kCannotOpen;
    give_mode(fd, d);
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), d.path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

}  // namespace

std::string typed_name(const char* entry) {
    std::string name(entry);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

long darock_temp_pid(std::string_view file_name) {
    if (file_name.substr(0, kTempPrefix.size()) != kTempPrefix) return 0;
    std::string_view rest = file_name.substr(kTempPrefix.size());
    auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10) return 0;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    std::string_view suffix = rest.substr(dash + 1);
    if (suffix.size() != kTempSuffixLen) return 0;
    for (char c : suffix)
        if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
    return pid;
}

int remove_stale_temp_files(const std::string& dir, const timespec& before) {
    DIR* dp = ::opendir(dir.c_str());
    if (dp == nullptr) return 0;
    int removed = 0;
    while (dirent* e = ::readdir(dp)) {
        long pid = darock_temp_pid(e->d_name);
        if (pid <= 0) continue;
        struct stat sb {};
        if (::fstatat(::dirfd(dp), e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(sb.st_mode) || sb.st_uid != ::geteuid()) continue;
        if (!timespec_before(sb.st_mtim, before)) continue;
        // Another darock saving at this moment keeps its file. A process id may have been
        // taken again since by some other program; its file then waits for a later save.
        bool gone =
            pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (gone && ::unlinkat(::dirfd(dp), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(dp);
    return removed;
}

WriteResult write_file_safely(const std::string& name, std::string_view bytes, TempKind kind) {
    if (name.empty()) return WriteResult::kCannotOpen;
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    Destination d;
    if (!resolve(name, d)) return WriteResult::kCannotOpen;
    if (d.exists && S_ISDIR(d.st.st_mode)) return WriteResult::kCannotOpen;
    if (d.exists && !S_ISREG(d.st.st_mode)) return write_device(d.path, bytes);
    // A write-protected file stays protected, as it would against a plain open.
    if (d.exists && ::access(d.path.c_str(), W_OK) != 0) return WriteResult::kCannotOpen;
    std::string dir = directory_of(d.path);
    struct stat dst {};
    if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return WriteResult::kCannotOpen;

    remove_stale_temp_files(dir, started);

    Outcome o = kind == TempKind::kUnnamed ? write_unnamed(d, dir, bytes) : Outcome::kNoUnnamed;
    if (o == Outcome::kNoUnnamed) o = write_named(d, dir, bytes);
    switch (o) {
        case Outcome::kDone:
            sync_directory(dir);
            return WriteResult::kOk;
        case Outcome::kCannotOpen:
            return WriteResult::kCannotOpen;
        default:
            return WriteResult::kFailed;
    }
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

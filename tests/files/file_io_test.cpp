// Whole-file writes that never lose the old file, and reads that never hang.
#include "files/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "support/temp_files.h"

namespace darock {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::mode_of;
using testing::slurp;
using testing::spit;
using testing::TempDir;

const std::string kOld = "the old data, which must survive\r\n";
const std::string kNew(500, 'N');

// Files may grow to `bytes` only while it lives: writes beyond fail with EFBIG (the signal
// that would end the process is ignored), like a full disk under the temporary file.
// Both ways to the new content: the unnamed temporary file (where the system has them) and
// the named one it falls back to.
const TempKind kKinds[] = {TempKind::kUnnamed, TempKind::kNamed};
const char* kind_name(TempKind k) {
    return k == TempKind::kUnnamed ? "unnamed" : "named";
}

TEST(WriteFileSafely, ReplacesTheContentAndLeavesNoTemporaryFile) {
    for (TempKind k : kKinds) {
        TempDir dir;
        spit(dir / "a.dat", kOld);
        EXPECT_EQ(write_file_safely(dir / "a.dat", kNew, k), WriteResult::kOk) << kind_name(k);
        EXPECT_EQ(slurp(dir / "a.dat"), kNew);
        EXPECT_EQ(dir.entries(), 1) << kind_name(k);
        // A new file, and an empty content.
        EXPECT_EQ(write_file_safely(dir / "b.dat", "", k), WriteResult::kOk);
        EXPECT_TRUE(fs::exists(dir / "b.dat"));
        EXPECT_EQ(slurp(dir / "b.dat"), "");
        EXPECT_EQ(dir.entries(), 2) << kind_name(k);
    }
}

TEST(WriteFileSafely, FailuresKeepTheOldFileAndLeaveNothingBehind) {
    for (TempKind k : kKinds) {
        TempDir dir;
        spit(dir / "a.dat", kOld);
        {
            FileSizeLimit limit(100);  // the temporary file cannot take the 500 bytes
            EXPECT_EQ(write_file_safely(dir / "a.dat", kNew, k), WriteResult::kFailed)
                << kind_name(k);
        }
        EXPECT_EQ(slurp(dir / "a.dat"), kOld);
        EXPECT_EQ(dir.entries(), 1) << kind_name(k) << ": the temporary file was left behind";
    }
}

// The longest name a directory entry may have is 255 bytes; the temporary name must not
// push past it, whatever the length of the name saved to.
TEST(WriteFileSafely, NamesUpTo255BytesCanBeSaved) {
    for (TempKind k : kKinds) {
        TempDir dir;
        for (std::size_t len : {244u, 245u, 250u, 255u}) {
            std::string name = dir / std::string(len, 'n');
            EXPECT_EQ(write_file_safely(name, kNew, k), WriteResult::kOk)
                << kind_name(k) << " " << len;
            EXPECT_EQ(slurp(name), kNew) << len;
            spit(name, kOld);
            EXPECT_EQ(write_file_safely(name, kNew, k), WriteResult::kOk) << "replace " << len;
            EXPECT_EQ(slurp(name), kNew) << len;
        }
        EXPECT_EQ(dir.entries(), 4) << kind_name(k);
        // One byte more is no name the system takes.
        EXPECT_EQ(write_file_safely(dir / std::string(256, 'n'), kNew, k),
                  WriteResult::kCannotOpen);
    }
}

TEST(WriteFileSafely, NamesThatCannotBeWritten) {
    TempDir dir;
    fs::create_directory(dir.path / "sub");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string name;
        WriteResult result;
    };
    const Case cases[] = {
        {dir / "no-such-dir/a.dat", WriteResult::kCannotOpen},
        {dir / "sub", WriteResult::kCannotOpen},   // a directory
        {dir / "fifo", WriteResult::kCannotOpen},  // a FIFO nobody reads: no hang
        {"", WriteResult::kCannotOpen},
        {"/dev/full", WriteResult::kFailed},  // a device, written directly, fails
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_file_safely(c.name, kNew), c.result) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir.path / "no-such-dir"));
    EXPECT_TRUE(fs::is_empty(dir.path / "sub"));
    EXPECT_EQ(dir.entries(), 2);
    // A device that takes the bytes is no failure, although it cannot be synced.
    EXPECT_EQ(write_file_safely("/dev/null", kNew), WriteResult::kOk);
}

TEST(WriteFileSafely, KeepsPermissionsOrGivesTheUmaskDefault) {
    TempDir dir;
    spit(dir / "old.dat", kOld);
    ASSERT_EQ(chmod((dir / "old.dat").c_str(), 0604), 0);
    mode_t saved = umask(027);
    EXPECT_EQ(write_file_safely(dir / "old.dat", kNew), WriteResult::kOk);
    EXPECT_EQ(write_file_safely(dir / "new.dat", kNew), WriteResult::kOk);
    umask(saved);
    EXPECT_EQ(mode_of(dir / "old.dat"), 0604u);
    EXPECT_EQ(mode_of(dir / "new.dat"), 0640u);  // 0666 less 027
}

TEST(WriteFileSafely, ThroughASymbolicLinkTheLinkStays) {
    TempDir dir;
    fs::create_directory(dir.path / "real");
    spit(dir / "real/station.dat", kOld);
    fs::create_symlink(dir.path / "real/station.dat", dir.path / "link.dat");
    EXPECT_EQ(write_file_safely(dir / "link.dat", kNew), WriteResult::kOk);
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.dat"));
    EXPECT_EQ(slurp(dir / "real/station.dat"), kNew);
    EXPECT_EQ(dir.entries(), 2);
    int in_real = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path / "real")) ++in_real;
    EXPECT_EQ(in_real, 1);
}

// A link whose target does not exist yet: the target is created, the link stays a link,
// as for a link whose target exists.
TEST(WriteFileSafely, ThroughADanglingSymbolicLinkTheTargetIsCreated) {
    for (TempKind k : kKinds) {
        TempDir dir;
        fs::create_directory(dir.path / "real");
        fs::create_symlink(dir.path / "real/abs.dat", dir.path / "abs-link.dat");
        fs::create_symlink("real/rel.dat", dir.path / "rel-link.dat");  // relative to its dir
        fs::create_symlink("rel-link.dat", dir.path / "chain.dat");     // a link to a link
        fs::create_symlink("real/../real/chained.dat", dir.path / "real-link.dat");
        struct Case {
            const char* link;
            const char* target;
        };
        const Case cases[] = {
            {"abs-link.dat", "real/abs.dat"},
            {"rel-link.dat", "real/rel.dat"},
            {"real-link.dat", "real/chained.dat"},
        };
        mode_t saved = umask(022);
        for (const auto& c : cases) {
            EXPECT_EQ(write_file_safely(dir / c.link, kNew, k), WriteResult::kOk) << c.link;
            EXPECT_TRUE(fs::is_symlink(dir.path / c.link)) << kind_name(k) << " " << c.link;
            EXPECT_EQ(slurp(dir / c.target), kNew) << c.link;
            EXPECT_EQ(mode_of(dir / c.target), 0644u) << c.link;
        }
        umask(saved);
        // Through two links to the one target, which now exists.
        EXPECT_EQ(write_file_safely(dir / "chain.dat", kOld, k), WriteResult::kOk);
        EXPECT_TRUE(fs::is_symlink(dir.path / "chain.dat"));
        EXPECT_EQ(slurp(dir / "real/rel.dat"), kOld);
        EXPECT_EQ(dir.entries(), 5) << kind_name(k);

        // A link into a directory that does not exist, and links that go round: refused,
        // and the links stay as they were.
        fs::create_symlink("nowhere/x.dat", dir.path / "lost.dat");
        fs::create_symlink("loop-b.dat", dir.path / "loop-a.dat");
        fs::create_symlink("loop-a.dat", dir.path / "loop-b.dat");
        for (const char* bad : {"lost.dat", "loop-a.dat"}) {
            EXPECT_EQ(write_file_safely(dir / bad, kNew, k), WriteResult::kCannotOpen) << bad;
            EXPECT_TRUE(fs::is_symlink(dir.path / bad)) << bad;
        }
        EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
        EXPECT_EQ(dir.entries(), 8) << kind_name(k);
    }
}

// The atomic replace gives the name a new file: another hard link keeps the old content.
TEST(WriteFileSafely, AHardLinkKeepsTheOldContent) {
    TempDir dir;
    spit(dir / "a.dat", kOld);
    fs::create_hard_link(dir.path / "a.dat", dir.path / "b.dat");
    EXPECT_EQ(write_file_safely(dir / "a.dat", kNew), WriteResult::kOk);
    EXPECT_EQ(slurp(dir / "a.dat"), kNew);
    EXPECT_EQ(slurp(dir / "b.dat"), kOld);
}

TEST(DarockTempPid, KnowsItsOwnNamesOnly) {
    const struct {
        const char* name;
        long pid;
    } cases[] = {
        {".darock-tmp-1234-aZ09xy", 1234}, {".darock-tmp-1-abcdef", 1},
        {".darock-tmp-1234-abcde", 0},    // five letters
        {".darock-tmp-1234-abcdefg", 0},  // seven
        {".darock-tmp--abcdef", 0},        {".darock-tmp-12a4-abcdef", 0},
        {".darock-tmp-1234-abc.ef", 0},    {"darock-tmp-1234-abcdef", 0},
        {"station.dat.tmp-abcdef", 0},     {"station.dat", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(darock_temp_pid(c.name), c.pid) << c.name;
}

// A process id that is certainly not in use: a child that has been waited for.
pid_t dead_pid() {
    pid_t p = fork();
    if (p == 0) _exit(0);
    int status = 0;
    waitpid(p, &status, 0);
    return p;
}

void set_mtime(const std::string& path, time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// What a crash left: the next save into the directory removes it, and nothing else.
TEST(WriteFileSafely, TheNextSaveRemovesTemporaryFilesACrashLeft) {
    TempDir dir;
    TempDir other;
    time_t now = time(nullptr);
    std::string dead = ".darock-tmp-" + std::to_string(dead_pid()) + "-AbCd12";
    std::string mine = ".darock-tmp-" + std::to_string(getpid()) + "-zzzzzz";
    std::string parent = ".darock-tmp-" + std::to_string(getppid()) + "-aaaaaa";  // running
    std::string young = ".darock-tmp-" + std::to_string(dead_pid()) + "-yyyyyy";
    std::string foreign = "station.dat.tmp-AbCd12";
    for (const std::string& n : {dead, mine, parent, young, foreign}) {
        spit(dir / n, "left over");
        set_mtime(dir / n, now - 60);
    }
    set_mtime(dir / young, now + 3600);  // changed after the save began: not its to remove
    fs::create_directory(dir.path / (".darock-tmp-" + std::to_string(dead_pid()) + "-dirdir"));
    spit(other / dead, "left in another directory");
    set_mtime(other / dead, now - 60);

    EXPECT_EQ(write_file_safely(dir / "a.dat", kNew), WriteResult::kOk);
    EXPECT_FALSE(fs::exists(dir.path / dead));
    EXPECT_FALSE(fs::exists(dir.path / mine));
    EXPECT_TRUE(fs::exists(dir.path / parent));
    EXPECT_TRUE(fs::exists(dir.path / young));
    EXPECT_TRUE(fs::exists(dir.path / foreign));
    EXPECT_EQ(dir.entries(), 5);  // a.dat, parent, young, foreign and the directory
    EXPECT_TRUE(fs::exists(other.path / dead));
}

// Saves in a loop, ended by SIGTERM at random moments: each time the file is whole (old or
// new) and no temporary file is left, since the signal waits while one has a name.
TEST(WriteFileSafely, ASignalDuringASaveLeavesNoTemporaryFile) {
    for (TempKind k : kKinds) {
        TempDir dir;
        std::string a = dir / "a.dat";
        const std::string big(64 * 1024, 'B');
        int left = 0, torn = 0;
        for (int i = 0; i < 50; ++i) {
            spit(a, kOld);
            pid_t child = fork();
            if (child == 0) {
                signal(SIGTERM, SIG_DFL);
                for (;;) write_file_safely(a, big, k);
            }
            usleep(static_cast<useconds_t>(500 + (i * 397) % 3000));
            kill(child, SIGTERM);
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
            std::string got = slurp(a);
            if (got != kOld && got != big) ++torn;
            if (dir.entries() != 1) ++left;
            for (auto& e : fs::directory_iterator(dir.path))
                if (e.path().filename() != "a.dat") fs::remove(e.path());
        }
        EXPECT_EQ(torn, 0) << kind_name(k);
        EXPECT_EQ(left, 0) << kind_name(k) << ": temporary files left by signals";
    }
}

TEST(WriteFileSafely, RelativeNamesAndPathsFromTheWorkingDirectory) {
    TempDir dir;
    fs::create_directory(dir.path / "sub");
    auto cwd = fs::current_path();
    fs::current_path(dir.path);
    WriteResult plain = write_file_safely("rel.dat", "one");
    WriteResult path = write_file_safely("sub/rel.dat", "two");
    fs::current_path(cwd);
    EXPECT_EQ(plain, WriteResult::kOk);
    EXPECT_EQ(path, WriteResult::kOk);
    EXPECT_EQ(slurp(dir / "rel.dat"), "one");
    EXPECT_EQ(slurp(dir / "sub/rel.dat"), "two");
}

TEST(ReadWholeFile, ReadsRegularFilesOnly) {
    TempDir dir;
    spit(dir / "a.dat", kOld);
    spit(dir / "big.dat", std::string(3000, 'x'));
    fs::create_directory(dir.path / "sub");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string name;
        ReadResult result;
        std::string bytes;
    };
    const Case cases[] = {
        {dir / "a.dat", ReadResult::kOk, kOld},
        {dir / "missing.dat", ReadResult::kCannotOpen, ""},
        {dir / "sub", ReadResult::kNotAFile, ""},
        {dir / "fifo", ReadResult::kNotAFile, ""},  // no writer: must not block
        {"/dev/zero", ReadResult::kNotAFile, ""},   // would never end
        {dir / "big.dat", ReadResult::kTooLarge, ""},
        {"", ReadResult::kCannotOpen, ""},
    };
    for (const auto& c : cases) {
        std::string bytes = "stale";
        EXPECT_EQ(read_whole_file(c.name, 2000, bytes), c.result) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST(TypedName, DropsTheBlankFillOnly) {
    EXPECT_EQ(typed_name("a.dat      "), "a.dat");
    EXPECT_EQ(typed_name("my file.dat   "), "my file.dat");
    EXPECT_EQ(typed_name("dir/x.dat"), "dir/x.dat");
    EXPECT_EQ(typed_name("    "), "");
}

}  // namespace
}  // namespace darock

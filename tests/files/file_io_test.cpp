// Whole-file writes that never lose the old file, and reads that never hang.
#include "files/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
TEST(WriteFileSafely, ReplacesTheContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    spit(dir / "a.dat", kOld);
    EXPECT_EQ(write_file_safely(dir / "a.dat", kNew), WriteResult::kOk);
    EXPECT_EQ(slurp(dir / "a.dat"), kNew);
    EXPECT_EQ(dir.entries(), 1);
    // A new file, and an empty content.
    EXPECT_EQ(write_file_safely(dir / "b.dat", ""), WriteResult::kOk);
    EXPECT_TRUE(fs::exists(dir / "b.dat"));
    EXPECT_EQ(slurp(dir / "b.dat"), "");
    EXPECT_EQ(dir.entries(), 2);
}

TEST(WriteFileSafely, FailuresKeepTheOldFileAndLeaveNothingBehind) {
    TempDir dir;
    spit(dir / "a.dat", kOld);
    {
        FileSizeLimit limit(100);  // the temporary file cannot take the 500 bytes
        EXPECT_EQ(write_file_safely(dir / "a.dat", kNew), WriteResult::kFailed);
    }
    EXPECT_EQ(slurp(dir / "a.dat"), kOld);
    EXPECT_EQ(dir.entries(), 1) << "the temporary file was left behind";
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

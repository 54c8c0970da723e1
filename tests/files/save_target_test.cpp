// What a save replaces: the array data save (F 3) and the screen dump (F 1) onto each kind of
// file, on the scripted console. A station file, open or not, keeps every byte.
#include "files/save_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/array_file.h"
#include "files/files_menu.h"
#include "station/station_db.h"
#include "support/harness.h"
#include "support/temp_files.h"

namespace darock {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// A location line and two zero counts. With no towers and no MPs no value lines follow, so these
// three lines already make a complete array file.
const std::string kArrayFile = "Old array\r\n 0\r\n 0\r\n";
// One line of plain text with no counts after it, so it is recognised as neither an array file nor
// a screen dump.
const std::string kText = "a letter to the licensee\n";

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, and the
// caller carries on.
void make_station(const std::string& path) {
    StationDb::Status st;
    std::string why;
    auto db = StationDb::create(path, st, why);
    ASSERT_TRUE(db) << why;
    Station s;
    s.call_sign = "KTST";
    Pattern p;
    p.name = "DAY";
    ASSERT_TRUE(db->store(s, p));
}

// A directory holding one file of every kind; "open.darock" is the station the program has.
struct Files {
    TempDir dir;
    // Leaves exactly five files in the directory. The last test counts on that number when it
    // checks for leftovers.
    Files() {
        make_station(dir / "open.darock");
        make_station(dir / "other.darock");
        spit(dir / "array.dat", kArrayFile);
        spit(dir / "text.txt", kText);
        // A screen dump: 24 rows of 80 characters and CR LF.
        std::string dump;
        // 24 rows of 80 + 2 bytes make 1968 bytes, the size the last test expects of a real dump.
        for (int y = 0; y < 24; ++y) dump += std::string(80, 'x') + "\r\n";
        spit(dir / "scrn.txt", dump);
    }
    std::string open() const { return dir / "open.darock"; }
};

TEST(SaveTarget, EachKindOfFileIsKnownByWhatItHolds) {
    Files f;
    // A station under a name that looks like an array file, and links to stations.
    fs::copy_file(f.dir / "other.darock", f.dir / "station.dat");
    // Neither link has the open station's name, yet both must be recognised as that station, so
    // comparing path text is not enough. The hard link is the stricter case: it has no target to
    // resolve and can only be matched by the identity of the file itself.
    fs::create_symlink(f.open(), f.dir / "link.dat");
    ASSERT_EQ(::link(f.open().c_str(), (f.dir / "hard.dat").c_str()), 0);
    // An SQLite database of another program.
    spit(f.dir / "other.db", std::string("SQLite format 3\0", 16) + std::string(84, '\0'));
    struct Case {
        const char* name;
        SaveTarget kind;
    };
    const Case cases[] = {
        {"open.darock", SaveTarget::kOpenStation}, {"link.dat", SaveTarget::kOpenStation},
        {"hard.dat", SaveTarget::kOpenStation},    {"other.darock", SaveTarget::kStation},
        {"station.dat", SaveTarget::kStation},     {"other.db", SaveTarget::kDatabase},
        {"array.dat", SaveTarget::kArrayFile},     {"scrn.txt", SaveTarget::kScreenDump},
        {"text.txt", SaveTarget::kOtherFile},      {"missing.dat", SaveTarget::kMissing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_save_target(f.dir / c.name, f.open()), c.kind) << c.name;
    // Without an open station, the same files are plain station files.
    EXPECT_EQ(classify_save_target(f.dir / "link.dat"), SaveTarget::kStation);
    // A device and a directory both exist but are not regular files, so they must not be reported
    // as missing or as some other file.
    EXPECT_EQ(classify_save_target("/dev/null"), SaveTarget::kNotAFile);
    EXPECT_EQ(classify_save_target(f.dir.path.string()), SaveTarget::kNotAFile);
}

TEST(SaveTarget, ACommandRefusesStationsAlwaysAndOtherFilesWithoutForce) {
    Files f;
    struct Case {
        const char* name;
        SaveContent what;
        bool force, written;
    };
    constexpr SaveContent kArray = SaveContent::kArrayData, kOther = SaveContent::kOther;
    // The verdict depends on the file, the content and the flag together. Without force, array.dat
    // accepts array data but refuses other content; force lifts that refusal, yet never the one
    // for a station. A missing file needs no force.
    const Case cases[] = {
        {"open.darock", kOther, true, false}, {"other.darock", kArray, true, false},
        {"array.dat", kArray, false, true},   {"array.dat", kOther, false, false},
        {"array.dat", kOther, true, true},    {"text.txt", kArray, false, false},
        {"text.txt", kOther, true, true},     {"scrn.txt", kOther, false, false},
        {"missing.svg", kOther, false, true},
    };
    for (const Case& c : cases) {
        // An empty answer means the write may go ahead. The call only gives a verdict and nothing
        // is written here, so one set of files serves all the cases.
        std::string why = output_refusal(f.dir / c.name, c.what, c.force, f.open());
        EXPECT_EQ(why.empty(), c.written) << c.name << " " << static_cast<int>(c.what) << c.force;
        if (!c.written) {
            // A refusal has to quote the full path it was given.
            EXPECT_NE(why.find(f.dir / c.name), std::string::npos) << why;
        }
    }
    EXPECT_NE(output_refusal(f.open(), kOther, true, f.open()).find("never replaced"),
              std::string::npos);
}

// F 3 and F 1 typed at the Files menu, onto each kind of file, with the answer to any
// question; then what the file holds.
TEST(SaveTarget, TheProgramsSavesOntoEachKindOfFile) {
    // kRefused ends in a message with no question asked, kAskedKept in a question answered with
    // something other than yes. kReplaced also covers a name that did not exist before.
    enum Outcome { kRefused, kAskedKept, kReplaced };
    struct Case {
        const char* what;
        char key;  // '3' the array data, '1' the screen dump
        const char* name;
        const char* answer;  // typed after the name ("" for none)
        Outcome outcome;
        const char* message;  // on row 25 when refused
    };
    const Case cases[] = {
        {"array save onto the open station", '3', "open.darock", "", kRefused,
         kOpenStationRefusedMsg},
        {"array save onto another station", '3', "other.darock", "", kRefused, kStationRefusedMsg},
        {"array save onto an array file", '3', "array.dat", "", kReplaced, nullptr},
        {"array save onto a screen dump, N", '3', "scrn.txt", "n", kAskedKept, nullptr},
        {"array save onto a text file, Esc", '3', "text.txt", "\x1b", kAskedKept, nullptr},
        {"array save onto a text file, Y", '3', "text.txt", "Y", kReplaced, nullptr},
        {"array save onto a new name", '3', "missing.dat", "", kReplaced, nullptr},
        {"dump onto the open station", '1', "open.darock", "", kRefused, kOpenStationRefusedMsg},
        {"dump onto another station", '1', "other.darock", "", kRefused, kStationRefusedMsg},
        {"dump onto an array file, N", '1', "array.dat", "N", kAskedKept, nullptr},
        {"dump onto a screen dump", '1', "scrn.txt", "", kReplaced, nullptr},
        {"dump onto a text file, N", '1', "text.txt", "N", kAskedKept, nullptr},
        {"dump onto a new name", '1', "missing.txt", "", kReplaced, nullptr},
    };
    for (const Case& c : cases) {
        // Fresh files for each case, since a replaced file would no longer be of its kind for the
        // next one.
        Files f;
        std::string path = f.dir / c.name;
        bool existed = fs::exists(path);
        std::string before = existed ? slurp(path) : "";
        std::string open_before = slurp(f.open());
        std::string other_before = slurp(f.dir / "other.darock");
        fs::path cwd = fs::current_path();
        fs::current_path(f.dir.path);  // the dump's entry has room for 24 characters
        Harness h;
        // The station is known by its absolute path while the name typed below is relative, so the
        // refusal must hold across the two spellings.
        h.app.station_file = f.open();
        draw_analysis_screen(h.app);
        std::string question, refusal;
        // The message is gone from row 25 once the menu prompt returns, so it is caught as it is
        // presented.
        h.be.on_present = [&](const Screen& sc) {
            if (sc.row_text(25).compare(0, 3, "!!!") == 0) refusal = sc.row_text(25);
        };
        // Runs after the name is entered and before the answer is typed, while a question, if
        // there is one, still stands on row 25.
        h.be.type(std::string(1, c.key)).type(c.name).type("\r").then([&] {
            question = h.row(25);
        });
        h.be.type(c.answer);
        h.be.type("\r").type("\r");
        bool returned = h.run_routine(files);
        // Restored before any check and before f, which owns the directory, goes out of scope.
        fs::current_path(cwd);
        EXPECT_TRUE(returned) << c.what;
        // Both stations are compared in every case, not only in those aimed at them.
        EXPECT_EQ(slurp(f.open()), open_before) << c.what;
        EXPECT_EQ(slurp(f.dir / "other.darock"), other_before) << c.what;
        switch (c.outcome) {
            case kRefused:
                EXPECT_EQ(refusal.substr(0, std::string(c.message).size()), c.message) << c.what;
                EXPECT_EQ(h.be.pauses().size(), 1u) << c.what;
                break;
            case kAskedKept:
                // 8 is the length of "REPLACE " with its blank; for scrn.txt the first 16
                // characters are compared.
                EXPECT_EQ(question.substr(0, 8 + std::string(c.name).size()),
                          std::string("REPLACE ") + c.name)
                    << c.what << ": " << question;
                EXPECT_EQ(slurp(path), before) << c.what;
                break;
            case kReplaced:
                // For a new name `before` is empty, so this also shows that something was written.
                EXPECT_NE(slurp(path), before) << c.what;
                if (c.key == '3') {
                    EXPECT_TRUE(parse_array_file(slurp(path)).data) << c.what;
                } else {
                    EXPECT_EQ(slurp(path).size(), 1968u) << c.what;
                }
                break;
        }
        // Row 2 names a file only after a finished save, so the 35 columns of its name stay blank
        // here.
        if (c.key == '3' && c.outcome != kReplaced) {
            EXPECT_EQ(h.text(13, 2, 35), std::string(35, ' ')) << c.what << ": row 2 names it";
        }
        // A new name adds one to the five files. Any higher count would mean that a temporary file
        // was left behind.
        EXPECT_EQ(f.dir.entries(), existed ? 5 : 6) << c.what;
    }
}

}  // namespace
}  // namespace darock

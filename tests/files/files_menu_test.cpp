// The Files menu with its save and load, on the scripted console: what the user sees,
// what reaches the disk, and that a refused or failed command changes nothing.
#include "files/files_menu.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_screen.h"
#include "console/keys.h"
#include "files/file_io.h"
#include "model/layout.h"
#include "support/harness.h"
#include "support/temp_files.h"

namespace darock {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::Harness;
using testing::row80;
using testing::slurp;
using testing::spit;
using testing::TempDir;

const std::string kMenu = "PRESS: <1> Save_scrn, <2> LOAD Data, <3> SAVE Data, or  <ENTER>  < >";

// Three complete towers and two complete MPs, one item a line.
std::string complete_file(const char* end, const std::string& location = "Hill Station") {
    const char* lines[] = {" 3",     " 2",     "  1.000", "  0.800", "  0.500", "   0.0",
                           "  90.0", " -45.0", "   0.0",  "  90.0",  " 180.0",  "   0.0",
                           "  90.0", " 120.0", " 0",      " 0",      " 0",      "  30.0",
                           " 200.0", " 12.50", "100.00",  " 0",      " 0"};
    std::string s = location + end;
    for (const char* l : lines) s += std::string(l) + end;
    return s;
}

// Six towers and ten MPs, all complete, to fill every cell before a smaller load.
std::string full_file() {
    std::string s = "A location that is longer than the one loaded after it, 57\n 6\n10\n";
    for (int table = 0; table < 4; ++table)
        for (int t = 1; t <= 6; ++t) s += std::to_string(table == 0 ? 1 : 10 * t) + "\n";
    for (int t = 1; t <= 6; ++t) s += "0\n";
    for (int m = 1; m <= 10; ++m) s += std::to_string(30 * m) + "\n";
    for (int m = 1; m <= 10; ++m) s += "50\n";
    for (int m = 1; m <= 10; ++m) s += "0\n";
    return s;
}

// The screens presented while the program ran, to find a message held by a pause.
struct Shots {
    std::vector<Screen> screens;
    explicit Shots(Harness& h) {
        h.be.on_present = [this](const Screen& s) { screens.push_back(s); };
    }
    // The last presented screen whose row 25 starts with `text`, or nullptr.
    const Screen* with_row25(const std::string& text) const {
        for (auto it = screens.rbegin(); it != screens.rend(); ++it)
            if (it->row_text(25).compare(0, text.size(), text) == 0) return &*it;
        return nullptr;
    }
};

bool reverse_run(const Screen& s, int x, int y, int n) {
    for (int i = 0; i < n; ++i)
        if (s.attr_at(x + i, y) != kReverse) return false;
    return true;
}

void load(Harness& h, const std::string& name) {
    h.be.type("2").type(name).type("\r");
}

// A harness that has loaded `bytes` through the menu and is back at the menu prompt.
void preload(Harness& h, const TempDir& dir, const std::string& bytes) {
    spit(dir / "pre.dat", bytes);
    load(h, dir / "pre.dat");
    h.be.type("\r");
    ASSERT_TRUE(h.run_routine([](App& a) {
        start_up(a);
        files(a);
    }));
    h.be.reset_bells();
}

TEST(FilesMenu, PromptAndTheKeysThatLeave) {
    for (const char* key : {"\r", "\x1b", "Q", "q"}) {
        Harness h;
        bool shown = false;
        h.be.then([&] {
            shown = h.row(25) == row80(kMenu) && h.run_attr(1, 25, 68, kReverse) &&
                    h.attr(69, 25) == kNormal && h.con.wherex() == 67 && h.con.wherey() == 25;
        });
        h.be.type(key);
        EXPECT_TRUE(h.run_routine(files)) << int(key[0]) << ": the menu did not return";
        EXPECT_TRUE(shown) << int(key[0]);
        EXPECT_EQ(h.be.bells(), 0);
    }
}

TEST(FilesMenu, OtherKeysDoNothingAndTheMenuReturns) {
    struct Case {
        const char* name;
        std::string keys;  // one burst
    };
    const Case cases[] = {
        {"x", "x"},
        {"4", "4"},
        {"0", "0"},
        {"blank", " "},
        {"Backspace", "\b"},
        {"Up", std::string("\0H", 2)},
        // Alt-N and Alt-M: their second codes are the digits 1 and 2.
        {"Alt-N", std::string("\0"
                              "1",
                              2)},
        {"Alt-M", std::string("\0"
                              "2",
                              2)},
    };
    for (const auto& c : cases) {
        Harness h;
        draw_analysis_screen(h.app);
        screen_type before = h.screen().cells();
        bool again = false;
        h.be.burst(c.keys).then([&] { again = h.row(25) == row80(kMenu); });
        h.be.type("\r");
        EXPECT_TRUE(h.run_routine(files)) << c.name;
        EXPECT_TRUE(again) << c.name;
        EXPECT_EQ(h.be.bells(), 0) << c.name;
        EXPECT_TRUE(h.be.pauses().empty()) << c.name;
        for (int y = 1; y <= 24; ++y)
            EXPECT_EQ(h.screen().cells()[y - 1], before[y - 1]) << c.name << " row " << y;
    }
}

ArrayState two_by_one() {
    ArrayState st;
    std::string loc = "KDAR Test Site";
    loc.resize(57, ' ');
    std::memcpy(st.location, loc.data(), 57);
    st.towers = 2, st.mps = 1;
    st.fld[1] = 1.0, st.fld[2] = 0.456;
    st.ph[1] = -180.0, st.ph[2] = 23.45;
    st.az[2] = 120.0;
    st.sp[1] = 90.0, st.sp[2] = -720.0;
    st.da_dat[1] = 0, st.da_dat[2] = 15;
    st.mp_az[1] = 45.0, st.mp_fld[1] = 12.5, st.mp_dat[1] = 0;
    return st;
}

const std::string kTwoByOneBytes =
    std::string("KDAR Test Site") + std::string(43, ' ') +
    "\r\n 2\r\n 1\r\n 1.000\r\n 0.456\r\n-180.0\r\n  23.4\r\n   0.0\r\n 120.0\r\n  90.0\r\n"
    "-720.0\r\n 0\r\n15\r\n  45.0\r\n 12.50\r\n 0\r\n";

TEST(SaveData, WritesTheFileAndThenNamesItOnRow2) {
    TempDir dir;
    Harness h;
    h.st = two_by_one();
    draw_analysis_screen(h.app);
    std::string name = dir / "kdar.dat";
    bool prompt_ok = false;
    h.be.type("3").then([&] {
        prompt_ok = h.text(1, 25, 33) == "SAVE to FILENAME <DR:XXXXX.EXT>: " &&
                    h.run_attr(1, 25, 32, kReverse) && h.attr(33, 25) == kNormal &&
                    h.con.wherex() == 34;
    });
    Shots shots(h);
    h.be.type(name).type("\r").type("\r");
    ASSERT_TRUE(h.run_routine(files));
    EXPECT_TRUE(prompt_ok);
    EXPECT_EQ(slurp(name), kTwoByOneBytes);
    std::string shown = name;
    shown.resize(35, ' ');
    EXPECT_EQ(h.text(13, 2, 35), shown);
    EXPECT_EQ(std::string(h.st.fname), shown);
    EXPECT_EQ(h.be.bells(), 1);  // the bell of a finished save
    EXPECT_TRUE(h.be.pauses().empty());
    EXPECT_EQ(dir.entries(), 1);
}

TEST(SaveData, AnEmptyNameBeepsAndWritesNothing) {
    for (const char* typed : {"", " a.dat"}) {
        TempDir dir;
        Harness h;
        h.st = two_by_one();
        draw_analysis_screen(h.app);
        auto cwd = fs::current_path();
        fs::current_path(dir.path);
        h.be.type("3").type(typed).type("\r").type("\r");
        bool returned = h.run_routine(files);
        fs::current_path(cwd);
        EXPECT_TRUE(returned);
        EXPECT_EQ(dir.entries(), 0) << typed;
        EXPECT_EQ(h.be.bells(), 1) << typed;
        EXPECT_EQ(h.text(13, 2, 35), std::string(35, ' ')) << typed;
        EXPECT_EQ(h.st.fname[0], ' ');
    }
}

TEST(SaveData, FailuresAreReportedNeverAsSuccessAndTheOldFileSurvives) {
    struct Case {
        const char* what;
        std::string name;  // relative to the test directory unless absolute
        bool limit;        // files may not grow past 40 bytes during the save
        const char* message;
    };
    const Case cases[] = {
        {"a full device", "/dev/full", false, kCannotSaveMsg},
        {"a full disk under the temporary file", "old.dat", true, kCannotSaveMsg},
        {"a directory that does not exist", "no/x.dat", false, kCannotOpenMsg},
        {"a directory", "sub", false, kCannotOpenMsg},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir.path / "sub");
        const std::string old = "Old station\r\n 0\r\n 0\r\n";
        spit(dir / "old.dat", old);
        std::string name = c.name[0] == '/' ? c.name : dir / c.name;
        Harness h;
        h.st = two_by_one();
        draw_analysis_screen(h.app);
        Shots shots(h);
        h.be.type("3").type(name).type("\r").type("\r");
        bool returned;
        {
            std::optional<FileSizeLimit> lim;
            if (c.limit) lim.emplace(40);
            returned = h.run_routine(files);
        }
        EXPECT_TRUE(returned) << c.what;
        const Screen* msg = shots.with_row25(c.message);
        ASSERT_NE(msg, nullptr) << c.what << ": the message never showed";
        EXPECT_TRUE(reverse_run(*msg, 1, 25, static_cast<int>(std::strlen(c.message)))) << c.what;
        EXPECT_EQ(h.be.pauses(), std::vector<int>{3000}) << c.what;
        EXPECT_EQ(h.be.bells(), 1) << c.what << ": one bell for the error, none for success";
        EXPECT_EQ(h.text(13, 2, 35), std::string(35, ' '))
            << c.what << ": row 2 named a file not saved";
        EXPECT_EQ(slurp(dir / "old.dat"), old) << c.what;
        EXPECT_EQ(dir.entries(), 2) << c.what << ": something was left in the directory";
    }
}

TEST(LoadData, RedrawsEveryCellAndTakesNewReferenceVectors) {
    for (const char* end : {"\n", "\r\n"}) {
        TempDir dir;
        Harness h;
        preload(h, dir, full_file());
        spit(dir / "hill.dat", complete_file(end));
        h.st.delta_fld[1] = 1.07;  // as increment mode leaves it
        h.st.delta_ph[2] = 3.0;
        load(h, dir / "hill.dat");
        h.be.type("\r");
        ASSERT_TRUE(h.run_routine(files));
        const char* e = end[1] ? "CR LF" : "LF";

        const ArrayState& st = h.st;
        EXPECT_EQ(std::string(st.location), "Hill Station") << e;
        EXPECT_EQ(st.towers, 3) << e;
        EXPECT_EQ(st.mps, 2) << e;
        EXPECT_EQ(st.fld[2], 0.8);
        EXPECT_EQ(st.ph[3], -45.0);
        EXPECT_EQ(st.az[3], 180.0);
        EXPECT_EQ(st.sp[3], 120.0);
        EXPECT_EQ(st.mp_az[2], 200.0);
        EXPECT_EQ(st.mp_fld[1], 12.5);
        // Beyond the counts the earlier file's values stay in memory.
        EXPECT_EQ(st.sp[6], 60.0);
        EXPECT_EQ(st.mp_az[10], 300.0);
        // ref_mp ran: adjustments neutral, references from python3 with the same sum
        // (rad = 57.295779520316): 0.3076510355556965 and 1.9693625312415022.
        EXPECT_EQ(st.delta_fld[1], 1.0);
        EXPECT_EQ(st.delta_ph[2], 0.0);
        EXPECT_NEAR(st.e_fld[1], 0.3076510355556965, 1e-12);
        EXPECT_NEAR(st.e_fld[2], 1.9693625312415022, 1e-12);

        std::string fname = dir / "hill.dat";
        fname.resize(35, ' ');
        EXPECT_EQ(h.text(13, 2, 35), fname) << e;
        // The whole location field rewritten: nothing of the longer earlier text stays.
        EXPECT_EQ(h.text(13, 3, 58), "Hill Station" + std::string(46, ' ')) << e;
        EXPECT_TRUE(h.run_attr(13, 3, 58, kReverse));

        const std::string tower_cells[4][3] = {{"   1.000", "   0.800", "   0.500"},
                                               {"     0.0", "    90.0", "   -45.0"},
                                               {"     0.0", "    90.0", "   180.0"},
                                               {"     0.0", "    90.0", "   120.0"}};
        const int rows[4] = {kFldRow, kPhRow, kAzRow, kSpRow};
        for (int r = 0; r < 4; ++r) {
            for (int t = 1; t <= 6; ++t) {
                int x = tower_x(t);
                if (t <= 3) {
                    EXPECT_EQ(h.text(x, rows[r], 8), tower_cells[r][t - 1])
                        << e << " row " << rows[r] << " tower " << t;
                    EXPECT_TRUE(h.run_attr(x + 1, rows[r], 8, kReverse)) << rows[r] << " " << t;
                } else {
                    EXPECT_EQ(h.text(x, rows[r], 8), std::string(8, ' ')) << rows[r] << " " << t;
                    EXPECT_TRUE(h.run_attr(x + 1, rows[r], 8, kNormal)) << rows[r] << " " << t;
                }
                EXPECT_EQ(h.text(x - 1, rows[r], 1), "|");  // the frame is intact
            }
        }
        // MP rows after calc_mp: base fields unchanged and every ratio 1.0000.
        const std::string mp_cells[3][2] = {
            {"  30.0", " 200.0"}, {"  12.5", " 100.0"}, {"1.0000", "1.0000"}};
        const int mp_rows[3] = {kMpAzRow, kMpFldRow, kVectorRow};
        for (int r = 0; r < 3; ++r) {
            for (int m = 1; m <= 10; ++m) {
                int x = mp_x(m);
                if (m <= 2) {
                    EXPECT_EQ(h.text(x, mp_rows[r], 6), mp_cells[r][m - 1])
                        << e << " row " << mp_rows[r] << " MP " << m;
                } else {
                    EXPECT_EQ(h.text(x, mp_rows[r], 6), std::string(6, ' '))
                        << mp_rows[r] << " MP " << m;
                }
                uint8_t want = (m <= 2 && r < 2) ? kReverse : kNormal;
                EXPECT_TRUE(h.run_attr(x, mp_rows[r], 6, want)) << mp_rows[r] << " MP " << m;
            }
        }
        EXPECT_EQ(h.be.bells(), 1) << e;  // the bell of a finished load, no warnings
        EXPECT_TRUE(h.be.pauses().empty()) << e;
    }
}

TEST(LoadData, RefusedFilesChangeNeitherStateNorScreen) {
    std::string good = complete_file("\r\n");
    struct Case {
        const char* what;
        std::string bytes;  // written to bad.dat unless `name` is given
        std::string name;   // relative to the test directory
        const char* message;
    };
    const Case cases[] = {
        {"ends before its lines", good.substr(0, good.size() - 4), "", kNotValidMsg},
        {"7 towers", "x\n7\n0\n" + std::string(40, '\n'), "", kNotValidMsg},
        {"11 MPs", "x\n0\n11\n" + std::string(40, '\n'), "", kNotValidMsg},
        {"-1 towers", "x\n-1\n0\n", "", kNotValidMsg},
        {"NUL bytes", std::string("x\n0\n0\n\0\0\0", 9), "", kNotValidMsg},
        {"binary",
         "\x7f"
         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
         "", kNotValidMsg},
        {"empty", "", "", kNotValidMsg},
        // Text, but no array: a line where a count or a value belongs holds no number.
        {"a README", "# darock\n\nA full-screen program for the engineer.\n", "", kNotValidMsg},
        {"a password file",
         "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n", "",
         kNotValidMsg},
        {"a blank value line", "x\n1\n0\n1.0\n\n0\n0\n0\n", "", kNotValidMsg},
        // A value far outside anything an array holds.
        {"field ratio 1e300", "Huge\r\n1\r\n1\r\n1e300\r\n0\r\n0\r\n0\r\n0\r\n45\r\n100\r\n0\r\n",
         "", kNotValidMsg},
        {"MP field 1e300",
         "MPbig\r\n2\r\n1\r\n1\r\n1\r\n0\r\n90\r\n0\r\n0\r\n90\r\n90\r\n0\r\n0\r\n45\r\n1e300\r\n0"
         "\r\n",
         "", kNotValidMsg},
        {"a directory", "", "sub", kNotValidMsg},
        {"a device", "", "/dev/zero", kNotValidMsg},
        {"no such file", "", "nope.dat", kCannotOpenMsg},
        {"no such directory", "", "no/x.dat", kCannotOpenMsg},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir.path / "sub");
        Harness h;
        preload(h, dir, good);
        ArrayState before = h.st;
        screen_type screen_before = h.screen().cells();
        std::string name = c.name.empty()     ? dir / "bad.dat"
                           : c.name[0] == '/' ? c.name
                                              : dir / c.name;
        if (c.name.empty()) spit(name, c.bytes);
        Shots shots(h);
        load(h, name);
        h.be.type("\r");
        ASSERT_TRUE(h.run_routine(files)) << c.what;

        // Nothing of the state has changed, fname included: it still names the file
        // loaded before.
        EXPECT_TRUE(h.st == before) << c.what << ": the array state changed";
        EXPECT_EQ(typed_name(h.st.fname), dir / "pre.dat") << c.what;
        for (int y = 1; y <= 24; ++y)
            EXPECT_EQ(h.screen().cells()[y - 1], screen_before[y - 1])
                << c.what << ": row " << y << " changed";
        const Screen* msg = shots.with_row25(c.message);
        ASSERT_NE(msg, nullptr) << c.what << ": the message never showed";
        EXPECT_TRUE(reverse_run(*msg, 1, 25, static_cast<int>(std::strlen(c.message)))) << c.what;
        EXPECT_EQ(h.be.pauses(), std::vector<int>{3000}) << c.what;
        EXPECT_EQ(h.be.bells(), 1) << c.what;
    }
}

// Three steps up of tower 1's field in increment mode, then a load that does not happen:
// the adjustments and references in force stay, and so does what the screen shows.
TEST(LoadData, ARefusedOrAbandonedLoadKeepsAdjustmentsAndReferences) {
    struct Case {
        const char* what;
        std::string name;  // typed at the load prompt; "" leaves it empty
    };
    const Case cases[] = {
        {"no such file", "nonexist.dat"},
        {"no name", ""},
        {"a text file", "README.md"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        spit(dir / "good.dat", complete_file("\r\n"));
        spit(dir / "README.md", "# darock\n\nA program.\n");
        Harness h;
        h.be.type("F").type("2").type(dir / "good.dat").type("\r").type("\r");
        h.be.type("I").type("F").ext(kUp).ext(kUp).ext(kUp).type("\r");
        ArrayState before;
        screen_type screen_before{};
        h.be.then([&] {
            before = h.st;
            screen_before = h.screen().cells();
        });
        h.be.type("F").type("2");
        if (!c.name.empty()) h.be.type(c.name[0] == '/' ? c.name : dir / c.name);
        h.be.type("\r").type("\r");
        h.run();
        // 1.0 + 3 * 0.01, the three steps, as the cell shows it.
        EXPECT_NEAR(h.st.delta_fld[1], 1.03, 1e-12) << c.what;
        EXPECT_EQ(h.text(tower_x(1), kFldRow, 8), "   1.030") << c.what;
        EXPECT_TRUE(h.st == before) << c.what << ": the array state changed";
        for (int y = 1; y <= 24; ++y)
            EXPECT_EQ(h.screen().cells()[y - 1], screen_before[y - 1])
                << c.what << ": row " << y << " changed";
    }
}

TEST(LoadData, ValuesShowAsStoredAndLongOnesStayInTheirCells) {
    TempDir dir;
    Harness h;
    preload(h, dir, full_file());
    // Tower 1: field ratio 0.0 flagged missing (bit 1), a phase far out of the entry
    // range, at the load's bound; MP 1: an azimuth too long for its cell. A location line
    // of 70 characters.
    std::string loc(70, 'Z');
    spit(dir / "odd.dat", loc + "\n1\n1\n0.0\n-3600\n0\n0\n1\n-1000\n50\n0\n");
    load(h, dir / "odd.dat");
    h.be.type("\r");
    ASSERT_TRUE(h.run_routine(files));
    EXPECT_EQ(std::string(h.st.location), std::string(57, 'Z'));
    EXPECT_EQ(h.text(13, 3, 58), std::string(57, 'Z') + " ");
    EXPECT_EQ(h.st.ph[1], -3600.0);
    EXPECT_EQ(h.st.da_dat[1], 1);
    // The flagged field ratio is missing: a blank cell, not its stored 0.000.
    EXPECT_EQ(h.text(tower_x(1), kFldRow, 8), "        ");
    EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kFldRow, 8, kNormal));
    EXPECT_EQ(h.text(tower_x(1), kPhRow, 8), "  *over*");
    EXPECT_EQ(h.row(kPhRow).substr(23, 3), " | ");  // column 24 blank, bar at 25
    EXPECT_EQ(h.text(mp_x(1), kMpAzRow, 6), "*over*");
    EXPECT_EQ(h.text(mp_x(1) + 6, kMpAzRow, 1), "|");
    EXPECT_EQ(h.st.mp_az[1], -1000.0);
}

TEST(LoadFromPath, RelativeNamesPathsAndLongNames) {
    TempDir dir;
    fs::create_directories(dir.path / "sub" / "a-rather-long-directory-name-here");
    spit(dir / "station.dat", complete_file("\n", "Top"));
    spit(dir / "sub/station.dat", complete_file("\n", "Sub"));
    std::string long_rel = "sub/a-rather-long-directory-name-here/station.dat";
    spit(dir / long_rel, complete_file("\n", "Long"));
    Harness h;
    draw_analysis_screen(h.app);
    auto cwd = fs::current_path();
    fs::current_path(dir.path);
    bool top = load_from_path(h.app, "station.dat");
    std::string loc_top = h.st.location;
    bool sub = load_from_path(h.app, "sub/station.dat");
    std::string loc_sub = h.st.location;
    std::string fname_sub = h.st.fname;
    bool lng = load_from_path(h.app, long_rel.c_str());
    bool missing = load_from_path(h.app, "nothing.dat");
    fs::current_path(cwd);
    EXPECT_TRUE(top);
    EXPECT_EQ(loc_top, "Top");
    EXPECT_TRUE(sub);
    EXPECT_EQ(loc_sub, "Sub");
    EXPECT_EQ(fname_sub, "sub/station.dat" + std::string(20, ' '));
    EXPECT_TRUE(lng);
    EXPECT_EQ(std::string(h.st.location), "Long");
    EXPECT_FALSE(missing);
    EXPECT_EQ(typed_name(h.st.fname), long_rel.substr(0, 35));  // the last file loaded
    EXPECT_EQ(h.text(13, 2, 35), long_rel.substr(0, 35));       // row 2 names the last load
}

TEST(SaveThenLoad, TheMenuGivesBackWhatItSaved) {
    TempDir dir;
    std::string name = dir / "rt.dat";
    Harness h;
    preload(h, dir,
            complete_file("\r\n", "Round Trip Site, 57 characters wide ....................."));
    ArrayState saved = h.st;
    h.be.type("3").type(name).type("\r").type("\r");
    ASSERT_TRUE(h.run_routine(files));
    // Clear everything the file holds, then load it back.
    Harness back;
    draw_analysis_screen(back.app);
    load(back, name);
    back.be.type("\r");
    ASSERT_TRUE(back.run_routine(files));
    EXPECT_EQ(std::string(back.st.location), std::string(saved.location));
    EXPECT_EQ(back.st.towers, saved.towers);
    EXPECT_EQ(back.st.mps, saved.mps);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(back.st.fld[t], saved.fld[t]);
        EXPECT_EQ(back.st.ph[t], saved.ph[t]);
        EXPECT_EQ(back.st.az[t], saved.az[t]);
        EXPECT_EQ(back.st.sp[t], saved.sp[t]);
        EXPECT_EQ(back.st.da_dat[t], saved.da_dat[t]);
    }
    for (int m = 1; m <= 2; ++m) {
        EXPECT_EQ(back.st.mp_az[m], saved.mp_az[m]);
        EXPECT_EQ(back.st.mp_fld[m], saved.mp_fld[m]);
        EXPECT_EQ(back.st.mp_dat[m], saved.mp_dat[m]);
        EXPECT_EQ(back.st.e_fld[m], saved.e_fld[m]);
    }
    for (int y = 3; y <= 24; ++y) EXPECT_EQ(back.row(y), h.row(y)) << "row " << y;
}

// A load takes new references and recalculates every point against them: one
// recalculation, so an incomplete tower holds the program for one message pause, not two.
TEST(LoadData, AnIncompleteTowerIsSaidOnceForTheWholeLoad) {
    TempDir dir;
    Harness h;
    std::string bytes = complete_file("\r\n");
    // The flag lines follow the location, the counts and the four tables of three towers:
    // tower 2's flag is the 17th line (index 16); 2 marks its phase missing.
    size_t at = 0;
    for (int i = 0; i < 16; ++i) at = bytes.find("\r\n", at) + 2;
    bytes.replace(at, bytes.find("\r\n", at) - at, " 2");
    spit(dir / "gap.dat", bytes);
    load(h, dir / "gap.dat");
    h.be.type("\r");
    ASSERT_TRUE(h.run_routine(files));
    EXPECT_EQ(h.st.da_dat[2], 2);
    EXPECT_EQ(h.be.pauses(), (std::vector<int>{3000}));
    for (int m = 1; m <= 2; ++m) EXPECT_EQ(h.st.e_fld[m], 0.0) << m;
}

}  // namespace
}  // namespace darock

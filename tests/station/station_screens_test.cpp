// The station screens on the scripted backend: the start with a station file, the reading
// form (stored only on Y, never dropped without a question), the logbook, a read-only file
// and a file another program is writing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "console/keys.h"
#include "station/logbook_view.h"
#include "station/reading_form.h"
#include "station/station_session.h"
#include "station_fixture.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::sqlite3_tool;
using testing::TempDir;

struct StationHarness : Harness {
    std::unique_ptr<StationSession> session;
    bool open(const std::string& f) {
        empty_screen();
        bool done = run_routine([&](App& a) { session = open_station(a, f); });
        return done && session != nullptr;
    }
    int sets(const std::string& f) {
        return std::stoi(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"));
    }
};

// Types each entry followed by Enter.
void entries(ScriptedBackend& be, std::initializer_list<const char*> list) {
    for (const char* e : list) be.type(std::string(e) + "\r");
}

TEST(StationScreens, StartShowsTheCallSignAndFirstPattern) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    EXPECT_EQ(h.text(13, 3, 9), "KDAR  DAY");
    EXPECT_EQ(h.text(13, 2, static_cast<int>(f.size())), f);
    EXPECT_EQ(h.text(50, 2, 9), "         ");
    // The pattern's array is on the screen: tower 2's field ratio, MP 2's azimuth.
    EXPECT_EQ(h.text(tower_x(2), kFldRow, 8), "   1.890");
    EXPECT_EQ(h.text(mp_x(2), kMpAzRow, 6), " 225.0");
    EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), "1.0000");
}

TEST(StationScreens, NewReadingSetIsJudgedAtOnceAndStoredOnYes) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    entries(h.be, {"2026-12-30T09:00", "8.55", "", ""});
    std::string mp1_row;
    h.be.then([&] { mp1_row = h.row(kFormMpRow0); });
    // Towers: 1 skipped, tower 2 ratio 1.99 (0.1 / 1.89 = 5.3 % high), its phase skipped.
    entries(h.be, {"", "", "1.99", ""});
    std::string tower2_row, verdict_row;
    h.be.then([&] {
        tower2_row = h.row(kFormTowerRow0 + 1);
        verdict_row = h.row(kFormVerdictRow);
    });
    entries(h.be, {"", "", "4.47", "after the storm"});
    std::string question;
    h.be.then([&] { question = h.row(25); });
    h.be.type("y");
    ASSERT_TRUE(h.run_routine(reading_form));
    // 8.55 / 9.5 = 90.0 % of the limit, 8.55 / 8.2 = 1.043 of the reference.
    EXPECT_NE(mp1_row.find("8.55      90.0  1.043  ok"), std::string::npos) << mp1_row;
    EXPECT_NE(tower2_row.find("1.990     +5.3"), std::string::npos) << tower2_row;
    EXPECT_NE(tower2_row.find("out"), std::string::npos) << tower2_row;
    EXPECT_NE(verdict_row.find("SET: OUT OF TOLERANCE"), std::string::npos) << verdict_row;
    EXPECT_EQ(question.substr(0, 41), kFormSaveQuestion);
    EXPECT_EQ(sqlite3_tool(f, "SELECT time, verdict, common_point_a, note FROM reading_set;"),
              "2026-12-30T09:00|out_of_tolerance|4.47|after the storm\n");
    EXPECT_EQ(sqlite3_tool(f, "SELECT n, field FROM mp_reading;"), "1|8.55\n");
    // The readings are the S command's too, and the analysis screen is back.
    EXPECT_TRUE(h.st.have_reading[1]);
    EXPECT_EQ(h.st.reading[1], 8.55);
    EXPECT_EQ(h.text(13, 3, 9), "KDAR  DAY");
}

TEST(StationScreens, EscAsksBeforeDroppingWhatWasTyped) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    // Nothing typed: Esc leaves at once, without a question.
    h.be.type("\x1b");
    ASSERT_TRUE(h.run_routine(reading_form));
    EXPECT_EQ(h.be.script_done(), true);

    entries(h.be, {"", "8.0"});
    h.be.type("\x1b");
    std::string warn, question;
    uint8_t warn_attr = 0;
    h.be.then([&] {
        warn = h.text(kUnsavedWarningCol, 15, 23);
        warn_attr = h.attr(kUnsavedWarningCol, 15);
        question = h.row(25);
    });
    h.be.type("n");  // keep it: back at MP 2
    std::string back;
    h.be.then([&] { back = h.row(25); });
    h.be.type("\x1b");
    h.be.type("y");  // now drop it
    ASSERT_TRUE(h.run_routine(reading_form));
    EXPECT_EQ(warn, "!!! UNSAVED CHANGES !!!");
    EXPECT_EQ(warn_attr, kReverse);
    EXPECT_EQ(question.substr(0, 44), kFormDiscardQuestion);
    EXPECT_EQ(back.substr(0, 33), "MP # 2 FIELD mV/m (Enter skips): ");
    EXPECT_EQ(h.sets(f), 0);

    // N at the save question asks whether to drop; N again returns to the save question.
    entries(h.be, {"", "8.0", "", "", "", "", "", "", "", "", "", ""});
    h.be.type("n");
    h.be.type("n");
    std::string again;
    h.be.then([&] { again = h.row(25); });
    h.be.type("y");
    ASSERT_TRUE(h.run_routine(reading_form));
    EXPECT_EQ(again.substr(0, 41), kFormSaveQuestion);
    EXPECT_EQ(h.sets(f), 1);
}

TEST(StationScreens, BadEntriesBeepAndAreAskedAgain) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    // A time that is no time, a field of 0, a number with text after it, a phase of 400.
    entries(h.be, {"30/12/2026", "", "0", "8,5", "8.5", "", "", "", "", "1.9", "400", "129"});
    entries(h.be, {"", "", "", ""});
    h.be.reset_bells();
    h.be.type("y");
    ASSERT_TRUE(h.run_routine(reading_form));
    EXPECT_GE(h.be.bells(), 4);
    EXPECT_EQ(sqlite3_tool(f, "SELECT n, field FROM mp_reading;"), "1|8.5\n");
    EXPECT_EQ(sqlite3_tool(f, "SELECT n, ratio, phase FROM tower_reading;"), "2|1.9|129.0\n");
}

TEST(StationScreens, LogbookListsNewestFirstAndShowsOneSet) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    testing::log({"add", f, "--time", "2026-12-01T08:00", "--mp", "1=8.55"});
    testing::log({"add", f, "--time", "2026-12-02T08:00", "--mp", "2=5.3", "--note", "wet"});
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    std::string first, second, shown;
    h.be.then([&] {
        first = h.row(3);
        second = h.row(4);
    });
    h.be.ext(kDown);
    h.be.type("\r");
    h.be.then([&] { shown = h.row(3) + "\n" + h.row(5) + "\n" + h.row(6); });
    h.be.type("x");
    h.be.type("\x1b");
    ASSERT_TRUE(h.run_routine(logbook_view));
    // 5.3 / 5.2 = 101.9 %: over. 8.55 / 9.5 = 90.0 %.
    EXPECT_EQ(first.substr(0, 50), "2026-12-02T08:00  OUT OF TOLERANCE  MP 2 OVER  wet");
    EXPECT_EQ(second.substr(0, 50), "2026-12-01T08:00  IN TOLERANCE      MP 1 AT 90.0 %");
    EXPECT_NE(shown.find("2026-12-01T08:00  DAY  IN TOLERANCE"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1      8.55    9.50     90.0  1.043  ok"), std::string::npos) << shown;
    EXPECT_EQ(h.text(13, 3, 9), "KDAR  DAY");  // the analysis screen restored
}

TEST(StationScreens, ReadOnlyFileSaysSoAndTakesNoSet) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    StationHarness h;
    std::vector<std::string> messages;
    h.be.on_present = [&](const Screen& s) { messages.push_back(s.row_text(25)); };
    ASSERT_TRUE(h.open(f));
    EXPECT_EQ(h.text(50, 2, 9), "READ-ONLY");
    bool said = false;
    for (const auto& m : messages) said = said || m.rfind(kStationReadOnlyMsg, 0) == 0;
    EXPECT_TRUE(said);
    messages.clear();
    ASSERT_TRUE(h.run_routine(reading_form));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind(kStationReadOnlyMsg, 0), 0u);
    EXPECT_EQ(h.sets(f), 0);
}

TEST(StationScreens, AFileAnotherProgramWritesIsWaitedForAndNeverLost) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    h.session->db->set_busy_timeout_ms(300);
    testing::LockHolder other(f);
    ASSERT_TRUE(other.held());
    std::vector<std::string> rows25;
    h.be.on_present = [&](const Screen& s) { rows25.push_back(s.row_text(25)); };
    entries(h.be, {"2026-12-30T09:00", "8.0", "", "", "", "", "", "", "", "", "", ""});
    h.be.type("y");  // refused while the other holds the lock: the form stays
    std::string after;
    h.be.then([&] {
        after = h.row(25);
        other.release();
    });
    h.be.type("y");  // now it goes in
    ASSERT_TRUE(h.run_routine(reading_form));
    bool waited = false, refused = false;
    for (const auto& r : rows25) {
        waited = waited || r.rfind(kStationWaitMsg, 0) == 0;
        refused = refused || r.rfind("!!! NOT SAVED: the station file is locked", 0) == 0;
    }
    EXPECT_TRUE(waited);
    EXPECT_TRUE(refused);
    EXPECT_EQ(after.substr(0, 41), kFormSaveQuestion);
    EXPECT_EQ(h.sets(f), 1);
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
}

TEST(StationScreens, StationKeysWithoutAStationSayWhy) {
    Harness h;
    h.empty_screen();
    std::vector<std::string> rows25;
    h.be.on_present = [&](const Screen& s) { rows25.push_back(s.row_text(25)); };
    for (char k : {'o', 'N', 'g', 'E', 'w'}) {
        rows25.clear();
        EXPECT_TRUE(station_key(h.app, static_cast<uint8_t>(k)));
        ASSERT_FALSE(rows25.empty());
        EXPECT_EQ(rows25.back().rfind(kNoStationMsg, 0), 0u) << k;
    }
    EXPECT_FALSE(station_key(h.app, 'z'));
}

TEST(StationScreens, PatternChoiceShowsTheOtherPattern) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    // NIGHT: the same array with tower 2 at 2.000.
    std::string night = testing::example_array_bytes();
    night.replace(night.find(" 1.890"), 6, " 2.000");
    testing::spit(dir / "n.dat", night);
    testing::station({"import", f, "--array", dir / "n.dat", "--pattern", "NIGHT"});
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    std::string prompt;
    h.be.then([&] { prompt = h.row(25); });
    h.be.type("2");
    ASSERT_TRUE(h.run_routine(choose_pattern));
    EXPECT_EQ(prompt.substr(0, 33), "PATTERN: <1> DAY <2> NIGHT < >   ");
    EXPECT_EQ(h.text(13, 3, 11), "KDAR  NIGHT");
    EXPECT_EQ(h.text(tower_x(2), kFldRow, 8), "   2.000");
    EXPECT_EQ(h.session->pattern.name, "NIGHT");

    // A value typed on the screen since: the choice asks before it is dropped.
    h.st.fld[2] = 2.1;
    std::string warn, question;
    h.be.type("1");
    h.be.then([&] {
        warn = h.text(kUnsavedWarningCol, 15, 23);
        question = h.row(25);
    });
    h.be.type("n");
    ASSERT_TRUE(h.run_routine(choose_pattern));
    EXPECT_EQ(warn, "!!! UNSAVED CHANGES !!!");
    EXPECT_EQ(question.substr(0, 50), kPatternDropQuestion);
    EXPECT_EQ(h.session->pattern.name, "NIGHT");
    EXPECT_EQ(h.st.fld[2], 2.1);
    h.be.type("1");
    h.be.type("y");
    ASSERT_TRUE(h.run_routine(choose_pattern));
    EXPECT_EQ(h.session->pattern.name, "DAY");
    EXPECT_EQ(h.st.fld[2], 1.89);
}

}  // namespace
}  // namespace darock

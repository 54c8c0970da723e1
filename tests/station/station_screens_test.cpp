// The station screens on the scripted backend: the start with a station file, the reading
// form (stored only on Y, never dropped without a question), the logbook, a read-only file
// and a file another program is writing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "console/keys.h"
#include "source/array_source.h"
#include "station/licence_view.h"
#include "station/line_entry.h"
#include "station/logbook_view.h"
#include "station/reading_form.h"
#include "station/station_session.h"
#include "station/verdict.h"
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
        bool done = run_routine([&](App& a) {
            SourceRequest req;
            req.keep_open = true;
            ArraySource src;
            std::string why;
            if (load_array_source(f, req, src, why) == SourceStatus::kLoaded)
                session = open_station(a, std::move(src.db), src.pattern);
        });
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
    // The solver judges the set at the station's meter accuracy.
    testing::station({"set", f, "--meter-accuracy", "4"});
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
    EXPECT_EQ(sqlite3_tool(f,
                           "SELECT json_extract(solve_json, '$.meter_accuracy_pct') FROM "
                           "reading_set;"),
              "4.0\n");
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

    // Esc at a value goes back a value; at the time it leaves, asking first.
    entries(h.be, {"", "8.0"});
    std::string at_mp1, at_time;
    h.be.type("\x1b").then([&] { at_mp1 = h.row(25); });
    h.be.type("\x1b").then([&] { at_time = h.row(25); });
    h.be.type("\x1b");
    std::string warn, question;
    uint8_t warn_attr = 0;
    h.be.then([&] {
        warn = h.text(kUnsavedCol, 15, 23);
        warn_attr = h.attr(kUnsavedCol, 15);
        question = h.row(25);
    });
    h.be.type("n");  // keep it: back at the time
    std::string back;
    h.be.then([&] { back = h.row(25); });
    h.be.type("\x1b");
    h.be.type("y");  // now drop it
    ASSERT_TRUE(h.run_routine(reading_form));
    EXPECT_EQ(at_mp1.substr(0, 33), "MP # 1 FIELD mV/m (Enter skips): ");
    EXPECT_EQ(at_time.substr(0, 10), "TIME (Ente");
    EXPECT_EQ(warn, "!!! UNSAVED CHANGES !!!");
    EXPECT_EQ(warn_attr, kReverse);
    EXPECT_EQ(question.substr(0, 44), kFormDiscardQuestion);
    EXPECT_EQ(back.substr(0, 10), "TIME (Ente");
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

// The space form of the time, a value three times beyond its limit asked about, a value typed
// again after Esc went back to it.
TEST(StationScreens, TheFormTakesTheSpaceFormAsksREALLYAndGoesBack) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    std::string really, after_no;
    h.be.type("2026-12-30 09:00\r");
    h.be.type("80\r").then([&] { really = h.row(25); });  // MP 1's limit is 9.50
    h.be.type("n").then([&] { after_no = h.row(25); });
    h.be.type("8.0\r");
    h.be.type("\x1b");  // at MP 2: back to MP 1
    h.be.type("7.5\r");
    for (int k = 0; k < 10; ++k) h.be.type("\r");  // MP 2, MP 3, three towers, current, note
    h.be.type("y");
    ASSERT_TRUE(h.run_routine(reading_form));
    EXPECT_EQ(really.substr(0, 33), "REALLY 80.00? <Y>es or <N>o? < > ");
    EXPECT_EQ(after_no.substr(0, 12), "MP # 1 FIELD");
    EXPECT_EQ(
        sqlite3_tool(f, "SELECT time, field FROM reading_set JOIN mp_reading ON set_id = id;"),
        "2026-12-30T09:00|7.5\n");
    // The same minute again is refused, naming it, and the form goes back to its time.
    std::vector<std::string> rows25;
    h.be.on_present = [&](const Screen& s) { rows25.push_back(s.row_text(25)); };
    entries(h.be, {"2026-12-30T09:00", "8.0", "", "", "", "", "", "", "", "", "", ""});
    h.be.type("y");
    std::string back;
    h.be.then([&] { back = h.row(25); });
    h.be.type("\x1b").type("y");
    ASSERT_TRUE(h.run_routine(reading_form));
    bool named = false;
    for (const auto& r : rows25)
        named =
            named || r.find("has a reading set at 2026-12-30T09:00 already") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(back.substr(0, 10), "TIME (Ente");
    EXPECT_EQ(h.sets(f), 1);
}

// The note through the line editor: a code page letter typed (e acute arrives as 0x82) is
// stored as UTF-8, DEL and Backspace take back what they follow, and the limit counts the
// characters typed, not the bytes they take in the file; a key past it rings the bell.
TEST(StationScreens, TheNoteKeepsTheCodePageLettersAndItsLimit) {
    struct Case {
        std::string keys;  // the note's keys, before Enter
        std::string stored;
        int bells;  // besides the one of the save question
    };
    const Case cases[] = {
        {"Caf\x82Z\x7f", "Caf\xc3\xa9", 0},
        {"wex\x08t", "wet", 0},
        {"\x08\x7f" + std::string(59, 'a') + "\x82" + "bc", std::string(59, 'a') + "\xc3\xa9", 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string f = testing::example_station(dir);
        StationHarness h;
        ASSERT_TRUE(h.open(f));
        int before = 0;
        h.be.type("2026-12-30 09:00\r").then([&] { before = h.be.bells(); });
        h.be.type("7.5\r");
        for (int k = 0; k < 9; ++k) h.be.type("\r");  // MP 2, MP 3, the towers, the current
        h.be.type(c.keys + "\r");
        h.be.type("y");
        ASSERT_TRUE(h.run_routine(reading_form)) << c.keys;
        EXPECT_EQ(sqlite3_tool(f, "SELECT note FROM reading_set;"), c.stored + "\n") << c.keys;
        EXPECT_EQ(h.be.bells() - before, c.bells + 1) << c.keys;
    }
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
    // A message longer than row 25 takes row 24 as well: read whole.
    h.be.on_present = [&](const Screen& s) {
        rows25.push_back(s.row_text(25));
        rows25.push_back(s.row_text(24) + s.row_text(25));
    };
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
        refused = refused || r.rfind(
                                 "!!! NOT SAVED: the station file is locked by another "
                                 "program: database is locked !!!",
                                 0) == 0;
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
    for (char k : {'o', 'N', 'g', 'E', 'w', 'z'}) {
        rows25.clear();
        EXPECT_TRUE(station_key(h.app, static_cast<uint8_t>(k)));
        ASSERT_FALSE(rows25.empty());
        EXPECT_EQ(rows25.back().rfind(kNoStationMsg, 0), 0u) << k;
    }
    EXPECT_FALSE(station_key(h.app, 'j'));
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

    // A value typed on the screen since: the choice asks whether it goes into the pattern.
    // Esc keeps everything as it was.
    h.st.fld[2] = 2.1;
    h.st.changed = true;  // as an entry marks it
    std::string warn, question;
    h.be.type("1");
    h.be.then([&] {
        warn = h.text(kUnsavedCol, 15, 23);
        question = h.row(25);
    });
    h.be.type("\x1b");
    ASSERT_TRUE(h.run_routine(choose_pattern));
    EXPECT_EQ(warn, "!!! UNSAVED CHANGES !!!");
    EXPECT_EQ(question.substr(0, 57), "SAVE THE ARRAY CHANGES INTO PATTERN NIGHT? <Y>es or <N>o?");
    EXPECT_EQ(h.session->pattern.name, "NIGHT");
    EXPECT_EQ(h.st.fld[2], 2.1);
    const char* kNightTower2 =
        "SELECT t.fld, t.monitor_ratio FROM tower t JOIN pattern p ON p.id = t.pattern_id "
        "WHERE p.name = 'NIGHT' AND t.n = 2;";
    EXPECT_EQ(sqlite3_tool(f, kNightTower2), "2.0|\n");
    // N drops it: DAY comes up, NIGHT as stored.
    h.be.type("1");
    h.be.type("n");
    ASSERT_TRUE(h.run_routine(choose_pattern));
    EXPECT_EQ(h.session->pattern.name, "DAY");
    EXPECT_EQ(h.st.fld[2], 1.89);
    EXPECT_EQ(sqlite3_tool(f, kNightTower2), "2.0|\n");
    // Y stores it into DAY (its monitor values kept) before NIGHT comes up.
    h.st.fld[2] = 2.1;
    h.st.changed = true;  // as an entry marks it
    h.be.type("2");
    h.be.type("y");
    ASSERT_TRUE(h.run_routine(choose_pattern));
    EXPECT_EQ(h.session->pattern.name, "NIGHT");
    EXPECT_EQ(sqlite3_tool(f,
                           "SELECT t.fld, t.monitor_ratio, t.monitor_phase FROM tower t JOIN "
                           "pattern p ON p.id = t.pattern_id WHERE p.name = 'DAY' AND t.n = 2;"),
              "2.1|1.89|128.5\n");
}

// The licence data screen: each value changed through its row-25 entry, the file untouched
// until Y at the save question.
TEST(StationScreens, LicenceDataIsEditedAndStoredOnYes) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    std::string before_save = testing::slurp(f);
    h.be.type("m");
    entries(h.be, {"1", "0", "-2", "10.25", "Water tower"});  // 0 and -2 beep: asked again
    std::string warn, mp1;
    h.be.then([&] {
        warn = h.text(kUnsavedCol, 15, 23);
        mp1 = h.row(kLicenceMpRow0);
    });
    h.be.type("m");
    entries(h.be, {"2", "-", ""});  // MP 2's limit cleared, its description kept
    h.be.type("t");
    entries(h.be, {"2", "1.9", "350"});  // 350 deg is kept as -10
    h.be.type("l");
    entries(h.be, {"4", "200", "2"});  // a phase tolerance of 200 deg beeps
    h.be.type("v");
    entries(h.be, {"", "12", "130"});
    h.be.type("a");
    // The meter: outside 0.1 to 25 beeps; then the monitor's ratio and phase accuracy (30 %
    // beeps too).
    entries(h.be, {"30", "0.05", "3", "30", "1.5", "0.25"});
    h.be.type("c");
    entries(h.be, {"0", "4.47", "1.5", "9", "2"});  // 0 A, tower 1.5 and tower 9 beep
    std::string solver_row;
    h.be.then([&] { solver_row = h.row(1) + "|" + h.row(kLicenceTolRow); });
    // An entry abandoned with Esc changes nothing: MP 3 stays without a limit.
    h.be.type("m");
    entries(h.be, {"3"});
    h.be.type("7\x1b");
    std::string file_before_yes;
    h.be.type("s");
    std::string question;
    h.be.then([&] {
        question = h.row(25);
        file_before_yes = testing::slurp(f);
    });
    h.be.type("y");
    h.be.then([&] { warn += "|" + h.text(kUnsavedCol, 15, 23); });
    h.be.type("\x1b");  // nothing unsaved: leaves at once
    h.be.reset_bells();
    ASSERT_TRUE(h.run_routine(licence_view));
    EXPECT_TRUE(h.be.script_done());
    // 0 and -2 (a limit is above 0), 200 deg, 30 % and 0.05 %, 30 %, 0 A, 1.5 and 9, and
    // the save question.
    EXPECT_EQ(h.be.bells(), 10);
    EXPECT_NE(solver_row.find("MONITOR REF TWR 2  CURRENT 4.470 A"), std::string::npos)
        << solver_row;
    EXPECT_NE(solver_row.find("Accuracy: meter +-3.0 %, monitor +-1.5 %/0.25 deg"),
              std::string::npos)
        << solver_row;
    EXPECT_EQ(warn, "!!! UNSAVED CHANGES !!!|                       ");
    EXPECT_NE(mp1.find("10.25  Water tower"), std::string::npos) << mp1;
    EXPECT_EQ(question.substr(0, 41), kLicenceSaveQuestion);
    EXPECT_EQ(file_before_yes, before_save);
    EXPECT_EQ(sqlite3_tool(f, "SELECT n, limit_mv_m, description FROM mp ORDER BY n;"),
              "1|10.25|Water tower\n2||\n3||\n");
    EXPECT_EQ(sqlite3_tool(f, "SELECT monitor_ratio, monitor_phase FROM tower WHERE n = 2;"),
              "1.9|-10.0\n");
    EXPECT_EQ(sqlite3_tool(f,
                           "SELECT tol_ratio_pct, tol_phase_deg, var_ratio_pct, var_phase_deg, "
                           "var_mp_pct FROM pattern;"),
              "4.0|2.0|15.0|12.0|130.0\n");
    EXPECT_EQ(sqlite3_tool(f,
                           "SELECT meter_accuracy_pct, monitor_ratio_acc_pct, "
                           "monitor_phase_acc_deg FROM station;"),
              "3.0|1.5|0.25\n");
    EXPECT_EQ(sqlite3_tool(f, "SELECT licensed_current_a, monitor_reference FROM pattern;"),
              "4.47|2\n");
    // The session has what the file has: the next set is judged against it.
    EXPECT_EQ(h.session->pattern.mps[0].limit, 10.25);
    EXPECT_EQ(h.session->station.meter_accuracy_pct, 3.0);
    EXPECT_EQ(h.st.meter_accuracy_pct, 3.0);  // and the S dialogue offers it
    // The array on the screen is the pattern's still: nothing to save at quit.
    EXPECT_FALSE(array_changed(h.app));
}

TEST(StationScreens, LicenceChangesAreNeverDroppedWithoutAQuestion) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    std::string before = testing::slurp(f);
    h.be.type("m");
    entries(h.be, {"1", "12", ""});
    h.be.type("\x1b");
    std::string warn, question;
    uint8_t warn_attr = 0;
    h.be.then([&] {
        warn = h.text(kUnsavedCol, 15, 23);
        warn_attr = h.attr(kUnsavedCol, 15);
        question = h.row(25);
    });
    h.be.type("n");  // stay
    h.be.type("s");
    h.be.type("n");  // not saved: still changed
    std::string menu;
    h.be.then([&] { menu = h.row(25); });
    h.be.type("\x1b");
    h.be.type("y");  // drop
    ASSERT_TRUE(h.run_routine(licence_view));
    EXPECT_TRUE(h.be.script_done());
    EXPECT_EQ(warn, "!!! UNSAVED CHANGES !!!");
    EXPECT_EQ(warn_attr, kReverse);
    EXPECT_EQ(question.substr(0, 59), kLicenceDiscardQuestion);
    EXPECT_EQ(menu.substr(0, 75), std::string(kLicenceMenu).substr(0, 75));
    EXPECT_EQ(testing::slurp(f), before);
    EXPECT_EQ(h.session->pattern.mps[0].limit, 9.5);
}

TEST(StationScreens, LicenceOfAReadOnlyFileIsShownNotChanged) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    std::vector<std::string> rows25;
    h.be.on_present = [&](const Screen& s) { rows25.push_back(s.row_text(25)); };
    h.be.type("m");
    std::string mp1;
    h.be.then([&] { mp1 = h.row(kLicenceMpRow0); });
    h.be.type("\x1b");
    ASSERT_TRUE(h.run_routine(licence_view));
    EXPECT_TRUE(h.be.script_done());
    bool said = false;
    for (const auto& r : rows25) said = said || r.rfind(kStationReadOnlyMsg, 0) == 0;
    EXPECT_TRUE(said);
    EXPECT_NE(mp1.find("9.50"), std::string::npos) << mp1;
}

TEST(StationScreens, LicenceSaveWhileAnotherProgramWritesKeepsTheEdits) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    h.session->db->set_busy_timeout_ms(300);
    testing::LockHolder other(f);
    ASSERT_TRUE(other.held());
    std::vector<std::string> rows25;
    h.be.on_present = [&](const Screen& s) {
        rows25.push_back(s.row_text(25));
        rows25.push_back(s.row_text(24) + s.row_text(25));
    };
    h.be.type("a");
    entries(h.be, {"4.5", "", ""});
    h.be.type("sy");  // refused while the other holds the lock
    std::string mp_row;
    h.be.then([&] {
        mp_row = h.row(kLicenceTolRow);
        other.release();
    });
    h.be.type("sy");
    h.be.type("\x1b");
    ASSERT_TRUE(h.run_routine(licence_view));
    bool waited = false, refused = false;
    for (const auto& r : rows25) {
        waited = waited || r.rfind(kStationWaitMsg, 0) == 0;
        refused = refused || r.rfind(
                                 "!!! NOT SAVED: the station file is locked by another "
                                 "program: database is locked !!!",
                                 0) == 0;
    }
    EXPECT_TRUE(waited);
    EXPECT_TRUE(refused);
    EXPECT_NE(mp_row.find("meter +-4.5 %"), std::string::npos) << mp_row;
    EXPECT_EQ(sqlite3_tool(f, "SELECT meter_accuracy_pct FROM station;"), "4.5\n");
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
}

// The whole program on a station file: an array value typed with D (here put into the state
// at the main prompt) goes into the station pattern only on Y; Esc at the question keeps the
// program running.
struct ArrayBackCase {
    const char* name;
    const char* keys;    // after the change, at the main prompt
    bool quits;          // the run ends through the quit question
    const char* tower2;  // DAY tower 2's fld|monitor_ratio afterwards
};

TEST(StationScreens, ArrayChangesGoBackIntoTheStationOnYes) {
    const ArrayBackCase cases[] = {
        {"quit, Y", "qyy", true, "2.1|1.89\n"},        {"quit, N", "qny", true, "1.89|1.89\n"},
        {"quit, Esc", "q\x1b", false, "1.89|1.89\n"},  {"clear, Y", "cyy", false, "2.1|1.89\n"},
        {"clear, Esc", "c\x1b", false, "1.89|1.89\n"},
    };
    for (const ArrayBackCase& c : cases) {
        TempDir dir;
        std::string f = testing::example_station(dir);
        StationHarness h;
        std::string question;
        // At the first main prompt: tower 2's field ratio changed, as D would.
        h.be.then([&] {
            h.st.fld[2] = 2.1;
            h.st.changed = true;
        });
        h.be.type(std::string(1, c.keys[0]));
        h.be.then([&] { question = h.row(25); });
        h.be.type(c.keys + 1);
        bool quit = false;
        try {
            darock_main(h.app, f.c_str());
            quit = true;
        } catch (const ScriptEnd&) {
        }
        EXPECT_EQ(quit, c.quits) << c.name;
        EXPECT_EQ(question.substr(0, 55), "SAVE THE ARRAY CHANGES INTO PATTERN DAY? <Y>es or <N>o?")
            << c.name;
        EXPECT_EQ(sqlite3_tool(f, "SELECT fld, monitor_ratio FROM tower WHERE n = 2;"), c.tower2)
            << c.name;
        // Limits and descriptions stay as they were.
        EXPECT_EQ(sqlite3_tool(f, "SELECT limit_mv_m FROM mp WHERE n = 1;"), "9.5\n") << c.name;
        if (std::string(c.tower2) == "2.1|1.89\n") {
            // The pattern exports what an F save writes: the file with tower 2 at 2.100.
            std::string want = testing::example_array_bytes();
            want.replace(want.find(" 1.890"), 6, " 2.100");
            testing::station({"export", f, "--pattern", "DAY", "--array", dir / "out.dat"});
            EXPECT_EQ(testing::slurp(dir / "out.dat"), want) << c.name;
        }
    }
}

// After a clear the screen's array is no longer the pattern's: what is typed then is never
// offered to the station (the quit question's unsaved warning stands for it).
TEST(StationScreens, AClearedArrayIsNotOfferedToThePattern) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    std::string before = testing::slurp(f);
    StationHarness h;
    h.be.type("c");  // the array is unchanged: the clear question at once
    std::string first, second;
    h.be.then([&] { first = h.row(25); });
    h.be.type("y");
    h.be.then([&] {
        h.st.towers = 1;
        h.st.fld[1] = 0.5;
        h.st.changed = true;
    });
    h.be.type("q");
    h.be.then([&] { second = h.row(25); });
    h.be.type("y");
    bool quit = false;
    try {
        darock_main(h.app, f.c_str());
        quit = true;
    } catch (const ScriptEnd&) {
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(first.rfind(kClearQuestion, 0), 0u) << first;
    EXPECT_EQ(second.rfind(kQuitQuestion, 0), 0u) << second;
    EXPECT_EQ(testing::slurp(f), before);
}

}  // namespace
}  // namespace darock

namespace darock {
namespace {

// S with the example station open: the latest set's readings are what Enter keeps, and its
// monitor readings are read with them: tower 2's phase, not the mirror pair.
TEST(StationScreens, SolveOffersTheLatestSetAndReadsItsMonitor) {
    TempDir dir;
    std::string bin = DAROCK_BINARY;
    std::string f = dir / "K.darock";
    testing::spit(f, testing::slurp(bin.substr(0, bin.rfind('/') + 1) + "KDAR-example.darock"));
    StationHarness h;
    std::string mp1_prompt, verdict, evidence;
    h.be.type("s\r").then([&] { mp1_prompt = h.row(25); });
    for (int m = 1; m <= 5; ++m) h.be.type("\r");
    h.be.then([&] {
        verdict = h.row(kMessageRow);
        evidence = h.row(2);
    });
    try {
        darock_main(h.app, f.c_str());
    } catch (const ScriptEnd&) {
    }
    EXPECT_EQ(mp1_prompt.substr(0, 35), "MP # 1 READING (Enter keeps 8.3):  ");
    EXPECT_EQ(verdict.substr(0, 33), "ONE CONTROL: TWR 2 PHASE +1.1 DEG") << verdict;
    EXPECT_EQ(evidence.substr(0, 46), "EVIDENCE: MP, MONITOR  MONITOR REFERENCE TWR 1");
}

// Read a page at a time: 250 sets of two patterns, the list walked with PgDn and End; every
// row is the set of its place (newest first, DAY's only), the count is DAY's, and a set a few
// pages down opens whole with Enter.
TEST(StationScreens, LogbookPagesThroughManySetsInOrder) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    testing::spit(dir / "b.dat", testing::example_array_bytes());
    testing::station({"import", f, "--array", dir / "b.dat", "--pattern", "NIGHT"});
    std::string csv = "time,pattern,mp1\n";
    for (int i = 0; i < 250; ++i)
        csv += strprintf("2026-%02d-%02dT%02d:00,%s,8.%d\n", 1 + i / 28 % 12, 1 + i % 28,
                         i / 28 / 12, i % 5 == 4 ? "NIGHT" : "DAY", i % 10);
    testing::spit(dir / "r.csv", csv);
    ASSERT_EQ(testing::log({"import", f, dir / "r.csv"}).status, 0);
    std::vector<std::string> day;  // DAY's times, newest first
    for (int i = 249; i >= 0; --i)
        if (i % 5 != 4)
            day.push_back(
                strprintf("2026-%02d-%02dT%02d:00", 1 + i / 28 % 12, 1 + i % 28, i / 28 / 12));
    std::sort(day.rbegin(), day.rend());
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    std::string title, top_after_pgdn, shown, last;
    h.be.then([&] { title = h.row(1); });
    for (int i = 0; i < 5; ++i) h.be.ext(kPgDn);  // sel = 110: rows 89 to 110 on screen
    h.be.then([&] { top_after_pgdn = h.row(3); });
    h.be.type("\r");
    h.be.then([&] { shown = h.row(3); });
    h.be.type("x");
    h.be.ext(kEnd);
    h.be.then([&] { last = h.row(24); });
    h.be.type("\x1b");
    ASSERT_TRUE(h.run_routine(logbook_view));
    EXPECT_NE(title.find("200 READING SETS"), std::string::npos) << title;
    EXPECT_EQ(top_after_pgdn.substr(0, 16), day[89]);
    EXPECT_EQ(shown.substr(0, 21), day[110] + "  DAY");
    EXPECT_EQ(last.substr(0, 16), day.back());
}

// A message longer than row 25 is read whole on the rows above it, which come back as they
// were once it has been read.
TEST(StationScreens, ALongMessageIsShownWholeAndTheRowsAboveComeBack) {
    testing::Harness h;
    h.con.gotoxy(1, 23);
    h.con.puts("ROW 23 AS IT WAS");
    h.con.gotoxy(1, 24);
    h.con.puts("ROW 24 AS IT WAS");
    std::string text = "!!! NOT SAVED: " + std::string(70, 'a') + " " + std::string(40, 'b') +
                       " !!!";  // 130 characters: row 24 and row 25
    std::string r24, r25;
    h.be.on_present = [&](const Screen& s) {
        if (s.row_text(25).find("bbbb") != std::string::npos) {
            r24 = s.row_text(24);
            r25 = s.row_text(25);
        }
    };
    ASSERT_TRUE(h.run_routine([&](App& a) { say_whole(a.con, text, true); }));
    EXPECT_EQ(r24 + r25.substr(0, text.size() - 80), text);
    EXPECT_EQ(h.row(24).substr(0, 16), "ROW 24 AS IT WAS");
    EXPECT_EQ(h.row(23).substr(0, 16), "ROW 23 AS IT WAS");
    EXPECT_EQ(h.be.bells(), 1);
}

}  // namespace
}  // namespace darock

namespace darock {
namespace {

TEST(StationScreens, WordsWrapNeverCut) {
    struct Case {
        const char* text;
        size_t width, indent;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", 20, 2, {"one two three"}},
        {"one two three", 7, 2, {"one two", "  three"}},
        {"  Solver: EXPLAINS THE READINGS WELL",
         16,
         10,
         {"  Solver:", "          EXPLAI", "          NS THE", "          READIN", "          GS",
          "          WELL"}},
        {"abcdefghij", 4, 0, {"abcd", "efgh", "ij"}},
        {"", 10, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_words(c.text, c.width, c.indent), c.lines) << c.text;
}

TEST(StationScreens, ASetsLinesAreMarkedAndWhole) {
    Pattern p;
    p.name = "DAY";
    p.towers = {{1, 1, 0, 0, 0, 0, 1.0, 0.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}},
                {2, 1, 90, 90, 90, 0, 1.0, 0.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}},
                {3, 1, 90, 90, 90, 0, 1.0, 0.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}}};
    std::string desc =
        "A description much longer than the twenty or thirty characters of a "
        "table cell, read in full";
    p.mps = {{1, 0, 9, 0, desc, 10.0}, {2, 90, 5, 0, "", 10.0}, {3, 90, 5, 0, "", 10.0}};
    ReadingSet r;
    r.pattern = "DAY";
    r.time = "2026-12-28T08:00";
    // MP 1 over (105 %), MP 2 at variance (130 %), MP 3 in; tower 2 out (+4 deg), tower 3 at
    // variance (+12 deg).
    r.mps = {{1, 10.5}, {2, 13.0}, {3, 5.0}};
    r.towers = {{1, 1.0, 0.0}, {2, 1.0, 4.0}, {3, 1.0, 12.0}};
    fill_verdicts(p, r, Station{});
    auto lines = reading_set_lines(r, &p, 78);
    auto mark_of = [&](const std::string& start) {
        for (const SetLine& l : lines)
            if (l.text.rfind(start, 0) == 0) return l.mark;
        ADD_FAILURE() << "no line " << start;
        return LineMark::kNone;
    };
    EXPECT_EQ(mark_of("  1     10.50"), LineMark::kOut);
    EXPECT_EQ(mark_of("  2     13.00"), LineMark::kVariance);
    EXPECT_EQ(mark_of("  3      5.00"), LineMark::kNone);
    EXPECT_EQ(mark_of("  2    1.000"), LineMark::kOut);
    EXPECT_EQ(mark_of("  3    1.000"), LineMark::kVariance);
    EXPECT_EQ(mark_of("2026-12-28T08:00  DAY  AT VARIANCE"), LineMark::kVariance);
    // The description whole, over two lines; the rules' words at the end.
    std::string all;
    for (const SetLine& l : lines) {
        EXPECT_LE(l.text.size(), 78u) << l.text;
        all += l.text + " ";
    }
    EXPECT_NE(all.find("table cell, read in full"), std::string::npos) << all;
    EXPECT_NE(all.find("RULES: substantially at variance"), std::string::npos) << all;
    // A voided set says so and asks nothing of the rules.
    r.void_time = "2026-12-29T09:00";
    r.void_reason = "wrong meter";
    std::string text = reading_set_text(r, &p);
    EXPECT_NE(text.find("VOIDED 2026-12-29T09:00: wrong meter"), std::string::npos) << text;
    EXPECT_EQ(text.find("RULES"), std::string::npos) << text;
}

}  // namespace
}  // namespace darock

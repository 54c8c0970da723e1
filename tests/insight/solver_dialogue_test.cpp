#include "insight/solver_dialogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"
#include "insight/pattern_test_sum.h"
#include "insight/solver_fit.h"
#include "model/layout.h"
#include "shell/main_loop.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::indep_field;
using testing::make_array;
using testing::row80;

// The reading at point m of `st` with tower t moved, as the meter would show it, by the
// test's own sum, written with four decimals as the engineer could type it.
std::string reading_text(const ArrayState& st, int m, int t, double factor, double phase) {
    ArrayState moved = st;
    moved.delta_fld[t] = factor;
    moved.delta_ph[t] = phase;
    char buf[32];
    std::snprintf(
        buf, sizeof buf, "%.4f",
        st.mp_fld[m] * indep_field(moved, st.mp_az[m], true) / indep_field(st, st.mp_az[m], false));
    return buf;
}

std::string prompt_for(int m, double keeps) {
    char buf[80];
    std::snprintf(buf, sizeof buf, kReadingPrompt, m, keeps);
    return std::string(buf) + " ";
}

std::string accuracy_prompt(double keeps) {
    char buf[80];
    std::snprintf(buf, sizeof buf, kAccuracyPrompt, keeps);
    return std::string(buf) + " ";
}

const std::vector<testing::TowerSpec> kTwo = {{1, 0, 0, 0}, {0.9, -110, 60, 100}};

// The 1-sigma of tower 2's phase alone from readings at the points, worked out here: the
// meter accuracy over the root sum of squares of d ln|E| / d phase at each point, the
// derivative by central differences of the test's own sum, in degrees.
double phase_sigma_deg(const ArrayState& st, const std::vector<int>& mps, double acc, double at) {
    double s = 0.0;
    for (int m : mps) {
        ArrayState a = st, b = st;
        a.delta_ph[2] = at + 1e-4;
        b.delta_ph[2] = at - 1e-4;
        double d = (std::log(indep_field(a, st.mp_az[m], true)) -
                    std::log(indep_field(b, st.mp_az[m], true))) /
                   2e-4;  // per degree
        s += d * d;
    }
    return acc / 100.0 / std::sqrt(s);
}

TEST(SolverDialogue, AccuracyAndReadingsThenTheVerdictScreenAndAAppliesTheDrift) {
    Harness h;
    ArrayState st = make_array(kTwo, {10, 95, 180, 300});
    st.mp_dat[3] = kMissMpFld;  // incomplete: not asked, not in the fit
    h.be.then([&] {
        st.today = h.st.today;
        h.st = st;
    });
    h.be.type("s").then([&] { EXPECT_EQ(h.row(25), row80(accuracy_prompt(2.0))); });
    h.be.type("\r").then([&] {
        EXPECT_EQ(h.row(25), row80(prompt_for(1, 100.0)));
        EXPECT_EQ(h.attr(1, 25), kReverse);
        EXPECT_EQ(h.con.wherex(), 37);  // the echo follows the prompt and its blank
        for (int x = mp_x(1); x < mp_x(1) + kMpCellWidth; ++x)
            EXPECT_TRUE(h.attr(x, kMpFldRow) & kBlinkBit) << "the point being read blinks";
        EXPECT_FALSE(h.attr(mp_x(2), kMpFldRow) & kBlinkBit);
    });
    h.be.type(reading_text(st, 1, 2, 1.0, 4.0) + "\r");
    // Text that is not a reading beeps and the same point is asked again.
    h.be.type("abc\r").then([&] { EXPECT_EQ(h.row(25), row80(prompt_for(2, 100.0))); });
    h.be.type(reading_text(st, 2, 2, 1.0, 4.0) + "\r");
    h.be.then([&] { EXPECT_EQ(h.row(25), row80(prompt_for(4, 100.0))) << "MP 3 skipped"; });
    h.be.type(reading_text(st, 4, 2, 1.0, 4.0) + "\r");
    std::vector<std::string> screen;
    h.be.then([&] {
        for (int y = 1; y <= 25; ++y) screen.push_back(h.row(y));
    });
    h.be.type("x").type("a").then([] {});
    h.run();

    ASSERT_EQ(screen.size(), 25u);
    double sigma = phase_sigma_deg(st, {1, 2, 4}, 2.0, 4.0);
    // Tower 2's phase alone, 4 degrees up; its sigma from the slopes worked above.
    char want[120];
    std::snprintf(want, sizeof want,
                  "ONE CONTROL: TWR 2 PHASE +4.0 DEG \xF1%.1f DRIFTED - CORRECT BY -4.0 DEG",
                  sigma);
    EXPECT_EQ(screen[kMessageRow - 1], row80(want));
    EXPECT_EQ(screen[0], row80(kSolverTitle));
    EXPECT_EQ(screen[kSolverTableRow - 1].substr(0, 5), "TOWER");
    EXPECT_NE(screen[kSolverTableRow - 1].find("FIELD DRIFT %"), std::string::npos);
    EXPECT_NE(screen[kSolverTableRow - 1].find("PHASE DRIFT DEG"), std::string::npos);
    EXPECT_NE(screen[kSolverTableRow - 1].find("CORRECTION"), std::string::npos);
    std::snprintf(want, sizeof want, "%-7s%13s%7s%17s%8s   %s", "TWR 2", "-", "-", "+4.0",
                  (std::to_string(std::round(sigma * 10) / 10).substr(0, 3)).c_str(),
                  "PHASE -4.0 DEG");
    EXPECT_EQ(screen[kSolverTableRow], row80(want));
    EXPECT_EQ(screen[24], row80(std::string(kSolverKeysApply).substr(0, 80)));
    // Applied: tower 2's phase moved, its field and tower 1 neutral; the readings kept.
    EXPECT_NEAR(h.st.delta_ph[2], 4.0, 0.05);
    EXPECT_EQ(h.st.delta_fld[2], 1.0);
    EXPECT_EQ(h.st.delta_fld[1], 1.0);
    EXPECT_EQ(h.st.delta_ph[1], 0.0);
    EXPECT_TRUE(h.st.have_reading[1] && h.st.have_reading[2] && h.st.have_reading[4]);
    EXPECT_FALSE(h.st.have_reading[3]);
    // The analysis screen is back, shown as increment mode shows adjustments: tower 2's
    // effective phase (-110 + 4 = -106.0) and the MP FLD row recalculated, which now
    // repeats each typed reading to its one decimal.
    EXPECT_EQ(h.row(1), row80(std::string(kTitleLine)));
    EXPECT_EQ(h.text(tower_x(2), kPhRow, 8), "  -106.0");
    for (int m : {1, 2, 4}) {
        std::snprintf(want, sizeof want, "%6.1f",
                      std::atof(reading_text(st, m, 2, 1.0, 4.0).c_str()));
        EXPECT_EQ(h.text(mp_x(m), kMpFldRow, 6), want) << "MP " << m;
    }
    // Start-up; the refused reading and the 'x'; and the recalculation's missing-value
    // beep for MP 3.
    EXPECT_EQ(h.be.bells(), 1 + 2 + 1);
}

// The accuracy and the readings of the run are offered again the next time S opens; a
// meter accuracy out of range beeps and is asked again.
TEST(SolverDialogue, TheLastAccuracyAndReadingsAreOfferedAgain) {
    Harness h;
    ArrayState st = make_array(kTwo, {10, 95});
    h.st = st;
    std::vector<std::string> seen;
    auto look = [&] { seen.push_back(h.row(25)); };
    h.be.type("30\r").then(look);   // beyond 25 %: asked again
    h.be.type("1.5\r").then(look);  // MP 1
    h.be.type("104\r").then(look);  // MP 2
    h.be.type("97\r").type("\x1b");
    EXPECT_TRUE(h.run_routine(solver_cmd));
    h.be.then(look);
    h.be.type("\r").then(look).type("\r").then(look).type("\r").type("\x1b");
    EXPECT_TRUE(h.run_routine(solver_cmd));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], row80(accuracy_prompt(2.0)));
    EXPECT_EQ(seen[1], row80(prompt_for(1, 100.0)));
    EXPECT_EQ(seen[2], row80(prompt_for(2, 100.0)));
    EXPECT_EQ(seen[3], row80(accuracy_prompt(1.5)));
    EXPECT_EQ(seen[4], row80(prompt_for(1, 104.0)));
    EXPECT_EQ(seen[5], row80(prompt_for(2, 97.0)));
    EXPECT_EQ(h.st.meter_accuracy_pct, 1.5);
    EXPECT_EQ(h.st.reading[1], 104.0);
    EXPECT_EQ(h.st.reading[2], 97.0);
    EXPECT_EQ(h.be.bells(), 1);  // the refused accuracy
}

// Only ONE CONTROL and SEVERAL CONTROLS can be applied: for the other verdicts A beeps
// and the keys row offers only Esc, which leaves everything as it was.
TEST(SolverDialogue, AOnlyBeepsForNoChangeAmbiguousAndNotTheArrayAlone) {
    struct Case {
        std::string name;
        std::vector<double> mp_az;
        std::vector<std::string> readings;  // typed, "" for Enter
        std::string starts;                 // the verdict row's start
    };
    const Case cases[] = {
        {"no change", {10, 95, 180}, {"", "", ""}, "NO CHANGE"},
        {"not the array", {10, 95, 180}, {"150", "60", "150"}, "NOT THE ARRAY ALONE"},
        // One reading for two unknowns, at a bearing where the field and the phase of
        // tower 2 move it alike.
        {"ambiguous", {135}, {"106"}, "AMBIGUOUS: "},
    };
    for (const auto& c : cases) {
        Harness h;
        ArrayState st = make_array(kTwo, c.mp_az);
        st.delta_fld[2] = 1.2;  // an earlier adjustment
        h.st = st;
        h.be.type("\r");
        for (const auto& r : c.readings) h.be.type(r + "\r");
        std::string verdict, keys;
        h.be.then([&] {
            verdict = h.row(kMessageRow);
            keys = h.row(25);
        });
        h.be.type("a").type("\x1b");
        EXPECT_TRUE(h.run_routine(solver_cmd)) << c.name;
        EXPECT_EQ(verdict.substr(0, c.starts.size()), c.starts) << c.name << ": " << verdict;
        EXPECT_EQ(keys, row80(kSolverKeys)) << c.name;
        EXPECT_EQ(h.be.bells(), 1) << c.name << ": A has nothing to apply";
        EXPECT_EQ(h.st.delta_fld[2], 1.2) << c.name;
    }
}

// AMBIGUOUS shows two of the answers: two readings at 135 degrees, where tower 2's field
// and phase move the field alike, both 6 % high. Solving |1 + 0.9 e^(j(p + d))| /
// |1 + 0.9 e^(jp)| = 1.06 (p = -110 + 100 cos(60 - 135) degrees) by bisection in python: the
// field x 1.129 or the phase +7.97 degrees each give it, and so does every point 6 % up;
// readings on one bearing cannot choose. With one reading no answer has a degree of
// freedom left to be tested: too few, and no answer is shown.
TEST(SolverDialogue, AmbiguousShowsOneAnswerAndAnotherThatFitsAsWell) {
    Harness h;
    h.st = make_array(kTwo, {135, 135});
    h.be.type("\r").type("106\r").type("106\r");
    std::vector<std::string> screen;
    h.be.then([&] {
        for (int y = 1; y <= 25; ++y) screen.push_back(h.row(y));
    });
    h.be.type("\x1b");
    EXPECT_TRUE(h.run_routine(solver_cmd));
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[kSolverTableRow - 2], row80("ONE ANSWER:"));
    EXPECT_EQ(screen[kSolverAltRow - 1].substr(0, 25), "ANOTHER THAT FITS AS WELL");
    std::string both = screen[kSolverTableRow] + screen[kSolverAltRow];
    int shown = (both.find("FIELD -12.9 %") != std::string::npos) +
                (both.find("PHASE -8.0 DEG") != std::string::npos) +
                (both.find("ALL MPS         +6.0") != std::string::npos);
    EXPECT_EQ(shown, 2) << both;
    EXPECT_EQ(screen[kMessageRow - 1].substr(0, 38), "AMBIGUOUS: 2 READINGS FOR 3 UNKNOWNS -");
    bool told = false;
    for (const auto& row : screen) told = told || row.find("Change nothing") == 0;
    EXPECT_TRUE(told);
    EXPECT_EQ(h.row(1), std::string(80, ' ')) << "the screen put back as it was";

    Harness one;
    one.st = make_array(kTwo, {135});
    one.be.type("\r").type("106\r");
    screen.clear();
    one.be.then([&] {
        for (int y = 1; y <= 25; ++y) screen.push_back(one.row(y));
    });
    one.be.type("\x1b");
    EXPECT_TRUE(one.run_routine(solver_cmd));
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[kMessageRow - 1].substr(0, 43), "AMBIGUOUS: 1 READING FOR 3 UNKNOWNS - TOO F");
    EXPECT_EQ(screen[kSolverTableRow - 2], std::string(80, ' ')) << "no answer to show";
}

// With a station's latest set: its MP readings are what Enter keeps, and its monitor
// readings are read with them. The example station's symmetric array, tower 2's phase
// 3 degrees up: the MP fields alone cannot tell +3 from -3; with the set's monitor the
// verdict names +3.
TEST(SolverDialogue, TheLatestSetIsOfferedAndItsMonitorReadingsRead) {
    Harness h;
    h.st = make_array({{1.0, -128.5, 0, 0}, {1.89, 0.0, 285, 110}, {1.0, 128.5, 285, 220}},
                      {5, 225, 350, 190, 245});
    ArrayState moved = h.st;
    moved.delta_ph[2] = 3.0;
    SetObservations set;
    for (int m = 1; m <= 5; ++m)
        set.mp[m] = h.st.mp_fld[m] * indep_field(moved, h.st.mp_az[m], true) /
                    indep_field(h.st, h.st.mp_az[m], false);
    set.monitor[2] = {1.89, 131.5};
    set.monitor[3] = {1.0, 257.0};
    h.be.type("\r").then([&] { EXPECT_EQ(h.row(25), row80(prompt_for(1, *set.mp[1]))); });
    for (int m = 1; m <= 5; ++m) h.be.type("\r");
    std::vector<std::string> screen;
    h.be.then([&] {
        for (int y = 1; y <= 25; ++y) screen.push_back(h.row(y));
    });
    h.be.type("\x1b");
    EXPECT_TRUE(h.run_routine([&](App& a) { solver_cmd_with_set(a, &set); }));
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[kMessageRow - 1].substr(0, 33), "ONE CONTROL: TWR 2 PHASE +3.0 DEG");
    EXPECT_EQ(screen[1], row80("EVIDENCE: MP, MONITOR  MONITOR REFERENCE TWR 1"));
    for (int m = 1; m <= 5; ++m) EXPECT_NEAR(h.st.reading[m], *set.mp[m], 0.05) << m;
    // Without the set's monitor: the mirror pair.
    Harness alone;
    alone.st = h.st;
    alone.be.type("\r");
    for (int m = 1; m <= 5; ++m) alone.be.type("\r");
    screen.clear();
    alone.be.then([&] {
        for (int y = 1; y <= 25; ++y) screen.push_back(alone.row(y));
    });
    alone.be.type("\x1b");
    EXPECT_TRUE(alone.run_routine(solver_cmd));
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[kMessageRow - 1].substr(0, 10), "AMBIGUOUS:") << screen[kMessageRow - 1];
}

TEST(SolverDialogue, OneTowerOrNoCompletePointIsRefusedWithAMessage) {
    struct Case {
        std::string name;
        ArrayState st;
        std::string message;
    };
    ArrayState no_mp = make_array(kTwo, {10, 95});
    no_mp.mp_dat[1] = kMissMpAz;
    no_mp.mp_fld[2] = 0.0;
    const Case cases[] = {
        {"one tower", make_array({{1, 0, 0, 0}}, {10, 95}), kSolverTowersMsg},
        {"no point", no_mp, kSolverNoMpMsg},
    };
    for (const auto& c : cases) {
        Harness h;
        h.st = c.st;
        std::string during;
        h.be.on_present = [&](const Screen& s) { during = s.row_text(25); };
        EXPECT_TRUE(h.run_routine(solver_cmd)) << c.name << ": no key is waited for";
        EXPECT_EQ(during, row80(c.message)) << c.name;
        ASSERT_EQ(h.be.pauses().size(), 1u) << c.name;
        EXPECT_EQ(h.be.pauses()[0], 3000);
        EXPECT_LE(c.message.size(), 79u);
    }
}

}  // namespace
}  // namespace darock

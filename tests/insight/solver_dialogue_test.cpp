#include "insight/solver_dialogue.h"

#include <gtest/gtest.h>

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

const std::vector<testing::TowerSpec> kTwo = {{1, 0, 0, 0}, {0.9, -110, 60, 100}};

TEST(SolverDialogue, ReadingsThenTheFitAppliedWithAFromTheMainPrompt) {
    Harness h;
    ArrayState st = make_array(kTwo, {10, 95, 180, 300});
    st.mp_dat[3] = kMissMpFld;  // incomplete: not asked, not in the fit
    h.be.then([&] {
        st.today = h.st.today;
        h.st = st;
    });
    h.be.type("s").then([&] {
        EXPECT_EQ(h.row(25), row80(prompt_for(1, 100.0)));
        EXPECT_EQ(h.attr(1, 25), kReverse);
        EXPECT_EQ(h.con.wherex(), 37);  // the echo follows the prompt and its blank
        for (int x = mp_x(1); x < mp_x(1) + kMpCellWidth; ++x)
            EXPECT_TRUE(h.attr(x, kMpFldRow) & kBlinkBit) << "the point being read blinks";
        EXPECT_FALSE(h.attr(mp_x(2), kMpFldRow) & kBlinkBit);
    });
    h.be.type(reading_text(st, 1, 2, 1.05, 4.0) + "\r");
    // Text that is not a reading beeps and the same point is asked again.
    h.be.type("abc\r").then([&] { EXPECT_EQ(h.row(25), row80(prompt_for(2, 100.0))); });
    h.be.type(reading_text(st, 2, 2, 1.05, 4.0) + "\r");
    h.be.then([&] { EXPECT_EQ(h.row(25), row80(prompt_for(4, 100.0))) << "MP 3 skipped"; });
    h.be.type(reading_text(st, 4, 2, 1.05, 4.0) + "\r");
    std::string msg_row, cmd_row;
    h.be.then([&] {
        msg_row = h.row(kMessageRow);
        cmd_row = h.row(25);
    });
    h.be.type("x").type("a").then([] {});
    h.run();

    // The full fit on the message row: tower 2 +5.0 % and +4.0 degrees in the 10 columns
    // inside tower 2's cell (26 to 35), the bars' columns blank; the degree sign is 0xF8.
    EXPECT_EQ(msg_row.substr(0, 17), "FIT (RMS 0.00 %):");
    EXPECT_EQ(msg_row.substr(24, 12), " +5.0%+4.0\xF8 ");
    EXPECT_EQ(cmd_row.substr(0, 12), "BEST: TWR 2 ");
    std::string keys = kSolverKeysFit;
    EXPECT_EQ(cmd_row.substr(cmd_row.find(" <A>"), keys.size()), keys);
    // Applied: tower 2 moved, tower 1 neutral; the readings kept for the other views.
    EXPECT_NEAR(h.st.delta_fld[2], 1.05, 0.001);
    EXPECT_NEAR(h.st.delta_ph[2], 4.0, 0.1);
    EXPECT_EQ(h.st.delta_fld[1], 1.0);
    EXPECT_EQ(h.st.delta_ph[1], 0.0);
    EXPECT_TRUE(h.st.have_reading[1] && h.st.have_reading[2] && h.st.have_reading[4]);
    EXPECT_FALSE(h.st.have_reading[3]);
    // Shown as increment mode shows adjustments: the effective values in tower 2's cells
    // (0.9 x 1.05 = 0.945, -110 + 4 = -106.0) and the MP FLD row recalculated, which now
    // repeats each typed reading to its one decimal.
    EXPECT_EQ(h.text(tower_x(2), kFldRow, 8), "   0.945");
    EXPECT_EQ(h.text(tower_x(2), kPhRow, 8), "  -106.0");
    for (int m : {1, 2, 4}) {
        char want[16];
        std::snprintf(want, sizeof want, "%6.1f",
                      std::atof(reading_text(st, m, 2, 1.05, 4.0).c_str()));
        EXPECT_EQ(h.text(mp_x(m), kMpFldRow, 6), want) << "MP " << m;
    }
    EXPECT_EQ(h.row(kMessageRow), std::string(80, ' '));
    // Start-up; the refused reading and the 'x'; and the recalculation's missing-value
    // beep for MP 3.
    EXPECT_EQ(h.be.bells(), 1 + 2 + 1);
}

TEST(SolverDialogue, BAppliesTheBestSingleControlAloneAndEscAppliesNothing) {
    struct Case {
        char key;
        bool applied;
    };
    for (const Case c : {Case{'b', true}, Case{'\x1b', false}, Case{'q', false}}) {
        Harness h;
        ArrayState st = make_array(kTwo, {10, 95, 180});
        for (int m = 1; m <= 3; ++m) h.be.type(reading_text(st, m, 2, 1.0, 3.0) + "\r");
        st.delta_fld[2] = 1.2;  // an earlier adjustment
        st.delta_ph[1] = 2.0;
        h.st = st;
        std::string cmd_row;
        h.be.then([&] { cmd_row = h.row(25); });
        h.be.type(std::string(1, c.key));
        EXPECT_TRUE(h.run_routine(solver_cmd)) << c.key;
        EXPECT_EQ(cmd_row,
                  row80(std::string("BEST: TWR 2 PHASE +3.0 DEG  RMS 0.00 %") + kSolverKeysFit))
            << c.key;
        if (c.applied) {
            // The single control alone: every other adjustment back to neutral.
            EXPECT_NEAR(h.st.delta_ph[2], 3.0, 0.1);
            EXPECT_EQ(h.st.delta_fld[2], 1.0);
            EXPECT_EQ(h.st.delta_ph[1], 0.0);
        } else {
            EXPECT_EQ(h.st.delta_fld[2], 1.2) << c.key;
            EXPECT_EQ(h.st.delta_ph[1], 2.0) << c.key;
        }
        EXPECT_EQ(h.row(kMessageRow), std::string(80, ' ')) << c.key;
    }
}

TEST(SolverDialogue, EnterKeepsEachPointsReferenceField) {
    Harness h;
    ArrayState st = make_array(kTwo, {10, 95});
    st.mp_fld[2] = 250.0;
    h.st = st;
    std::string second;
    h.be.type("\r").then([&] { second = h.row(25); });
    h.be.type("\r").type("\x1b");
    EXPECT_TRUE(h.run_routine(solver_cmd));
    EXPECT_EQ(second, row80(prompt_for(2, 250.0)));
    EXPECT_EQ(h.st.reading[1], 100.0);
    EXPECT_EQ(h.st.reading[2], 250.0);
}

TEST(SolverDialogue, TooFewAndSingularAreSaidAndAOnlyBeeps) {
    struct Case {
        std::string name;
        std::vector<testing::TowerSpec> towers;
        std::vector<double> mp_az;
        std::string message;
    };
    const Case cases[] = {
        {"too few",
         {{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}},
         {0, 80},
         "FIT: 2 READINGS FOR 4 UNKNOWNS - TOO FEW TO TELL THE CONTROLS APART"},
        {"singular", kTwo, {75, 75}, kSolverSingular},
    };
    for (const auto& c : cases) {
        Harness h;
        ArrayState st = make_array(c.towers, c.mp_az);
        h.st = st;
        std::string msg_row, cmd_row;
        for (size_t m = 1; m <= c.mp_az.size(); ++m)
            h.be.type(reading_text(st, static_cast<int>(m), 2, 1.03, 2.0) + "\r");
        h.be.then([&] {
            msg_row = h.row(kMessageRow);
            cmd_row = h.row(25);
        });
        h.be.type("a").type("\x1b");
        EXPECT_TRUE(h.run_routine(solver_cmd)) << c.name;
        EXPECT_EQ(msg_row, row80(c.message)) << c.name;
        std::string keys = kSolverKeysBest;
        EXPECT_EQ(cmd_row.substr(0, 6), "BEST: ") << c.name;
        EXPECT_NE(cmd_row.find(keys), std::string::npos) << c.name;
        EXPECT_EQ(cmd_row.find("<A>"), std::string::npos) << c.name;
        EXPECT_EQ(h.be.bells(), 1) << c.name << ": A has nothing to apply";
        EXPECT_EQ(h.st.delta_fld[2], 1.0) << c.name;
    }
}

TEST(SolverDialogue, OneTowerOrNoCompletePointIsRefusedWithAMessage) {
    struct Case {
        std::string name;
        ArrayState st;
        std::string message;
    };
    ArrayState no_mp = make_array(kTwo, {10, 95});
    no_mp.mp_dat[1] = kMissMpAz;
    no_mp.e_fld[2] = 0.0;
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

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/keys.h"
#include "insight/sensitivity.h"
#include "insight/sensitivity_arrays.h"
#include "model/layout.h"
#include "support/harness.h"
#include "support/temp_files.h"

namespace darock {
namespace {

using testing::Harness;
using testing::make_array;
using testing::row80;

// The quadrature pair with tower 1 up 2 % and tower 2 back 2 degrees. Worked out in
// python3 (complex phasors, degrees per radian 57.295779520316), % change a step:
//               MP 1      MP 2      MP 3
//   TWR 1 FLD  +3.3613   +2.6426   +0.5612
//   TWR 1 PH   +3.3823   +3.6201   +0.3780
//   TWR 2 FLD  -2.3941   -1.6546   +0.4280
//   TWR 2 PH   -3.1315   -3.4834   -0.3855
// and the envelope by a 41 x 61 grid a tower, % of the neutral field:
//   low  48.7195 51.5842 92.5885,  high 155.0875 148.3972 107.3827.
ArrayState quadrature_pair() {
    ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0}, {0.8, 95.0, 40.0, 90.0}}, {10, 75, 160});
    st.delta_fld[1] = 1.02;
    st.delta_ph[2] = -2.0;
    return st;
}

const std::string kKeys = "<Esc> BACK TO THE ANALYSIS SCREEN  < >";

TEST(SensView, ShowsTableEnvelopeAndVerdicts) {
    Harness h;
    h.st = quadrature_pair();
    h.st.mp_fld[1] = 100.0;
    h.st.reading[1] = 100.0;  // 100.0 %
    h.st.have_reading[1] = true;
    h.st.mp_fld[3] = 20.0;
    h.st.reading[3] = 21.8;  // 109.0 %
    h.st.have_reading[3] = true;
    bool seen = false;
    h.be.then([&] {
        seen = true;
        EXPECT_EQ(h.row(1), row80(" ONE STEP (FLD +1 %, PH +1 DEG) FROM THE PRESENT ADJUSTMENTS: "
                                  "% CHANGE OF MP FLD"));
        EXPECT_EQ(h.row(2), row80("CONTROL      MP 1   MP 2   MP 3"));
        EXPECT_EQ(h.row(3), row80("TWR 1 FLD   +3.36  +2.64  +0.56"));
        EXPECT_EQ(h.row(4), row80("TWR 1 PH    +3.38  +3.62  +0.38"));
        EXPECT_EQ(h.row(5), row80("TWR 2 FLD   -2.39  -1.65  +0.43"));
        EXPECT_EQ(h.row(6), row80("TWR 2 PH    -3.13  -3.48  -0.39"));
        EXPECT_EQ(h.row(7).substr(0, 20), "ENVELOPE, % OF REF: ");
        EXPECT_NE(h.row(7).find("FLD +/-5 % AND PH +/-3 DEG"), std::string::npos) << h.row(7);
        EXPECT_EQ(h.row(8), row80("LOW %REF     48.7   51.6   92.6"));
        EXPECT_EQ(h.row(9), row80("HIGH %REF   155.1  148.4  107.4"));
        EXPECT_EQ(h.row(11), row80("MP 1 reading 100.0 % inside 48.7 to 155.1"));
        EXPECT_EQ(h.row(12), row80("MP 3 reading 109.0 % OUTSIDE 92.6 to 107.4"));
        for (int y = 13; y <= 24; ++y) EXPECT_EQ(h.row(y), std::string(80, ' ')) << y;
        EXPECT_EQ(h.row(25), row80(kKeys));
        EXPECT_TRUE(h.run_attr(1, 25, static_cast<int>(kKeys.size()), kReverse));
        EXPECT_EQ(h.con.wherex(), static_cast<int>(kKeys.size()) - 1);
        // The largest change at each point in reverse video, nothing else.
        const int largest_row[3] = {4, 4, 3};
        for (int k = 0; k < 3; ++k)
            for (int y = 3; y <= 6; ++y)
                EXPECT_TRUE(h.run_attr(12 + 7 * k, y, 6, y == largest_row[k] ? kReverse : kNormal))
                    << "point " << k + 1 << " row " << y;
    });
    h.be.type("\x1b");
    EXPECT_TRUE(h.run_routine(sensitivity_view));
    EXPECT_TRUE(seen);
    EXPECT_EQ(h.screen().scroll_count(), 0);
}

TEST(SensView, SaysWhatIsMissing) {
    Harness h;
    h.st = quadrature_pair();
    h.st.da_dat[2] = kMissPh;
    h.be.then([&] {
        EXPECT_EQ(h.row(3), row80("NOTHING TO SHOW: EVERY TOWER AND AT LEAST ONE MONITORING POINT "
                                  "MUST BE COMPLETE"));
        EXPECT_EQ(h.row(5), row80("DA TOWER 2 DATA VALUE MISSING: PHASE"));
        EXPECT_EQ(h.row(6), std::string(80, ' '));
        EXPECT_EQ(h.row(25), row80(kKeys));
    });
    h.be.type("\x1b");
    EXPECT_TRUE(h.run_routine(sensitivity_view));
}

TEST(SensView, FullArrayWithEveryReadingFitsTheScreen) {
    // Six towers, ten points, a reading at each, point 4 left out for a missing azimuth:
    // the verdicts go two a row and the note of the left-out point ends on row 24.
    Harness h;
    h.st = make_array({{1.0, 0.0, 0.0, 0.0},
                       {0.9, 80.0, 30.0, 95.0},
                       {0.8, 170.0, 30.0, 190.0},
                       {0.7, -100.0, 30.0, 285.0},
                       {0.6, 10.0, 120.0, 150.0},
                       {0.5, -170.0, 210.0, 150.0}},
                      {0, 36, 72, 108, 144, 180, 216, 252, 288, 324});
    h.st.mp_dat[4] = kMissMpAz;
    for (int m = 1; m <= 10; ++m) {
        h.st.reading[m] = 100.0;
        h.st.have_reading[m] = true;
    }
    h.be.then([&] {
        EXPECT_EQ(h.row(2), row80("CONTROL      MP 1   MP 2   MP 3   MP 5   MP 6   MP 7   MP 8"
                                  "   MP 9  MP 10"));
        EXPECT_EQ(h.row(14).substr(0, 11), "TWR 6 PH   ");
        EXPECT_EQ(h.row(16).substr(0, 10), "LOW %REF  ");
        EXPECT_EQ(h.row(17).substr(0, 10), "HIGH %REF ");
        EXPECT_EQ(h.row(18).substr(0, 11), "S READINGS ");
        // Nine verdicts: MP 1 and 2 on row 19, ..., MP 10 alone on row 23.
        const char* left[] = {"MP 1 ", "MP 3 ", "MP 6 ", "MP 8 ", "MP 10 "};
        const char* right[] = {"MP 2 ", "MP 5 ", "MP 7 ", "MP 9 ", "     "};
        for (int y = 19; y <= 23; ++y) {
            std::string l = left[y - 19], r = right[y - 19];
            EXPECT_EQ(h.row(y).substr(0, l.size()), l) << y;
            EXPECT_EQ(h.row(y).substr(40, r.size()), r) << y;
        }
        EXPECT_EQ(h.row(24), row80("NOT SHOWN, DATA VALUE MISSING: MP 4"));
    });
    h.be.type("q");
    EXPECT_TRUE(h.run_routine(sensitivity_view));
    EXPECT_EQ(h.screen().scroll_count(), 0);
}

// Two equal and opposite towers leave 1e-4 everywhere (no null: the pattern's maximum is
// 1e-4 too). Tower 1 up 1 %: |1.01 - 0.9999| = 0.0101, +10000 %; tower 2 up 1 %:
// |1 - 1.009899| = 0.009899, +9799 %; either phase up 1 degree: about sin 1 deg = 0.01745,
// +17350 %. The values too wide show "*over*" inside their cells, a blank between them.
TEST(SensView, OverStaysInsideItsCell) {
    Harness h;
    h.st = make_array({{1.0, 0.0, 0.0, 0.0}, {0.9999, 180.0, 0.0, 0.0}}, {0, 90, 180});
    h.be.then([&] {
        EXPECT_EQ(h.row(3), row80("TWR 1 FLD  *over* *over* *over*"));
        EXPECT_EQ(h.row(4), row80("TWR 1 PH   *over* *over* *over*"));
        EXPECT_EQ(h.row(5), row80("TWR 2 FLD   +9799  +9799  +9799"));
        // The envelope's high is far above 999.9 % of the 1e-4 reference: *over* too.
        EXPECT_EQ(h.row(9), row80("HIGH %REF  *over* *over* *over*"));
        for (int y : {3, 4, 5, 6, 8, 9})
            for (int k = 0; k < 3; ++k) EXPECT_EQ(h.text(11 + 7 * k, y, 1), " ") << y << " " << k;
    });
    h.be.type("\x1b");
    EXPECT_TRUE(h.run_routine(sensitivity_view));
}

// The analysis screen with values in its cells, some highlighted, one blinking, and the
// view opened with T and left with each of its keys: every cell comes back.
TEST(SensView, LeavesEveryCellOfTheAnalysisScreen) {
    struct Case {
        const char* name;
        std::string leave;
    };
    const Case cases[] = {{"Esc", "\x1b"}, {"Enter", "\r"}, {"Q", "Q"}, {"q", "q"}};
    for (const Case& c : cases) {
        Harness h;
        screen_type before{};
        bool in_view = false;
        bool back = false;
        h.be.then([&] {
            h.st = quadrature_pair();
            h.st.today = {2026, 30, 12};
            Console& con = h.con;
            for (int t = 1; t <= 2; ++t) {
                con.gotoxy(tower_x(t), kFldRow);
                con.printf("  %6.3f", h.st.fld[t]);
                con.do_revers(tower_x(t) + 1, kFldRow, kTowerCellWidth);
            }
            con.do_blink(tower_x(2) + 1, kFldRow, kTowerCellWidth);
            for (int m = 1; m <= 3; ++m) {
                con.gotoxy(mp_x(m), kMpFldRow);
                con.printf("%6.1f", h.st.mp_fld[m]);
                con.do_revers(mp_x(m), kMpFldRow, kMpCellWidth);
            }
            before = h.screen().cells();
        });
        h.be.type("T").then([&] { in_view = h.row(3).substr(0, 10) == "TWR 1 FLD "; });
        // Keys that do not leave: a letter and an arrow (whose second code is an 'H').
        h.be.type("x").ext(kUp).type(c.leave).then([&] {
            back = true;
            EXPECT_EQ(h.screen().cells(), before) << c.name;
        });
        h.be.reset_bells();
        h.run();
        EXPECT_TRUE(in_view) << c.name;
        EXPECT_TRUE(back) << c.name;
        EXPECT_EQ(h.be.bells(), 3) << c.name;  // start-up, the letter, the arrow
    }
}

// Files menu 1 before and after the view: the two dumps of the analysis screen are the
// same bytes.
TEST(SensView, ScreenDumpIsTheSameAfterTheView) {
    testing::TempDir dir;
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);  // the dump's name has room for 24 characters
    Harness h;
    h.be.then([&] {
        h.st = quadrature_pair();
        for (int m = 1; m <= 3; ++m) {
            h.con.gotoxy(mp_x(m), kMpFldRow);
            h.con.printf("%6.1f", h.st.mp_fld[m]);
            h.con.do_revers(mp_x(m), kMpFldRow, kMpCellWidth);
        }
    });
    h.be.type("F").type("1").type("before.txt").type("\r").type("\x1b");
    bool in_view = false;
    h.be.type("T").then([&] { in_view = h.row(3).substr(0, 10) == "TWR 1 FLD "; });
    h.be.type("\x1b").type("F").type("1").type("after.txt").type("\r").type("\x1b");
    h.be.then([] {});
    h.run();
    std::filesystem::current_path(saved);
    EXPECT_TRUE(in_view);
    const std::string before = testing::slurp(dir / "before.txt");
    EXPECT_EQ(before.size(), 24u * 82u);
    EXPECT_NE(before.find("| MP FLD | 100.0| 100.0| 100.0|"), std::string::npos);
    EXPECT_EQ(testing::slurp(dir / "after.txt"), before);
}

}  // namespace
}  // namespace darock

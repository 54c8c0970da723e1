// The commands of the main loop that run the calculation: M takes the reference, I rocks
// the array, R resets against the old reference, D recalculates nothing.
#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "model/layout.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;

// Two towers, the half-wave pair (fields 1 and 0.5, tower 2 spaced 180 degrees along
// azimuth 0, both phases 0), and two points: on the line (az 0, field 10) and broadside
// (az 90, field 20). Magnitudes: on the line 1 - 0.5 = 0.5, broadside 1 + 0.5 = 1.5.
void type_half_wave_array(Harness& h) {
    h.be.type("d").type("1\r");
    h.be.type("f").type("1\r").type("p").type("0\r").type("a").type("0\r").type("s").type("0\r");
    h.be.type("t").type("2\r");
    h.be.type("f").type("0.5\r").type("p").type("0\r").type("a").type("0\r").type("s").type(
        "180\r");
    h.be.type("\r");
    h.be.type("m").type("1\r").type("a").type("0\r").type("f").type("10\r");
    h.be.type("m").type("2\r").type("a").type("90\r").type("f").type("20\r").type("\r");
}

struct Rows {
    std::string fld1, vec1, fld2, vec2;
};
Rows mp_rows(const Harness& h) {
    return {h.text(mp_x(1), kMpFldRow, 6), h.text(mp_x(1), kVectorRow, 6),
            h.text(mp_x(2), kMpFldRow, 6), h.text(mp_x(2), kVectorRow, 6)};
}
void expect_rows(const Rows& r, const char* f1, const char* v1, const char* f2, const char* v2,
                 const char* when) {
    EXPECT_EQ(r.fld1, f1) << when;
    EXPECT_EQ(r.vec1, v1) << when;
    EXPECT_EQ(r.fld2, f2) << when;
    EXPECT_EQ(r.vec2, v2) << when;
}

TEST(ReferenceCycle, TypedArrayIncrementResetAndTowerEdit) {
    Harness h;
    type_half_wave_array(h);
    Rows after_m, after_i, after_r, after_d, after_r2;
    h.be.then([&] { after_m = mp_rows(h); });
    // Increment: Right to tower 2, three field steps up. Tower 2 at 0.515:
    // line 0.485 / 0.5 = 0.97, broadside 1.515 / 1.5 = 1.01.
    h.be.type("i").ext(kRight).type("f").ext(kUp).ext(kUp).ext(kUp).type("q");
    h.be.then([&] { after_i = mp_rows(h); });
    h.be.type("r").then([&] { after_r = mp_rows(h); });
    // D: tower 2's field ratio to 1.0. Nothing is recalculated.
    h.be.type("d").type("2\r").type("f").type("1\r").type("\r");
    h.be.then([&] { after_d = mp_rows(h); });
    // R: against the reference taken before the edit. On the line 1 - 1 leaves only the
    // rad residue (about 4e-10); broadside 2 / 1.5 = 1.3333, x 20 = 26.67.
    h.be.type("R").then([&] { after_r2 = mp_rows(h); });
    h.run();

    expect_rows(after_m, "  10.0", "1.0000", "  20.0", "1.0000", "after M");
    EXPECT_NEAR(h.st.e_fld[1], 0.5, 1e-9);
    EXPECT_NEAR(h.st.e_fld[2], 1.5, 1e-9);
    expect_rows(after_i, "   9.7", "0.9700", "  20.2", "1.0100", "after I");
    expect_rows(after_r, "  10.0", "1.0000", "  20.0", "1.0000", "after R");
    expect_rows(after_d, "  10.0", "1.0000", "  20.0", "1.0000", "after D");
    expect_rows(after_r2, "   0.0", "0.0000", "  26.7", "1.3333", "after D and R");
    EXPECT_EQ(h.st.tower, 2);  // D's tower is not increment mode's selection
    EXPECT_NEAR(h.st.e_fld[1], 0.5, 1e-9);
}

TEST(ReferenceCycle, ResetRedrawsTheTowerCellsFromTheBaseValues) {
    Harness h;
    type_half_wave_array(h);
    h.be.type("i").type("p").ext(kDown).ext(kDown).type("F").ext(kUp).type("\r");
    std::string ph_during, fld_during;
    h.be.then([&] {
        ph_during = h.text(tower_x(1), kPhRow, 8);
        fld_during = h.text(tower_x(1), kFldRow, 8);
    });
    h.be.type("r").then([] {});
    h.run();
    EXPECT_EQ(ph_during, "    -2.0");
    EXPECT_EQ(fld_during, "   1.010");
    for (int t = 1; t <= 2; ++t) {
        EXPECT_EQ(h.text(tower_x(t), kFldRow, 8), t == 1 ? "   1.000" : "   0.500") << t;
        EXPECT_EQ(h.text(tower_x(t), kPhRow, 8), "     0.0") << t;
        EXPECT_TRUE(h.run_attr(tower_x(t) + 1, kFldRow, 8, kReverse)) << t;
        EXPECT_TRUE(h.run_attr(tower_x(t) + 1, kPhRow, 8, kReverse)) << t;
        EXPECT_EQ(h.st.delta_fld[t], 1.0);
        EXPECT_EQ(h.st.delta_ph[t], 0.0);
    }
    expect_rows(mp_rows(h), "  10.0", "1.0000", "  20.0", "1.0000", "after R");
}

TEST(ReferenceCycle, ReferenceTakenBeforeTheTowersShowsNoRatio) {
    // Points first (no towers: reference 0.0), then the tower, then R: a positive vector
    // over a zero reference has no ratio; the base fields show, the Vector cells stay
    // blank, and the second point (with a proper reference after M) still computes.
    Harness h;
    h.be.type("m").type("1\r").type("a").type("0\r").type("f").type("10\r").type("\r");
    h.be.type("d").type("1\r").type("f").type("2\r").type("p").type("0\r").type("a").type("0\r");
    h.be.type("s").type("0\r").type("\r");
    h.be.type("r").then([&] {
        EXPECT_EQ(h.text(mp_x(1), kMpFldRow, 6), "  10.0");
        EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), "      ");
        EXPECT_EQ(h.st.e_fld[1], 0.0);
    });
    h.be.type("m").type("2\r").type("a").type("90\r").type("f").type("20\r").type("\r");
    h.be.then([&] {
        // M retook both references: 2.0 each, ratios 1.
        EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), "1.0000");
        EXPECT_EQ(h.text(mp_x(2), kVectorRow, 6), "1.0000");
        EXPECT_EQ(h.text(mp_x(2), kMpFldRow, 6), "  20.0");
    });
    h.run();
    EXPECT_TRUE(h.be.script_done());
    EXPECT_TRUE(h.be.pauses().empty());
}

}  // namespace
}  // namespace darock

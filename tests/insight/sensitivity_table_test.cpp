#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "insight/sensitivity.h"
#include "insight/sensitivity_arrays.h"

namespace darock {
namespace {

using testing::hand_field;
using testing::make_array;

// Every cell against the formula worked out in the test: the field after the one step over
// the field before, both from the adjustments in force. The bound is far tighter than the
// 0.01 % the table is read to, so a slope printed in place of the real step (off by about
// half the square of the step, 0.005 % for a 1 % step) fails as well.
void expect_table_matches_formula(const ArrayState& st, const char* name) {
    SensTable tab = sens_table(st);
    ASSERT_TRUE(tab.data.ok) << name;
    ASSERT_EQ(tab.rows.size(), static_cast<size_t>(2 * st.towers)) << name;
    for (size_t k = 0; k < tab.data.mps.size(); ++k) {
        const int m = tab.data.mps[k];
        const double before = hand_field(st, m);
        int best_row = -1;
        double best = -1.0;
        for (int t = 1; t <= st.towers; ++t) {
            for (int q = 0; q < 2; ++q) {
                ArrayState moved = st;
                if (q == 0)
                    moved.delta_fld[t] += 0.01;
                else
                    moved.delta_ph[t] += 1.0;
                const double want = 100.0 * (hand_field(moved, m) / before - 1.0);
                const SensRow& row = tab.rows[static_cast<size_t>(2 * (t - 1) + q)];
                EXPECT_EQ(row.tower, t);
                EXPECT_EQ(row.phase, q == 1);
                EXPECT_EQ(row.label, q == 0 ? "TWR " + std::to_string(t) + " FLD +1%"
                                            : "TWR " + std::to_string(t) + " PH +1 DEG");
                EXPECT_NEAR(row.pct[k], want, 1e-7)
                    << name << " MP " << m << " tower " << t << (q ? " phase" : " field");
                if (std::abs(want) > best) {
                    best = std::abs(want);
                    best_row = 2 * (t - 1) + q;
                }
            }
        }
        EXPECT_EQ(tab.largest[k], best_row) << name << " MP " << m;
    }
}

TEST(SensTable, TwoTowersFromPresentAdjustments) {
    ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0}, {0.8, 95.0, 40.0, 90.0}}, {10, 75, 160, 300});
    expect_table_matches_formula(st, "two towers, neutral");
    // Away from neutral the steps start from the adjusted array, not the base one.
    st.delta_fld[1] = 1.02;
    st.delta_ph[2] = -2.0;
    expect_table_matches_formula(st, "two towers, adjusted");
}

TEST(SensTable, FourTowersFromPresentAdjustments) {
    ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0},
                                {0.9, 100.0, 90.0, 90.0},
                                {0.7, -60.0, 180.0, 180.0},
                                {0.5, 170.0, 270.0, 120.0}},
                               {0, 45, 137.5, 200, 333});
    expect_table_matches_formula(st, "four towers, neutral");
    st.delta_fld[3] = 0.97;
    st.delta_ph[1] = 4.0;
    st.delta_ph[4] = -1.0;
    expect_table_matches_formula(st, "four towers, adjusted");
}

// Worked by hand: a lone phasor's length does not depend on its phase, and from neutral
// a field step multiplies it by 1.01.
TEST(SensTable, SingleTowerPhaseRowsZeroFieldRowOnePercent) {
    for (double ph : {0.0, 90.0, -179.0, 180.0}) {
        ArrayState st = make_array({{0.6, ph, 33.0, 250.0}}, {0, 90, 181, 359.9});
        SensTable tab = sens_table(st);
        ASSERT_TRUE(tab.data.ok);
        ASSERT_EQ(tab.rows.size(), 2u);
        for (size_t k = 0; k < tab.data.mps.size(); ++k) {
            EXPECT_NEAR(tab.rows[0].pct[k], 1.0, 1e-9) << "phase " << ph;
            EXPECT_NEAR(tab.rows[1].pct[k], 0.0, 1e-9) << "phase " << ph;
            EXPECT_EQ(pct_cell(tab.rows[0].pct[k]), " +1.00");
            EXPECT_EQ(pct_cell(tab.rows[1].pct[k]), "  0.00");
            EXPECT_EQ(tab.largest[k], 0);
        }
    }
}

TEST(SensTable, PointWithNoFieldHasNoPercentages) {
    // A field ratio of 0.0 read from a file leaves nothing at any point: no step has a
    // percentage there and no control is marked.
    ArrayState st = make_array({{0.0, 0.0, 0.0, 0.0}}, {45});
    SensTable tab = sens_table(st);
    ASSERT_TRUE(tab.data.ok);
    EXPECT_EQ(tab.now[0], 0.0);
    EXPECT_TRUE(std::isnan(tab.rows[0].pct[0]));
    EXPECT_TRUE(std::isnan(tab.rows[1].pct[0]));
    EXPECT_EQ(tab.largest[0], -1);
    EXPECT_EQ(pct_cell(tab.rows[0].pct[0]), "  ----");
}

TEST(SensTable, SaysWhatIsMissing) {
    struct Case {
        const char* name;
        int towers, mps;
        uint8_t da2, mp2;  // flags of tower 2 and point 2 (the others complete)
        bool ok;
        std::vector<int> shown, left_out;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"no towers", 0, 2, 0, 0, false, {1, 2}, {}, {"NO DA TOWERS ENTERED"}},
        {"no points", 2, 0, 0, 0, false, {}, {}, {"NO MONITORING POINTS ENTERED"}},
        {"tower 2 lacks field and azimuth",
         2,
         2,
         5,
         0,
         false,
         {1, 2},
         {},
         {"DA TOWER 2 DATA VALUE MISSING: FIELD RATIO, AZIMUTH"}},
        {"tower 2 never entered",
         2,
         1,
         15,
         0,
         false,
         {1},
         {},
         {"DA TOWER 2 DATA VALUE MISSING: FIELD RATIO, PHASE, AZIMUTH, SPACING"}},
        {"a file's odd flag bit", 2, 1, 64, 0, false, {1}, {}, {"DA TOWER 2 DATA VALUE MISSING"}},
        {"point 2 lacks its field",
         2,
         3,
         0,
         2,
         true,
         {1, 3},
         {2},
         {"MONITORING POINT 2 DATA VALUE MISSING: FIELD"}},
        {"a point above the count", 2, 1, 0, 3, true, {1}, {}, {}},
    };
    for (const Case& c : cases) {
        ArrayState st = make_array({{1, 0, 0, 0}, {1, 90, 0, 90}, {1, 0, 0, 0}}, {0, 90, 180});
        st.towers = static_cast<int16_t>(c.towers);
        st.mps = static_cast<int16_t>(c.mps);
        st.da_dat[2] = c.da2;
        st.mp_dat[2] = c.mp2;
        DataCheck d = check_data(st);
        EXPECT_EQ(d.ok, c.ok) << c.name;
        EXPECT_EQ(d.mps, c.shown) << c.name;
        EXPECT_EQ(d.left_out, c.left_out) << c.name;
        EXPECT_EQ(d.missing, c.missing) << c.name;
        SensTable tab = sens_table(st);
        EXPECT_EQ(tab.rows.empty(), !c.ok) << c.name;
    }
    // No complete point at all: nothing can be shown.
    ArrayState st = make_array({{1, 0, 0, 0}}, {0, 90});
    st.mp_dat[1] = 1;
    st.mp_dat[2] = 3;
    DataCheck d = check_data(st);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.missing,
              (std::vector<std::string>{"MONITORING POINT 1 DATA VALUE MISSING: AZIMUTH",
                                        "MONITORING POINT 2 DATA VALUE MISSING: AZIMUTH, FIELD"}));
}

TEST(SensTable, CellTextKeepsSixColumnsAndABlankFirst) {
    struct Case {
        double pct;
        const char* text;
    };
    const Case cases[] = {
        {1.0, " +1.00"},    {-0.57, " -0.57"}, {0.004, "  0.00"},        {-1e-14, "  0.00"},
        {-0.005, " -0.01"}, {9.99, " +9.99"},  {9.996, " +10.0"},        {-12.345, " -12.3"},
        {99.94, " +99.9"},  {99.96, "  +100"}, {-1234.4, " -1234"},      {9999.4, " +9999"},
        {9999.6, "*over*"}, {-1e6, "*over*"},  {std::nan(""), "  ----"},
    };
    for (const Case& c : cases) EXPECT_EQ(pct_cell(c.pct), c.text) << c.pct;
}

}  // namespace
}  // namespace darock

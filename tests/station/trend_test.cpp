#include "station/trend.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "station/trend_view.h"
#include "station/verdict.h"

namespace darock {
namespace {

TEST(Trend, LeastSquaresLineOfThreePoints) {
    // (0, 1), (1, 3), (2, 2): mean t 1, mean y 2; sum dt^2 = 2, sum dt dy = (-1)(-1) + 0 +
    // (1)(0) = 1; slope 1/2, intercept 2 - 1/2 = 1.5.
    LineFit f = fit_line({0, 1, 2}, {1, 3, 2});
    ASSERT_TRUE(f.ok);
    EXPECT_DOUBLE_EQ(f.b, 0.5);
    EXPECT_DOUBLE_EQ(f.a, 1.5);
    // Far from day 0 the centred sums keep the digits: the same points at day 20000.
    LineFit g = fit_line({20000, 20001, 20002}, {1, 3, 2});
    EXPECT_NEAR(g.b, 0.5, 1e-12);
    EXPECT_FALSE(fit_line({5}, {1}).ok);
    EXPECT_FALSE(fit_line({5, 5}, {1, 2}).ok);
}

Pattern licence() {
    Pattern p;
    p.name = "DAY";
    p.towers = {{1, 1, 0, 0, 0, 0, 1.0, 0.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}},
                {2, 1, 90, 90, 90, 0, 1.0, 0.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}}};
    p.mps = {{1, 0, 9, 0, "", 10.0}, {2, 90, 5, 0, "", 10.0}, {3, 180, 5, 0, "", {}}};
    return p;
}

TEST(Trend, DriftAndTheDayTheLineLeavesTolerance) {
    // Eleven daily sets from 2026-01-01 (day 20454): MP 1 at 9.00 + 0.05 d mV/m against a
    // 10 mV/m limit, i.e. 90 + 0.5 d % of limit: 15 % per 30 days, 100 % at d = 20,
    // 2026-01-21. Tower 2 phase at -0.1 d against 0: -3 deg per 30 days, -3 at d = 30,
    // 2026-01-31; its ratio steady: no drift. MP 2 steady at 50 %: never.
    std::vector<ReadingSet> sets;
    for (int d = 0; d <= 10; ++d) {
        ReadingSet r;
        r.pattern = "DAY";
        r.time = "2026-01-" + std::string(d + 1 < 10 ? "0" : "") + std::to_string(d + 1) + "T08:00";
        r.mps = {{1, 9.0 + 0.05 * d}, {2, 5.0}, {3, 1.0}};
        r.towers = {{2, 1.0, -0.1 * d}};
        sets.push_back(r);
    }
    Trend tr = compute_trend(licence(), sets);
    ASSERT_EQ(tr.mps.size(), 2u);  // MP 3 has no limit
    EXPECT_NEAR(*tr.mps[0].pct.drift_per_30d, 15.0, 1e-9);
    EXPECT_EQ(day_date(*tr.mps[0].pct.leaves_day), "2026-01-21");
    EXPECT_NEAR(*tr.mps[1].pct.drift_per_30d, 0.0, 1e-12);
    EXPECT_FALSE(tr.mps[1].pct.leaves_day);
    ASSERT_EQ(tr.towers.size(), 2u);
    EXPECT_TRUE(tr.towers[0].ratio.t.empty());  // tower 1 was not read
    EXPECT_FALSE(tr.towers[0].leaves_day);
    EXPECT_NEAR(*tr.towers[1].phase.drift_per_30d, -3.0, 1e-9);
    EXPECT_NEAR(*tr.towers[1].ratio.drift_per_30d, 0.0, 1e-12);
    EXPECT_EQ(day_date(*tr.towers[1].leaves_day), "2026-01-31");

    auto j = nlohmann::json::parse(trend_json(tr));
    EXPECT_EQ(j["mps"][0]["leaves_tolerance"], "2026-01-21");
    EXPECT_TRUE(j["mps"][1]["leaves_tolerance"].is_null());
    EXPECT_NEAR(j["mps"][0]["drift_pct_of_limit_per_30d"].get<double>(), 15.0, 1e-9);
    EXPECT_EQ(j["towers"][1]["leaves_tolerance"], "2026-01-31");
    EXPECT_NEAR(j["towers"][1]["phase_drift_deg_per_30d"].get<double>(), -3.0, 1e-9);
    EXPECT_TRUE(j["towers"][0]["ratio_drift_pct_per_30d"].is_null());
}

TEST(Trend, OnlyWithinAYearAndFromTheStartWhenAlreadyOut) {
    struct Case {
        double y0, slope;  // per day, from day 1000 to day 1010
        double hi;
        const char* leaves;  // date or ""
    } cases[] = {
        // 90 + 0.01 d reaches 100 at d = 1000, 990 days after the last point: beyond a year.
        {90, 0.01, 100, ""},
        // 90 + 0.03 d: d = 333.3, 323 days after the last: within. Day 1333.33 is
        // 1973-08-26 (1972 is a leap year: 365 + 366 = 731 -> 1972-01-01 is day 730, day 1333
        // is 603 days later: 1973-01-01 is day 1096, +237 = 1973-08-26).
        {90, 0.03, 100, "1973-08-26"},
        // Already above at the first point: the first point's day, 1972-09-27 (day 1000).
        {101, -0.01, 100, "1972-09-27"},
        // Falling and inside: never leaves by the top; the band has no bottom here.
        {95, -0.5, 100, ""},
    };
    for (const auto& c : cases) {
        TrendSeries s;
        s.lo = -1e300;
        s.hi = c.hi;
        for (int d = 0; d <= 10; ++d) {
            s.t.push_back(1000 + d);
            s.y.push_back(c.y0 + c.slope * d);
        }
        finish_series(s);
        EXPECT_EQ(s.leaves_day ? day_date(*s.leaves_day) : "", c.leaves) << c.y0 << " " << c.slope;
    }
}

TEST(Trend, ChartMarksReadingsLineAndTolerance) {
    TrendSeries s;
    s.lo = -3;
    s.hi = 3;
    for (int d = 0; d < 5; ++d) {
        s.t.push_back(100 + d);
        s.y.push_back(0.5 * d);
    }
    finish_series(s);
    double lo = 0, hi = 0;
    auto cells = chart_cells(s, lo, hi);
    ASSERT_EQ(cells.size(), static_cast<size_t>(kChartRows));
    // The band -3..3 padded by 5 %: the top row is above +3 and the bottom below -3.
    EXPECT_NEAR(hi, 3.3, 1e-12);
    EXPECT_NEAR(lo, -3.3, 1e-12);
    // +3 is at row (3.3 - 3) / 6.6 * 18 = 0.82 -> 1; -3 at row 17.
    EXPECT_EQ(cells[1], std::string(kChartCols, '-'));
    EXPECT_EQ(cells[17], std::string(kChartCols, '-'));
    // The first reading (day 100, 0) at the left, row 9; the last (2.0) at the right,
    // row (3.3 - 2) / 6.6 * 18 = 3.55 -> 4.
    EXPECT_EQ(cells[9][0], '*');
    EXPECT_EQ(cells[4][kChartCols - 1], '*');
}

TEST(Trend, SvgIsWellFormedAndHoldsEveryPanel) {
    Pattern p = licence();
    std::vector<ReadingSet> sets;
    for (int d = 0; d < 3; ++d) {
        ReadingSet r;
        r.pattern = "DAY";
        r.time = "2026-01-0" + std::to_string(d + 1) + "T08:00";
        r.mps = {{1, 9.0}, {2, 5.0 + d}};
        r.towers = {{1, 1.0, 0.5 * d}};
        sets.push_back(r);
    }
    std::string svg = trend_svg(compute_trend(p, sets), "K<&>");
    EXPECT_NE(svg.find("K&lt;&amp;&gt;"), std::string::npos);
    // 2 MPs, 2 towers of 2 quantities each: 6 panels, each with a fitted line.
    size_t panels = 0, fits = 0;
    for (size_t at = 0; (at = svg.find("<g>", at)) != std::string::npos; ++at) ++panels;
    for (size_t at = 0; (at = svg.find("class=\"fit\"", at)) != std::string::npos; ++at) ++fits;
    EXPECT_EQ(panels, 6u);
    EXPECT_EQ(fits, 4u);  // tower 2 was never read: no line
}

}  // namespace
}  // namespace darock

#include "station/trend.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "console/console.h"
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
    // 10 mV/m limit, i.e. 90 + 0.5 d % of limit: 15 % per 30 days, 95 % now (d = 10), 100 %
    // at d = 20, 2026-01-21. Tower 2 phase at -0.1 d against 0: -3 deg per 30 days, -3 at
    // d = 30, 2026-01-31; its ratio steady. MP 2 steady at 50 %.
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
    ASSERT_TRUE(tr.now);
    EXPECT_EQ(day_time(*tr.now), "2026-01-11T08:00");
    ASSERT_EQ(tr.mps.size(), 2u);  // MP 3 has no limit
    EXPECT_NEAR(*tr.mps[0].pct.drift_per_30d, 15.0, 1e-9);
    EXPECT_EQ(state_words(tr.mps[0].pct.state, tr.mps[0].pct.state_day),
              "IN, LEAVES ON 2026-01-21");
    EXPECT_NEAR(*tr.mps[1].pct.drift_per_30d, 0.0, 1e-12);
    EXPECT_EQ(tr.mps[1].pct.state, TrendState::kInSteady);
    ASSERT_EQ(tr.towers.size(), 2u);
    EXPECT_TRUE(tr.towers[0].ratio.t.empty());  // tower 1 was not read
    EXPECT_EQ(tr.towers[0].phase.state, TrendState::kTooFew);
    EXPECT_NEAR(*tr.towers[1].phase.drift_per_30d, -3.0, 1e-9);
    EXPECT_EQ(state_words(tr.towers[1].phase.state, tr.towers[1].phase.state_day),
              "IN, LEAVES ON 2026-01-31");
    EXPECT_EQ(tr.towers[1].ratio.state, TrendState::kInSteady);

    auto j = nlohmann::json::parse(trend_json(tr));
    EXPECT_EQ(j["now"], "2026-01-11T08:00");
    EXPECT_EQ(j["mps"][0]["state"], "in_leaves");
    EXPECT_EQ(j["mps"][0]["date"], "2026-01-21");
    EXPECT_TRUE(j["mps"][0]["window_start"].is_null());
    EXPECT_EQ(j["mps"][1]["state"], "in_steady");
    EXPECT_TRUE(j["mps"][1]["date"].is_null());
    EXPECT_NEAR(j["mps"][0]["drift_pct_of_limit_per_30d"].get<double>(), 15.0, 1e-9);
    EXPECT_EQ(j["towers"][1]["phase_state"], "in_leaves");
    EXPECT_EQ(j["towers"][1]["phase_date"], "2026-01-31");
    EXPECT_EQ(j["towers"][1]["ratio_state"], "in_steady");
    EXPECT_EQ(j["towers"][0]["ratio_state"], "too_few");
    EXPECT_NEAR(j["towers"][1]["phase_drift_deg_per_30d"].get<double>(), -3.0, 1e-9);
    EXPECT_TRUE(j["towers"][0]["ratio_drift_pct_per_30d"].is_null());
    // MPs say "limit", towers "tolerance".
    std::string text = trend_text(tr);
    EXPECT_NE(text.find("limit\n1    the first set       11"), std::string::npos) << text;
    EXPECT_NE(text.find("phase tolerance: IN, LEAVES ON 2026-01-31"), std::string::npos) << text;
}

TEST(Trend, TheFiveStatesWorkedByHand) {
    // Day 1000 is 1972-09-27; the sets are on days 1000 + d, "now" is the last of them.
    struct Case {
        const char* what;
        std::vector<double> y;  // on days 1000, 1001, ...
        double lo, hi;
        const char* words;
    };
    const std::vector<double> none;
    auto line = [](double y0, double slope, int n) {
        std::vector<double> v;
        for (int d = 0; d < n; ++d) v.push_back(y0 + slope * d);
        return v;
    };
    std::vector<double> one_out(11, 50.0), two_out(11, 50.0);
    one_out[10] = 101;
    two_out[9] = two_out[10] = 101;
    const Case cases[] = {
        // 90 + 0.01 d reaches 100 at d = 1000, 990 days after now: beyond a year.
        {"leaves beyond a year", line(90, 0.01, 11), -1e300, 100, "IN, STEADY"},
        // 90 + 0.03 d: 100 at d = 333.3, day 1333.3: 1973-01-01 is day 1096 (1972 is a leap
        // year), +237 = 1973-08-26; 323 days after now.
        {"leaves within a year", line(90, 0.03, 11), -1e300, 100, "IN, LEAVES ON 1973-08-26"},
        // From 110 % to 90 % of the limit, in and improving: never leaves by the top.
        {"starts out, comes in", line(110, -2, 11), -1e300, 100, "IN, STEADY"},
        // 101 - 0.01 d: 100.9 now, back at 100 on d = 100, day 1100, 1973-01-05.
        {"out and coming back", line(101, -0.01, 11), -1e300, 100, "OUT, RETURNS ON 1973-01-05"},
        // 101 + 0.1 d: out and going further; it crossed before the first set: since then.
        {"out and going away", line(101, 0.1, 11), -1e300, 100, "OUT SINCE 1972-09-27"},
        // 106 % all along: out since the first set, not "not within a year".
        {"steady over the limit", line(106, 0, 11), -1e300, 100, "OUT SINCE 1972-09-27"},
        // 95 + 1 d crosses 100 at d = 5: day 1005, 1972-10-02.
        {"went out within the window", line(95, 1, 11), -1e300, 100, "OUT SINCE 1972-10-02"},
        // The line is in (mean 54.6, slope 51 * 5 / 110 = 2.32: 66.2 now) but the last set is
        // out: out since that set, day 1010.
        {"the last set out", one_out, -1e300, 100, "OUT SINCE 1972-10-07"},
        // The line 59.3 + 4.17 * 5 = 80.1 now; the last two sets out: since the first of them.
        {"the last two sets out", two_out, -1e300, 100, "OUT SINCE 1972-10-06"},
        // A tower's band both ways: -5 + 0.1 d is -4 now and back in at -3 on d = 20.
        {"below and coming back", line(-5, 0.1, 11), -3, 3, "OUT, RETURNS ON 1972-10-17"},
        {"one set", line(50, 0, 1), -1e300, 100, "TOO FEW READINGS"},
        {"two sets", line(50, 1, 2), -1e300, 100, "TOO FEW READINGS"},
        {"three sets", line(50, 1, 3), -1e300, 100, "IN, LEAVES ON 1972-11-16"},
    };
    for (const Case& c : cases) {
        TrendSeries s;
        s.lo = c.lo;
        s.hi = c.hi;
        for (size_t d = 0; d < c.y.size(); ++d) {
            s.t.push_back(1000.0 + static_cast<double>(d));
            s.y.push_back(c.y[d]);
        }
        finish_series(s, s.t.back());
        EXPECT_EQ(state_words(s.state, s.state_day), c.words) << c.what;
        // A date given for a future state is never before now.
        if (s.state == TrendState::kInLeaves || s.state == TrendState::kOutReturns) {
            EXPECT_GE(*s.state_day, s.t.back()) << c.what;
        }
    }
}

// Tower 2's phase drifts 0.5 deg a day for five days; an adjustment on 12-06 brings it back,
// and it drifts 0.2 deg a day from 12-07. A voided and a superseded set later on, far out,
// change nothing.
TEST(Trend, TheWindowStartsAtTheLastAdjustment) {
    std::vector<ReadingSet> sets;
    auto add = [&](const std::string& time, double phase2) {
        ReadingSet r;
        r.id = static_cast<int64_t>(sets.size()) + 1;
        r.pattern = "DAY";
        r.time = time;
        r.mps = {{1, 9.0}};
        r.towers = {{1, 1.0, 0.0}, {2, 1.0, phase2}};
        sets.push_back(r);
        return &sets.back();
    };
    for (int d = 0; d < 5; ++d) add(strprintf("2026-12-0%dT08:00", d + 1), 0.5 * d);
    for (int k = 0; k < 4; ++k) add(strprintf("2026-12-%02dT08:00", 7 + k), 0.2 * k);
    add("2026-12-11T08:00", 10.0)->void_time = "2026-12-12T08:00";
    add("2026-12-12T08:00", 10.0)->superseded_by = 99;
    LogEvent adj;
    adj.time = "2026-12-06T09:00";
    adj.pattern = "DAY";
    adj.kind = EventKind::Adjustment;
    adj.tower = 2;
    adj.quantity = "phase";
    adj.from = 2.0;
    adj.to = 0.0;

    Trend tr = compute_trend(licence(), sets, {adj});
    EXPECT_EQ(day_time(*tr.now), "2026-12-10T08:00");  // the last standing set
    ASSERT_EQ(tr.towers.size(), 2u);
    const TowerTrend& t2 = tr.towers[1];
    ASSERT_TRUE(t2.window_start);
    EXPECT_EQ(day_time(*t2.window_start), "2026-12-06T09:00");
    EXPECT_EQ(t2.phase.t.size(), 4u);
    EXPECT_NEAR(*t2.phase.drift_per_30d, 6.0, 1e-9);
    // 0.2 (t - 12-07T08:00) reaches 3 after 15 days: 2026-12-22.
    EXPECT_EQ(state_words(t2.phase.state, t2.phase.state_day), "IN, LEAVES ON 2026-12-22");
    // Tower 1, the reference, was not adjusted: its line keeps the whole history; every MP
    // starts at the adjustment.
    EXPECT_FALSE(tr.towers[0].window_start);
    EXPECT_EQ(tr.towers[0].phase.t.size(), 9u);
    ASSERT_TRUE(tr.mps[0].window_start);
    EXPECT_EQ(tr.mps[0].pct.t.size(), 4u);
    auto j = nlohmann::json::parse(trend_json(tr));
    EXPECT_EQ(j["towers"][1]["window_start"], "2026-12-06T09:00");
    EXPECT_EQ(j["towers"][1]["phase_state"], "in_leaves");
    EXPECT_EQ(j["towers"][1]["phase_date"], "2026-12-22");
    EXPECT_TRUE(j["towers"][0]["window_start"].is_null());

    // The whole history: nine sets, a line of slope (by hand, centred sums over days
    // 0..4 and 6..9 with 0, .5, 1, 1.5, 2, 0, .2, .4, .6) that is far flatter.
    Trend all = compute_trend(licence(), sets, {adj}, {"", true});
    EXPECT_FALSE(all.towers[1].window_start);
    EXPECT_EQ(all.towers[1].phase.t.size(), 9u);
    // --since a date: from its midnight, for every line.
    Trend since = compute_trend(licence(), sets, {adj}, {"2026-12-08", false});
    EXPECT_EQ(since.towers[1].phase.t.size(), 3u);
    EXPECT_EQ(since.towers[0].phase.t.size(), 3u);
    EXPECT_EQ(day_time(*since.towers[1].window_start), "2026-12-08T00:00");
    EXPECT_EQ(state_words(since.towers[1].phase.state, since.towers[1].phase.state_day),
              "IN, LEAVES ON 2026-12-22");
    // An adjustment of the reference tower restarts every tower's line.
    adj.tower = 1;
    Trend ref = compute_trend(licence(), sets, {adj});
    EXPECT_TRUE(ref.towers[0].window_start);
    EXPECT_TRUE(ref.towers[1].window_start);
}

TEST(Trend, ChartMarksReadingsLineAndTolerance) {
    TrendSeries s;
    s.lo = -3;
    s.hi = 3;
    for (int d = 0; d < 5; ++d) {
        s.t.push_back(100 + d);
        s.y.push_back(0.5 * d);
    }
    finish_series(s, 104);
    double lo = 0, hi = 0;
    LogEvent e;
    e.time = "1970-04-12T00:00";  // day 101
    std::vector<LogEvent> events = {e};
    auto cells = chart_cells(s, lo, hi, events);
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
    // The event at day 101, a quarter of the way: column 69 / 4 = 17.25 -> 17, on every row
    // but where the tolerance, the line or a reading is.
    EXPECT_EQ(cells[0][17], '|');
    EXPECT_EQ(cells[18][17], '|');
    EXPECT_EQ(cells[1][17], '-');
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

namespace darock {
namespace {

// The G view's words: an MP against its limit, a tower against its tolerance, the window.
TEST(Trend, TheChartSaysLimitForMpsAndToleranceForTowers) {
    std::vector<ReadingSet> sets;
    for (int d = 0; d < 3; ++d) {
        ReadingSet r;
        r.pattern = "DAY";
        r.time = strprintf("2026-01-0%dT08:00", d + 1);
        r.mps = {{1, 10.6}};  // 106 % of its limit, three times
        r.towers = {{2, 1.0, 0.5}};
        sets.push_back(r);
    }
    Trend tr = compute_trend(licence(), sets);
    auto series = chart_series(tr);
    ASSERT_GE(series.size(), 3u);
    EXPECT_EQ(chart_state(series[0]), "LIMIT: OUT SINCE 2026-01-01");
    EXPECT_EQ(chart_summary(series[0]).rfind("3 READINGS FROM THE FIRST SET   DRIFT +0.00 %", 0),
              0u)
        << chart_summary(series[0]);
    // Tower 2's phase is series 5 (MP 1, MP 2, tower 1 ratio and phase, tower 2 ratio, phase).
    EXPECT_EQ(series[5].name, "TWR 2 PHASE DEVIATION DEG");
    EXPECT_EQ(chart_state(series[5]), "TOLERANCE: IN, STEADY");
    EXPECT_EQ(chart_state(series[2]), "TOLERANCE: TOO FEW READINGS");  // tower 1 not read
}

}  // namespace
}  // namespace darock

/*
 * Pins how sets of monitoring-point and tower readings are judged against a pattern's limits and
 * monitor values, how unusable sets are refused, and how the day, date and angle helpers compute.
 * The judging tests pair a pattern from licence() with readings from set_of(), pass both to
 * judge() and compare its numbers and verdicts with figures worked by hand. The refusal test gives
 * the same kinds of input to check_reading() and looks for a telling phrase in the reason it
 * writes back. Tests share no state, because licence() builds a fresh Pattern on each call that a
 * test may alter.
 */
#include "station/verdict.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace darock {
namespace {

// The example licence: MP 1 limit 9.50 (reference 8.20), MP 2 limit 5.20 (reference 4.30),
// MP 3 no limit (reference 4.10); monitor values 1.000/0.0, 1.890/128.5, 1.000/-103.0;
// default tolerances (5 %, 3 deg) and variance thresholds (15 %, 10 deg, 125 %).
Pattern licence() {
    Pattern p;
    p.name = "DAY";
    // Filled by position, so the values must follow the order in which the members are declared.
    // The seventh and eighth are the monitor ratio and phase that readings are judged against,
    // 1.89 and 128.5 for tower 2.
    p.towers = {{1, 1, 0, 0, 0, 0, 1.0, 0.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}},
                {2, 1.89, 0, 285, 110, 0, 1.89, 128.5, {}, TowerKind::Plain, {}, {}, {}, {}, {}},
                {3, 1, 128.5, 285, 220, 0, 1.0, -103.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}}};
    // The third value is the reference field and the last the limit; the empty braces leave MP 3
    // without one.
    p.mps = {{1, 5, 8.2, 0, "", 9.5}, {2, 225, 4.3, 0, "", 5.2}, {3, 350, 4.1, 0, "", {}}};
    return p;
}

// The fixed time is well formed, so when check_reading() refuses a set built here, the cause lies
// in the readings.
ReadingSet set_of(std::vector<MpReading> mps, std::vector<MonitorReading> towers) {
    ReadingSet r;
    r.pattern = "DAY";
    r.time = "2026-12-30T08:00";
    r.mps = std::move(mps);
    r.towers = std::move(towers);
    return r;
}

TEST(Verdict, MonitoringPointsAgainstTheirLimits) {
    struct Case {
        int mp;
        double field;
        double pct;     // field / limit * 100, worked by hand
        double to_ref;  // field / reference
        const char* verdict;
        const char* set;
    } cases[] = {
        // 8.55 / 9.5 = 0.9 exactly; 8.55 / 8.2 = 1.042683
        {1, 8.55, 90.0, 1.042683, "ok", "in_tolerance"},
        // at the limit is within it
        {1, 9.5, 100.0, 1.158537, "ok", "in_tolerance"},
        // 9.51 / 9.5 = 1.001053
        {1, 9.51, 100.105263, 1.159756, "over", "out_of_tolerance"},
        // 6.5 / 5.2 = 1.25 exactly: over, but not above 125 %
        {2, 6.5, 125.0, 1.511628, "over", "out_of_tolerance"},
        // 6.51 / 5.2 = 1.251923: above 125 %, substantially at variance
        {2, 6.51, 125.192308, 1.513953, "over", "at_variance"},
    };
    for (const auto& c : cases) {
        // Each row is judged alone with no towers, so the set verdict can come only from that one
        // point.
        SetVerdict v = judge(licence(), set_of({{c.mp, c.field}}, {}));
        ASSERT_EQ(v.mps.size(), 1u);
        EXPECT_NEAR(*v.mps[0].pct_of_limit, c.pct, 5e-6) << c.mp << " " << c.field;
        // The expected figures are rounded to six decimals, as 8.55 / 8.2 = 1.0426829 is to
        // 1.042683, so the bound allows half a unit in the last place.
        EXPECT_NEAR(*v.mps[0].ratio_to_reference, c.to_ref, 5e-7) << c.field;
        EXPECT_EQ(v.mps[0].verdict, c.verdict) << c.field;
        EXPECT_EQ(v.verdict, c.set) << c.field;
    }
    // No limit: no percentage, the set stays in tolerance; 5.0 / 4.1 = 1.219512.
    SetVerdict v = judge(licence(), set_of({{3, 5.0}}, {}));
    EXPECT_EQ(v.mps[0].verdict, "no_limit");
    EXPECT_FALSE(v.mps[0].pct_of_limit);
    EXPECT_NEAR(*v.mps[0].ratio_to_reference, 1.219512, 5e-7);
    EXPECT_EQ(v.verdict, "in_tolerance");
}

TEST(Verdict, TowersAgainstTheLicensedMonitorValues) {
    struct Case {
        int tower;
        // An empty value means that quantity was not read; its expected deviation is then empty
        // too, and the other quantity alone decides the verdict.
        std::optional<double> ratio, phase;
        std::optional<double> ratio_dev, phase_dev;  // worked by hand
        const char* verdict;
        const char* set;
    } cases[] = {
        // (1.9845 - 1.89) / 1.89 = 0.0945 / 1.89 = 5 % exactly; 131.5 - 128.5 = 3: both within
        {2, 1.9845, 131.5, 5.0, 3.0, "ok", "in_tolerance"},
        // 0.1 / 1.89 = 5.291 %
        {2, 1.99, 128.5, 5.291005, 0.0, "out", "out_of_tolerance"},
        // 125.4 - 128.5 = -3.1
        {2, {}, 125.4, {}, -3.1, "out", "out_of_tolerance"},
        // -113 - (-103) = -10 exactly: out, not more than 10
        {3, 1.0, -113.0, 0.0, -10.0, "out", "out_of_tolerance"},
        {3, 1.0, -113.1, 0.0, -10.1, "variance", "at_variance"},
        // 170 - (-103) = 273, the same as -87
        {3, {}, 170.0, {}, -87.0, "variance", "at_variance"},
        // -230 - 128.5 = -358.5, the same as +1.5
        {2, {}, -230.0, {}, 1.5, "ok", "in_tolerance"},
        // 1.89 * 0.85 = 1.6065 is exactly 15 % low; 1.60 is 15.344 % low
        {2, 1.6065, {}, -15.0, {}, "out", "out_of_tolerance"},
        {2, 1.60, {}, -15.343915, {}, "variance", "at_variance"},
    };
    for (const auto& c : cases) {
        SetVerdict v = judge(licence(), set_of({}, {{c.tower, c.ratio, c.phase}}));
        ASSERT_EQ(v.towers.size(), 1u);
        const TowerVerdict& t = v.towers[0];
        // The label prints an unread quantity as 0, so in a failure message 0 can mean either a
        // reading of zero or none.
        std::string what = std::to_string(c.tower) + " " + std::to_string(c.ratio.value_or(0)) +
                           "/" + std::to_string(c.phase.value_or(0));
        EXPECT_EQ(t.ratio_dev_pct.has_value(), c.ratio_dev.has_value()) << what;
        if (c.ratio_dev) {
            EXPECT_NEAR(*t.ratio_dev_pct, *c.ratio_dev, 5e-6) << what;
        }
        // Phase deviations are exact decimals, not rounded quotients, so the bound only has to
        // absorb floating-point error.
        if (c.phase_dev) {
            EXPECT_NEAR(*t.phase_dev_deg, *c.phase_dev, 1e-9) << what;
        }
        EXPECT_EQ(t.verdict, c.verdict) << what;
        EXPECT_EQ(v.verdict, c.set) << what;
    }
}

TEST(Verdict, TheWorstPartDecidesTheSet) {
    // MP 2 over (5.3 / 5.2) with tower 3 at variance: at variance wins.
    SetVerdict v =
        judge(licence(), set_of({{1, 8.0}, {2, 5.3}}, {{2, 1.89, 128.5}, {3, 1.0, -90.0}}));
    // 8.0 / 9.5 is 84.2 %, within the limit; tower 3 is at -90 - (-103) = 13 deg, more than the 10
    // deg variance threshold.
    EXPECT_EQ(v.mps[0].verdict, "ok");
    EXPECT_EQ(v.mps[1].verdict, "over");
    EXPECT_EQ(v.towers[0].verdict, "ok");
    EXPECT_EQ(v.towers[1].verdict, "variance");
    EXPECT_EQ(v.verdict, "at_variance");
    // The JSON carries every key a script reads.
    auto j = nlohmann::json::parse(verdict_json(v));
    // Only the presence of the key is tested; contains() is also true for a key whose value is
    // null.
    for (const char* k :
         {"mp", "field_mv_m", "limit_mv_m", "pct_of_limit", "ratio_to_reference", "verdict"})
        EXPECT_TRUE(j["mps"][0].contains(k)) << k;
    for (const char* k :
         {"tower", "ratio", "phase_deg", "ratio_dev_pct", "phase_dev_deg", "verdict"})
        EXPECT_TRUE(j["towers"][0].contains(k)) << k;
    // A tower without licensed values is read but not judged.
    Pattern p = licence();
    p.towers[1].monitor_ratio.reset();
    p.towers[1].monitor_phase.reset();
    // Against the licensed 1.89 a ratio of 3.0 would be 58.7 % high, so in_tolerance here shows
    // that the missing values really switch judging off.
    SetVerdict w = judge(p, set_of({}, {{2, 3.0, 0.0}}));
    EXPECT_EQ(w.towers[0].verdict, "no_limit");
    EXPECT_EQ(w.verdict, "in_tolerance");
}

TEST(Verdict, SetsThatDoNotFitThePatternAreRefused) {
    struct Case {
        ReadingSet r;
        const char* why;  // a word of the reason
    } cases[] = {
        {set_of({{4, 1.0}}, {}), "no MP 4"},
        {set_of({}, {{7, 1.0, 0.0}}), "no tower 7"},
        {set_of({{1, 0.0}}, {}), "above 0"},
        {set_of({{1, -2.0}}, {}), "above 0"},
        {set_of({}, {{2, -1.0, 0.0}}), "above 0"},
        {set_of({}, {{2, 1.0, 400.0}}), "-360 to 360"},
        {set_of({}, {{2, {}, {}}}), "no reading"},
        {set_of({{1, 1.0}, {1, 2.0}}, {}), "twice"},
        {set_of({}, {}), "no reading"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a reason left by an earlier row cannot satisfy the
        // search below.
        std::string why;
        EXPECT_FALSE(check_reading(licence(), c.r, why)) << c.why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    ReadingSet bad_time = set_of({{1, 1.0}}, {});
    // In turn: 29 February in a common year, month 13, a space in place of the T, hour 24, and
    // text that is no time at all. The reading itself is valid, so only the time can cause the
    // refusal.
    for (const char* t : {"2026-02-29T08:00", "2026-13-01T08:00", "2026-12-30 08:00",
                          "2026-12-30T24:00", "yesterday"}) {
        bad_time.time = t;
        std::string why;
        EXPECT_FALSE(check_reading(licence(), bad_time, why)) << t;
    }
    bad_time.time = "2028-02-29T23:59";  // a leap day
    std::string why;
    EXPECT_TRUE(check_reading(licence(), bad_time, why)) << why;
}

TEST(Verdict, DaysAndDates) {
    // 2000-03-01: 30 years of 365 days from 1970, 7 leap days (1972 to 1996), then January's
    // 31 and February 2000's 29: 10950 + 7 + 60 = 11017.
    EXPECT_EQ(time_days("2000-03-01T00:00"), 11017.0);
    // Noon adds exactly 0.5, which a double holds without error, so exact comparison works.
    EXPECT_EQ(time_days("2000-03-01T12:00"), 11017.5);
    // The fraction is the time of day, 18:00 here, and does not move the date.
    EXPECT_EQ(day_date(11017.75), "2000-03-01");
    EXPECT_EQ(day_date(time_days("2028-02-29T10:00") + 1), "2028-03-01");
    EXPECT_EQ(wrap180(190), -170);
    EXPECT_EQ(wrap180(-190), 170);
    EXPECT_EQ(wrap180(180), 180);
    // The result lies above -180 and up to 180 inclusive, so a half turn has a single form, +180,
    // whichever sign it came with.
    EXPECT_EQ(wrap180(-180), 180);
}

}  // namespace
}  // namespace darock

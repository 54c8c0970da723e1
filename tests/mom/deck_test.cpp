// The deck writer: where the towers stand, how they are segmented, what is refused, and
// the cards of each run.
#include "mom/deck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace darock::mom {
namespace {

// The count is the height over 10, rounded up and never below 1: 90 gives exactly 9, 90.5 spills
// into a tenth segment, 221 needs 23, and 4 still gets one.
TEST(MomDeck, FewestSegmentsOfAtMostTenDegrees) {
    struct Case {
        double deg;
        int segments;
    } cases[] = {{90.0, 9}, {90.5, 10}, {10.0, 1}, {4.0, 1}, {180.0, 18}, {89.99, 9}, {221, 23}};
    for (const Case& c : cases) EXPECT_EQ(segments_for(c.deg), c.segments) << c.deg;
}

// After the number, each tower gives azimuth, then spacing, height (all in degrees) and radius in
// metres. Expected positions are x = spacing · sin(azimuth) and y = spacing · cos(azimuth), so
// azimuth 0 lies along +y and 90 along +x.
TEST(MomDeck, TowersStandAtTheirSpacingAndAzimuth) {
    // 1000 kHz: lambda = 299.792458 m, 90 degrees = 74.9481145 m.
    auto r = make_geometry(
        1000.0,
        {{1, 0, 0, 90, 0.5}, {2, 90, 90, 90, 0.5}, {3, 180, 45, 180, 0.25}, {4, 315, 90, 45, 0.1}});
    ASSERT_TRUE(r.ok) << r.error;
    const double q = 299.792458 / 4.0;
    EXPECT_NEAR(r.g.wavelength_m, 299.792458, 1e-9);
    EXPECT_NEAR(r.g.wires[1].x, q, 1e-9);
    EXPECT_NEAR(r.g.wires[1].y, 0.0, 1e-9);
    EXPECT_NEAR(r.g.wires[2].x, 0.0, 1e-9);
    // Tower 3 is 45 degrees out at azimuth 180, so half of q along -y.
    EXPECT_NEAR(r.g.wires[2].y, -q / 2.0, 1e-9);
    EXPECT_NEAR(r.g.wires[3].x, -q / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.g.wires[3].y, q / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.g.wires[2].h, 2.0 * q, 1e-9);
    EXPECT_EQ(r.g.wires[2].segments, 18);
    // 45 degrees of height is 4.5 steps of ten, rounded up to 5.
    EXPECT_EQ(r.g.wires[3].segments, 5);
    // Segment numbers run on through the wires.
    EXPECT_EQ(r.g.wires[0].first_segment, 1);
    // Each start is the previous start plus that wire's segments: 1 + 9 = 10, 10 + 9 = 19, 19 + 18
    // = 37, and the last 5 end at 41.
    EXPECT_EQ(r.g.wires[1].first_segment, 10);
    EXPECT_EQ(r.g.wires[2].first_segment, 19);
    EXPECT_EQ(r.g.wires[3].first_segment, 37);
    EXPECT_EQ(r.g.total_segments, 41);
}

TEST(MomDeck, RefusalsNameTheTower) {
    struct Case {
        double freq;
        WireTower t;
        const char* words;
    } cases[] = {
        {std::nan(""), {1, 0, 0, 90, 0.5}, "no frequency"},
        {0.0, {1, 0, 0, 90, 0.5}, "no frequency"},
        {1000, {3, 0, 0, std::nan(""), 0.5}, "tower 3 has no height"},
        {1000, {2, 0, 0, 0.0, 0.5}, "tower 2 has no height"},
        {1000, {4, 0, 0, 90, std::nan("")}, "tower 4 has no radius"},
        {1000, {5, 0, 0, 90, 0.0}, "tower 5 has no radius"},
        // 10-degree segments of 8.33 m need a radius of at most 1.04 m.
        {1000, {6, 0, 0, 90, 1.1}, "tower 6: segments"},
        // A short tower: one segment of 4 degrees (3.33 m) needs 0.42 m or less.
        {1000, {1, 0, 0, 4, 0.45}, "tower 1: segments"},
    };
    for (const Case& c : cases) {
        // A sound tower first: the refusal is of the one that fails, by its number.
        auto r = make_geometry(c.freq, {{9, 0, 0, 90, 0.1}, c.t});
        EXPECT_FALSE(r.ok) << c.words;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
    }
    // The radius limit in these cases is an eighth of the segment length: 8.328 / 8 = 1.041 m, so
    // 1.04 just passes where 1.1 is refused.
    EXPECT_TRUE(make_geometry(1000, {{1, 0, 0, 90, 1.04}}).ok);
}

// Half a degree of spacing at 1000 kHz is 0.42 m, less than the two radii together (1 m).
TEST(MomDeck, TowersThatTouchAreRefused) {
    auto r = make_geometry(1000, {{1, 0, 0, 90, 0.5}, {2, 30, 0.5, 90, 0.5}});
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("towers 1 and 2"), std::string::npos) << r.error;
}

TEST(MomDeck, CardsOfEachRun) {
    auto g = make_geometry(1000, {{1, 0, 0, 90, 0.5}, {2, 90, 90, 90, 0.5}});
    ASSERT_TRUE(g.ok);
    std::vector<Excitation> runs(4);
    runs[0].driven = {1};
    runs[0].volts = {Complex(1, 0)};
    runs[1].driven = {2};
    runs[1].volts = {Complex(1, 0)};
    // An open tower is expected as a 1e12 ohm load on its base segment. Loads stay in force
    // between runs, so the next run must start with LD -1 to clear it.
    runs[1].open = {1};
    runs[2].driven = {1, 2};
    runs[2].volts = {Complex(0.5, -2), Complex(-1, 0.25)};
    runs[3] = runs[2];
    // Same drive as the run before, but RP takes the place of XQ, as it also starts the solution;
    // 73 azimuths in steps of 5 cover 0 to 360 degrees.
    runs[3].pattern = true;
    // The line break in the title must become a space, or DECK would start a card of its own.
    std::string d = write_deck(g.g, runs, "TEST\nDECK");
    std::vector<std::string> lines;
    std::stringstream ss(d);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    std::vector<std::string> want = {
        "CM TEST DECK",
        "CM darock: towers over perfect ground, fed at the base segment",
        "CE",
        "GW 1 9 0 0 0 0 0 74.9481145 0.5",
        "GW 2 9 74.9481145 0 0 74.9481145 0 74.9481145 0.5",
        "GE 1",
        "GN 1",
        "FR 0 1 0 0 1 0",
        "EX 0 1 1 0 1 0",
        "XQ",
        "LD 0 1 1 1 1e+12 0 0",
        "EX 0 2 1 0 1 0",
        "XQ",
        "LD -1 0 0 0 0 0 0",
        "EX 0 1 1 0 0.5 -2",
        "EX 0 2 1 0 -1 0.25",
        "XQ",
        "EX 0 1 1 0 0.5 -2",
        "EX 0 2 1 0 -1 0.25",
        "RP 0 1 73 1000 90 0 0 5",
        "EN",
    };
    EXPECT_EQ(lines, want) << d;
}

}  // namespace
}  // namespace darock::mom

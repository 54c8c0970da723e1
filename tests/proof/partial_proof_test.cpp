/*
 * Checks the partial-proof analysis on small made-up proofs whose averages, inverse fields and
 * refusals can be worked out by hand. Helpers build a full proof of similar radials and a session
 * that repeats its points at the same or scaled fields; a test then changes a few values, runs
 * analyse_partial against a pattern given as a function of bearing, and looks at the radials or
 * refusals that come back. The session lists its points radial by radial, eight to each, so point
 * i of radial r is index 8r + i; tests that index it depend on that order.
 */
#include "proof/partial_proof.h"

#include <gtest/gtest.h>

#include <cmath>

namespace darock {
namespace {

// Eight points per radial at the edges of the rule's distances and between; the MP is P4.
const double kKm[kProofMinPoints] = {3.0, 4.0, 5.0, 6.0, 8.0, 10.0, 12.0, 15.0};

// The points have 10 mV/m directional and 20 non-directional, so an unchanged session gives a
// ratio of 1 by method 1 and 0.5 by method 2.
FullProofRadial radial(double bearing, std::optional<int> mp, double inverse = 200.0,
                       std::optional<double> nd_inverse = 300.0) {
    FullProofRadial r;
    r.bearing_deg = bearing;
    r.inverse_field_mv_m = inverse;
    r.nd_inverse_field_mv_m = nd_inverse;
    for (int i = 0; i < kProofMinPoints; ++i) {
        FullProofPoint q;
        q.point = "P" + std::to_string(i + 1);
        q.distance_km = kKm[i];
        q.directional_mv_m = 10.0;
        q.nondirectional_mv_m = 20.0;
        if (i == 3) q.mp = mp;
        r.points.push_back(q);
    }
    return r;
}

// Two monitored radials (5 and 180 deg) between two that are not: fewer than 4, so a partial
// proof needs all four.
FullProof two_mp_proof() {
    FullProof fp;
    fp.radials = {radial(5.0, 1), radial(90.0, {}), radial(180.0, 2), radial(270.0, {})};
    return fp;
}

// Each point of a radial measured at `ratio` times the full proof's field.
void measure(PartialProof& pp, const FullProofRadial& r, double ratio = 1.0) {
    for (const FullProofPoint& q : r.points)
        pp.points.push_back({r.bearing_deg, q.distance_km, q.directional_mv_m * ratio,
                             q.nondirectional_mv_m, q.point});
}

PartialProof whole_session(const FullProof& fp) {
    PartialProof pp;
    pp.time = "2026-12-20T10:00";
    for (const FullProofRadial& r : fp.radials) measure(pp, r);
    return pp;
}

ProofPattern flat(double mv) {
    return {[mv](double) { return mv; }, "standard"};
}

// Bearings are compared exactly, which works because the tests look up the same literals they
// built the radials with. The pointer goes into res.radials, so res must outlive it; it is null
// when no radial has that bearing.
const RadialResult* result_at(const ProofResult& res, double bearing) {
    for (const RadialResult& r : res.radials)
        if (r.bearing_deg == bearing) return &r;
    return nullptr;
}

TEST(PartialProof, Method1AveragesAndInverseFieldByHand) {
    FullProof fp = two_mp_proof();
    PartialProof pp = whole_session(fp);
    // Radial 5 deg: ratios 1.1 0.9 1 1 1.2 0.8 1 1. Arithmetic 8/8 = 1; logarithmic
    // (1.1 * 0.9 * 1.2 * 0.8)^(1/8) = 0.9504^(1/8) = 0.993661.
    const double ratios[] = {1.1, 0.9, 1.0, 1.0, 1.2, 0.8, 1.0, 1.0};
    // The first eight points are the radial at 5 degrees. The full proof has 10 mV/m at each, so
    // 10 times a ratio gives back that ratio.
    for (int i = 0; i < kProofMinPoints; ++i)
        pp.points[static_cast<size_t>(i)].directional_mv_m = 10.0 * ratios[i];
    // Both averages are reported whichever is chosen; the choice decides which one multiplies the
    // base, and here that turns the verdict.
    for (ProofAverage avg : {ProofAverage::Arithmetic, ProofAverage::Log}) {
        pp.average = avg;
        ProofResult res = analyse_partial(fp, pp, flat(199.0));
        ASSERT_TRUE(res.ok) << (res.refusals.empty() ? "" : refusal_text(res.refusals[0]));
        ASSERT_EQ(res.radials.size(), 4u);
        const RadialResult* r = result_at(res, 5.0);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->ratios.size(), 8u);
        EXPECT_NEAR(r->ratios[4], 1.2, 1e-12);
        EXPECT_NEAR(r->ratio_arithmetic, 1.0, 1e-12);
        EXPECT_NEAR(r->ratio_log, 0.993661, 1e-6);
        EXPECT_EQ(r->base_mv_m, 200.0);
        if (avg == ProofAverage::Arithmetic) {
            // 1.0 x 200 = 200 mV/m against 199: above by 0.5025 %.
            EXPECT_NEAR(r->inverse_field_mv_m, 200.0, 1e-9);
            EXPECT_FALSE(r->within);
            EXPECT_NEAR(r->above_pct, 100.0 / 199.0, 1e-9);
        } else {
            // 0.993661 x 200 = 198.732 mV/m: within 199.
            EXPECT_NEAR(r->inverse_field_mv_m, 198.732, 1e-3);
            EXPECT_TRUE(r->within);
        }
        // The other radials measured exactly as before: ratio 1, inverse field 200.
        EXPECT_NEAR(result_at(res, 90.0)->inverse_field_mv_m, 200.0, 1e-9);
    }
}

TEST(PartialProof, TheTwoAveragesGiveOppositeAnswers) {
    FullProof fp = two_mp_proof();
    fp.radials[2].inverse_field_mv_m = 100.0;  // 180 deg
    PartialProof pp = whole_session(fp);
    // Four points at 0.8 and four at 1.3: arithmetic 1.05, so 105 mV/m above a 104 mV/m
    // pattern by 0.9615 %; logarithmic sqrt(0.8 * 1.3) = sqrt(1.04) = 1.019804, so
    // 101.98 mV/m within it.
    int k = 0;
    for (PartialPoint& p : pp.points)
        if (p.bearing_deg == 180.0) p.directional_mv_m = 10.0 * (k++ % 2 ? 1.3 : 0.8);
    // The other radials stay at 200 mV/m, far below 1000, so all_within turns on the 180 degree
    // radial alone.
    ProofPattern pat{[](double az) { return az == 180.0 ? 104.0 : 1000.0; }, "standard"};
    pp.average = ProofAverage::Arithmetic;
    ProofResult a = analyse_partial(fp, pp, pat);
    pp.average = ProofAverage::Log;
    ProofResult g = analyse_partial(fp, pp, pat);
    ASSERT_TRUE(a.ok && g.ok);
    const RadialResult *ra = result_at(a, 180.0), *rg = result_at(g, 180.0);
    EXPECT_NEAR(ra->ratio_arithmetic, 1.05, 1e-12);
    EXPECT_NEAR(ra->ratio_log, 1.019804, 1e-6);
    EXPECT_NEAR(ra->inverse_field_mv_m, 105.0, 1e-9);
    EXPECT_FALSE(ra->within);
    EXPECT_NEAR(ra->above_pct, 0.961538, 1e-6);
    EXPECT_NEAR(rg->inverse_field_mv_m, 101.9804, 1e-4);
    EXPECT_TRUE(rg->within);
    EXPECT_EQ(rg->above_pct, 0.0);
    EXPECT_FALSE(a.all_within());
    EXPECT_TRUE(g.all_within());
}

TEST(PartialProof, Method2UsesTheNonDirectionalFields) {
    FullProof fp = two_mp_proof();
    PartialProof pp = whole_session(fp);
    pp.method = 2;
    // Radial 5 deg: DA/ND 0.6 0.65 0.55 0.6 0.6 0.6 0.6 0.6 (ND 10 mV/m each). Arithmetic
    // 4.8/8 = 0.6, times the full proof's ND inverse field 300 = 180 mV/m.
    const double da[] = {6.0, 6.5, 5.5, 6.0, 6.0, 6.0, 6.0, 6.0};
    // Method 2 divides the session's own two fields at each point, so both are set: 6.5 over 10
    // gives 0.65.
    for (int i = 0; i < kProofMinPoints; ++i) {
        pp.points[static_cast<size_t>(i)].directional_mv_m = da[i];
        pp.points[static_cast<size_t>(i)].nondirectional_mv_m = 10.0;
    }
    ProofResult res = analyse_partial(fp, pp, flat(500.0));
    ASSERT_TRUE(res.ok);
    const RadialResult* r = result_at(res, 5.0);
    EXPECT_EQ(r->base_mv_m, 300.0);
    EXPECT_NEAR(r->ratio_arithmetic, 0.6, 1e-12);
    // Six of the eight ratios are 0.6, so only the other two move the mean: 0.6 times (0.3575 /
    // 0.36)^(1/8) is about 0.59948.
    EXPECT_NEAR(r->ratio_log, 0.6 * std::pow(0.65 * 0.55 / 0.36, 0.125), 1e-12);
    EXPECT_NEAR(r->inverse_field_mv_m, 180.0, 1e-9);
    EXPECT_TRUE(r->within);
    // The other radials: 10/20 = 0.5 of 300.
    EXPECT_NEAR(result_at(res, 90.0)->inverse_field_mv_m, 150.0, 1e-9);

    // Method 2 on a radial whose full proof gave no ND inverse field is refused.
    fp.radials[1].nd_inverse_field_mv_m.reset();
    res = analyse_partial(fp, pp, flat(500.0));
    ASSERT_FALSE(res.ok);
    EXPECT_EQ(res.refusals[0].rule, "73.154(c)");
    EXPECT_NE(res.refusals[0].text.find("radial 90.0 deg"), std::string::npos);
}

// One way to spoil a good proof and session, and the refusal it must bring: rule is compared
// whole, words as a part of the text.
struct RefusalCase {
    const char* name;
    void (*spoil)(FullProof&, PartialProof&);
    const char* rule;
    const char* words;
};

const RefusalCase kRefusals[] = {
    {"seven points",
     [](FullProof&, PartialProof& pp) {
         pp.points.erase(pp.points.begin() + 9);  // radial 90, point P2
     },
     "73.154(a)", "radial 90.0 deg: 7 points, at least 8 needed"},
    {"nearer than 3 km",
     [](FullProof& fp, PartialProof& pp) {
         // Moved in the full proof as well, so the two still agree on the point and the distance
         // itself is what is refused.
         fp.radials[1].points[0].distance_km = 2.95;
         pp.points[8].distance_km = 2.95;
     },
     "73.154(a)", "radial 90.0 deg, point P1: 2.95 km, outside 3 to 15 km"},
    {"beyond 15 km", [](FullProof&, PartialProof& pp) { pp.points[15].distance_km = 15.2; },
     "73.154(a)", "point P8: 15.20 km, outside 3 to 15 km"},
    {"monitored radial without its MP point",
     [](FullProof&, PartialProof& pp) {
         // 5 deg: P4, the MP, left for a point of the engineer's own.
         pp.points[3].point = "";
         // 6.5 km lies inside the range and keeps the count at eight, but is too far from P4 at 6
         // km to pass for the monitoring point once the id is gone.
         pp.points[3].distance_km = 6.5;
     },
     "73.154(a)", "radial 5.0 deg: its monitoring point (MP 1, point P4, 6.00 km)"},
    {"monitored radial not measured",
     [](FullProof&, PartialProof& pp) {
         std::erase_if(pp.points, [](const PartialPoint& p) { return p.bearing_deg == 180.0; });
     },
     "73.154(a)", "radial 180.0 deg has MP 2 and was not measured"},
    {"adjacent radial left out",
     [](FullProof&, PartialProof& pp) {
         // 270 lies between 180 and, through north, 5, so it is a neighbour of both monitored
         // radials.
         std::erase_if(pp.points, [](const PartialPoint& p) { return p.bearing_deg == 270.0; });
     },
     "73.154(b)", "2 radials with a monitoring point, fewer than 4: the adjacent radial 270.0 deg"},
    {"method 2 without a non-directional field",
     [](FullProof&, PartialProof& pp) {
         pp.method = 2;
         pp.points[5].nondirectional_mv_m.reset();
     },
     "73.154(c)", "radial 5.0 deg, point P6: method 2 needs its non-directional field"},
    {"method 1 at a point the full proof did not measure",
     [](FullProof&, PartialProof& pp) {
         // P3 of the 90 degree radial moves from 5 to 5.5 km, half a kilometre from the full
         // proof's points on either side, so neither matches. That radial has no MP to miss.
         pp.points[10].point = "";
         pp.points[10].distance_km = 5.5;
     },
     "73.154(c)", "method 1 needs the full proof's field at the point"},
    {"a bearing the full proof has no radial on",
     [](FullProof&, PartialProof& pp) { pp.points[0].bearing_deg = 5.1; }, "73.154(c)",
     "no radial of the full proof at 5.1 deg"},
};

TEST(PartialProof, EveryRefusalNamesItsRule) {
    {
        FullProof fp = two_mp_proof();
        ProofResult res = analyse_partial(fp, whole_session(fp), flat(500.0));
        // The message is built only when the check fails, so at(0) is not reached when a passing
        // result has no refusals.
        ASSERT_TRUE(res.ok) << refusal_text(res.refusals.at(0));
    }
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        FullProof fp = two_mp_proof();
        PartialProof pp = whole_session(fp);
        c.spoil(fp, pp);
        ProofResult res = analyse_partial(fp, pp, flat(500.0));
        EXPECT_FALSE(res.ok);
        // The expected refusal may stand anywhere in the list, since one change can break more
        // than one rule: the point moved to 5.1 degrees also leaves only seven on 5.
        bool found = false;
        for (const ProofRefusal& r : res.refusals)
            found = found || (r.rule == c.rule && r.text.find(c.words) != std::string::npos);
        EXPECT_TRUE(found) << (res.refusals.empty() ? std::string("no refusal")
                                                    : refusal_text(res.refusals[0]));
    }
}

TEST(PartialProof, MatchingByBearingAndDistanceWithinTheirTolerances) {
    FullProof fp = two_mp_proof();
    PartialProof pp = whole_session(fp);
    // Without ids: 0.05 deg and 0.01 km off still match; the MP point is found that way.
    for (PartialPoint& p : pp.points) {
        p.point.clear();
        p.bearing_deg += 0.05;
        // The edges of the rule's range stay inside it.
        p.distance_km += p.distance_km == kProofMinKm ? 0.01 : -0.01;
    }
    ProofResult res = analyse_partial(fp, pp, flat(500.0));
    EXPECT_TRUE(res.ok) << refusal_text(res.refusals.at(0));
    // 0.02 km off is another point: method 1 cannot use it.
    pp.points[12].distance_km += 0.03;
    // P5 of the 90 degree radial went from 7.99 to 8.02 km, 0.02 from the full proof's 8. The
    // radial still has eight points and no MP, so neither of those rules is the cause.
    res = analyse_partial(fp, pp, flat(500.0));
    EXPECT_FALSE(res.ok);
}

// The radial at 60 degrees is in the full proof but not in the session; with four monitored
// radials it may be left out, so four results come back, not five.
TEST(PartialProof, FourMonitoredRadialsNeedNoAdjacentOnes) {
    FullProof fp;
    fp.radials = {radial(10.0, 1), radial(60.0, {}), radial(100.0, 2), radial(200.0, 3),
                  radial(300.0, 4)};
    PartialProof pp;
    for (const FullProofRadial& r : fp.radials)
        if (r.bearing_deg != 60.0) measure(pp, r, 1.02);
    ProofResult res = analyse_partial(fp, pp, flat(500.0));
    EXPECT_TRUE(res.ok);
    EXPECT_EQ(res.radials.size(), 4u);
    // With three of them, the radial at 60 deg (next to 10 and 100) is needed, named once.
    fp.radials[4].points[3].mp.reset();
    res = analyse_partial(fp, pp, flat(500.0));
    ASSERT_FALSE(res.ok);
    int asked = 0;
    for (const ProofRefusal& r : res.refusals)
        asked += r.text.find("adjacent radial 60.0 deg") != std::string::npos ? 1 : 0;
    // 60 is next to two monitored radials, so a check that walked them one by one and kept repeats
    // would ask for it twice.
    EXPECT_EQ(asked, 1);
}

TEST(PartialProof, FullProofChecks) {
    FullProof fp = two_mp_proof();
    EXPECT_TRUE(check_full_proof(fp).empty());
    // Renames P3 of the 90 degree radial. The radials each have a P1 of their own and the
    // unspoiled proof passes, so ids need be unique only within a radial, while an MP number may
    // not be used again on another radial.
    fp.radials[1].points[2].point = "P1";
    fp.radials[3].points[3].mp = 1;
    fp.radials[0].inverse_field_mv_m = 0;
    std::vector<std::string> why = check_full_proof(fp);
    ASSERT_EQ(why.size(), 3u);
    // The faults come out in radial order, not in the order they were made: the inverse field,
    // spoiled last, is on the first radial.
    EXPECT_NE(why[0].find("inverse field must be above 0"), std::string::npos);
    EXPECT_NE(why[1].find("point P1 twice"), std::string::npos);
    EXPECT_NE(why[2].find("MP 1 is already another point"), std::string::npos);
}

}  // namespace
}  // namespace darock

// The licensed pattern a proof is held against, from a station pattern.
#include "station/proof_pattern.h"

#include <gtest/gtest.h>

#include <cmath>

#include "records/report_fixture.h"

namespace darock {
namespace {

// The 73.150(c) array with its published standard and augmented figures (horizontal plane):
// 89.87 mV/m standard at 247 deg, 100.47 augmented there.
Pattern example_pattern() {
    Pattern p;
    p.name = "DAY";
    p.power_kw = 5.0;
    p.rms_mv_m = 685.0;
    p.towers = testing::example_towers(false);
    return p;
}

TEST(PartialProof, TheLicensedPatternOnTheBearing) {
    Pattern p = example_pattern();
    std::string why;
    ProofPattern pat = licensed_proof_pattern(p, why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(pat.name, "standard");
    EXPECT_NEAR(pat.at(247.0), 89.87, 0.005);
    EXPECT_NEAR(pat.at(105.0), 1286.78, 0.005);
    p.augmentations = {{110, 40, 1300}, {240, 50, 52}, {250, 10, 130}};
    pat = licensed_proof_pattern(p, why);
    EXPECT_EQ(pat.name, "augmented");
    EXPECT_NEAR(pat.at(247.0), 100.47, 0.005);
    // Without the power there is no standard pattern: said, and NaN.
    p.power_kw.reset();
    pat = licensed_proof_pattern(p, why);
    EXPECT_NE(why, "");
    EXPECT_TRUE(std::isnan(pat.at(247.0)));
}

}  // namespace
}  // namespace darock

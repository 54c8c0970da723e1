/*
 * Runs analyse_partial on a small made-up proof and checks the result as JSON, plain text and CSV.
 * The standard field comes from a lambda: 209 or 210 mV/m puts the same computed 209.235 mV/m
 * above the limit or within it. The writers only get a finished result, so the analysis has to run
 * again after the points or the lambda change.
 */
#include "proof/proof_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace darock {
namespace {

// One radial at 90 deg, 8 points measured at 1.1 of the full proof except two at 0.9:
// arithmetic (6 x 1.1 + 2 x 0.9) / 8 = 1.05, logarithmic 1.1^0.75 x 0.9^0.25 = 1.046177.
struct Session {
    FullProof fp;
    PartialProof pp;
    // Distances of 3 to 10 km and labels P0 to P7 agree in both proofs, so each partial point has
    // a full proof partner of 10.0 mV/m. Readings of 9.0 and 11.0 then give the ratios 0.9 and
    // 1.1.
    Session() {
        fp.imported = "2025-06-01T09:00";
        FullProofRadial r{90.0, 200.0, {}, {}};
        for (int i = 0; i < 8; ++i)
            r.points.push_back({"P" + std::to_string(i),
                                3.0 + i,
                                "",
                                10.0,
                                {},
                                i == 2 ? std::optional<int>(1) : std::nullopt});
        fp.radials.push_back(r);
        pp.pattern = "DAY";
        pp.time = "2026-12-20T10:00";
        pp.average = ProofAverage::Log;
        for (int i = 0; i < 8; ++i)
            pp.points.push_back({90.0, 3.0 + i, i < 2 ? 9.0 : 11.0, {}, "P" + std::to_string(i)});
    }
};

TEST(ProofText, JsonKeysAndValues) {
    Session s;
    ProofResult res = analyse_partial(s.fp, s.pp, {[](double) { return 209.0; }, "standard"});
    ASSERT_TRUE(res.ok);
    nlohmann::json j = nlohmann::json::parse(proof_json(s.fp, s.pp, res));
    EXPECT_EQ(j["time"], "2026-12-20T10:00");
    EXPECT_EQ(j["average"], "log");
    ASSERT_EQ(j["radials"].size(), 1u);
    const nlohmann::json& r = j["radials"][0];
    for (const char* k : {"bearing_deg", "points", "ratios", "ratio_arithmetic", "ratio_log",
                          "average", "inverse_field_mv_m", "standard_mv_m", "within"})
        EXPECT_TRUE(r.contains(k)) << k;
    EXPECT_EQ(r["points"], 8);
    EXPECT_EQ(r["ratios"].size(), 8u);
    EXPECT_NEAR(r["ratios"][0].get<double>(), 0.9, 1e-12);
    EXPECT_NEAR(r["ratio_arithmetic"].get<double>(), 1.05, 1e-12);
    // The exponents are the shares of the points, 6/8 and 2/8, which makes this the geometric mean
    // of the eight ratios.
    const double log_avg = std::pow(1.1, 0.75) * std::pow(0.9, 0.25);
    EXPECT_NEAR(r["ratio_log"].get<double>(), log_avg, 1e-12);
    // Compared exactly, since with ProofAverage::Log the average must be the log ratio itself. The
    // arithmetic 1.05 would give 210 mV/m instead.
    EXPECT_EQ(r["average"].get<double>(), r["ratio_log"].get<double>());
    // 1.046177 x 200 = 209.235 mV/m: above 209 by 0.11 %.
    EXPECT_NEAR(r["inverse_field_mv_m"].get<double>(), 200.0 * log_avg, 1e-9);
    EXPECT_EQ(r["within"], false);
    EXPECT_NEAR(r["above_pct"].get<double>(), (200.0 * log_avg / 209.0 - 1) * 100, 1e-9);

    // Without a pattern value: null, and not within.
    res = analyse_partial(s.fp, s.pp, {[](double) { return std::nan(""); }, "standard"});
    j = nlohmann::json::parse(proof_json(s.fp, s.pp, res));
    EXPECT_TRUE(j["radials"][0]["standard_mv_m"].is_null());
    EXPECT_EQ(j["radials"][0]["within"], false);
}

TEST(ProofText, TextAndCsvRows) {
    Session s;
    ProofResult res = analyse_partial(s.fp, s.pp, {[](double) { return 210.0; }, "standard"});
    std::string t = proof_text(s.fp, s.pp, res);
    // The field of 209.2354 mV/m prints as 209.24 here and as 209.235 in the CSV row. The match
    // includes the column spacing, so a change of width fails it too.
    EXPECT_NE(t.find(" 90.0*      8    1.0500     1.0462<     209.24    210.00  within"),
              std::string::npos)
        << t;
    std::string c = proof_csv(s.pp, res);
    EXPECT_NE(c.find("\n2026-12-20T10:00,DAY,1,log,90.00,8,1.050000,1.046177,1.046177,209.235,"
                     "210.000,yes,\n"),
              std::string::npos)
        << c;
    // Without P7 the radial has seven points, one fewer than the eight accepted above, and the
    // text must give that as the reason.
    s.pp.points.pop_back();
    res = analyse_partial(s.fp, s.pp, {[](double) { return 210.0; }, "standard"});
    EXPECT_NE(proof_text(s.fp, s.pp, res)
                  .find("Not a partial proof: 73.154(a): radial 90.0 deg: 7 points"),
              std::string::npos);
}

}  // namespace
}  // namespace darock

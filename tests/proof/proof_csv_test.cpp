/*
 * Checks the CSV readers for field measurements: text goes in, and radials or a flat list of
 * points come out, or a false return with the reason in a string. The full proof is grouped into
 * radials, then written back to CSV and read again. Header names decide where each value goes, so
 * the tests vary the column order and leave optional cells empty.
 */
#include "proof/proof_csv.h"

#include <gtest/gtest.h>

namespace darock {
namespace {

TEST(ProofCsv, FullProofRowsBecomeRadialsByBearing) {
    // Columns in another order than the documented one, quoted text with a comma, a point
    // without an id, a radial without non-directional figures, CR LF line ends.
    const std::string text =
        "point,bearing_deg,distance_km,full_directional_mv_m,full_nondirectional_mv_m,"
        "inverse_field_mv_m,nd_inverse_field_mv_m,mp,description\r\n"
        "A2,5,6.4,8.2,12.1,310,450,1,\"Bridge, east end\"\r\n"
        "A1,5.04,3.2,20.5,30.2,310,450,,Farm gate\r\n"
        ",190,4.0,11,,120,,,\r\n"
        "\r\n";
    FullProof fp;
    std::string why;
    ASSERT_TRUE(read_full_proof_csv(text, fp, why)) << why;
    ASSERT_EQ(fp.radials.size(), 2u);
    const FullProofRadial& r = fp.radials[0];
    // Bearings 5 and 5.04 fall into one radial, which carries 5.0 and neither 5.04 nor the mean
    // 5.02. That is why three measured rows give two radials.
    EXPECT_EQ(r.bearing_deg, 5.0);
    EXPECT_EQ(r.inverse_field_mv_m, 310.0);
    EXPECT_EQ(r.nd_inverse_field_mv_m, 450.0);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.points[0].point, "A1");  // by distance
    EXPECT_EQ(r.points[1].description, "Bridge, east end");
    EXPECT_EQ(r.points[1].mp, 1);
    // An empty mp cell must read as unset rather than as 0, and the same holds for the empty
    // non-directional cells of the 190 deg row.
    EXPECT_FALSE(r.points[0].mp);
    EXPECT_EQ(r.points[1].nondirectional_mv_m, 12.1);
    EXPECT_FALSE(fp.radials[1].nd_inverse_field_mv_m);
    EXPECT_FALSE(fp.radials[1].points[0].nondirectional_mv_m);

    // What full_proof_csv writes reads back the same.
    FullProof again;
    // The bridge text holds a comma, so this fails if the writer leaves out the quotes: the reader
    // would then split the cell in two.
    ASSERT_TRUE(read_full_proof_csv(full_proof_csv(fp), again, why)) << why;
    ASSERT_EQ(again.radials.size(), 2u);
    EXPECT_EQ(again.radials[0].points[1].description, "Bridge, east end");
    EXPECT_EQ(again.radials[0].points[1].mp, 1);
    EXPECT_EQ(again.radials[1].points[0].distance_km, 4.0);
}

TEST(ProofCsv, FullProofRefusalsSayTheLine) {
    const std::string head =
        "bearing_deg,distance_km,full_directional_mv_m,full_nondirectional_mv_m,"
        "inverse_field_mv_m,nd_inverse_field_mv_m,mp,point,description\n";
    struct Case {
        std::string text, words;
    } cases[] = {
        {"", "no header row"},
        {"bearing_deg,distance_km,full_directional_mv_m\n5,3,1\n",
         "no column 'inverse_field_mv_m'"},
        {head + "5,3,1,,100,,,,\n5,4,1,,101,,,,\n", "line 3: the radial at 5.0 deg has another"},
        {head + "5,3,x,,100,,,,\n", "line 2: full_directional_mv_m 'x' is not a number"},
        {head + "5,,1,,100,,,,\n", "line 2: distance_km is empty"},
        {head + "360,3,1,,100,,,,\n", "line 2: bearing_deg must be at least 0 and below 360"},
        {head + "5,3,1,,100,,11,,\n", "line 2: mp must be an MP number"},
        {head + "5,3,1,,100,,,P,\n5,4,1,,100,,,P,\n", "point P twice"},
        {head + "5,3,1,,100,,,,,extra\n", "line 2: more cells than the header has"},
        {"bearing_deg,distance,x\n", "unknown column 'distance'"},
        {head + "5,3,1,,100,,,\"P,\n", "a quote is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FullProof fp;
        std::string why;
        EXPECT_FALSE(read_full_proof_csv(c.text, fp, why));
        // Only a fragment has to match, so the wording around it may change, but a line number or
        // column name inside the fragment may not.
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
    }
}

TEST(ProofCsv, PartialProofPoints) {
    std::vector<PartialPoint> pts;
    std::string why;
    ASSERT_TRUE(read_partial_proof_csv(
        "bearing_deg,distance_km,directional_mv_m,nondirectional_mv_m,point\n"
        "5,3.2,20.1,,A1\n190,4,9.5,14.25,\n",
        pts, why))
        << why;
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].point, "A1");
    EXPECT_FALSE(pts[0].nondirectional_mv_m);
    EXPECT_EQ(pts[1].nondirectional_mv_m, 14.25);
    EXPECT_EQ(pts[1].distance_km, 4.0);
    EXPECT_FALSE(read_partial_proof_csv("bearing_deg,distance_km,directional_mv_m\n", pts, why));
    EXPECT_EQ(why, "no measurements");
    // A row is present this time, so the reason must be the absent column and not the lack of
    // measurements.
    EXPECT_FALSE(read_partial_proof_csv("bearing_deg,directional_mv_m\n5,1\n", pts, why));
    EXPECT_EQ(why, "no column 'distance_km'");
}

}  // namespace
}  // namespace darock

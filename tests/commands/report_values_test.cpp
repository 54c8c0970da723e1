// Reports of arrays whose figures are not all numbers: every figure that is not finite is
// "*over*" in the text, empty in the CSV and null in the JSON, never "nan" or "inf".
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/report.h"
#include "files/array_file.h"
#include "source/array_source.h"

namespace darock {
namespace {

bool has_non_number(const std::string& s) {
    return s.find("nan") != std::string::npos || s.find("inf") != std::string::npos;
}

// One tower of field ratio 0: the field is 0 everywhere, so the envelope's percentages of
// the reference are 0 / 0.
ArrayState zero_tower() {
    ArrayFileParse p =
        parse_array_file("One\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n45\r\n100\r\n0\r\n");
    EXPECT_TRUE(p.data) << describe(p);
    return state_from_file(*p.data);
}

// Two towers of field ratio 1e308 (no file loads them; a state can still hold them): the
// reference and the RMS are infinite.
ArrayState overflowing() {
    ArrayState st;
    st.towers = 2;
    st.mps = 1;
    for (int t = 1; t <= 2; ++t) {
        st.fld[t] = 1e308;
        st.delta_fld[t] = 1.0;
        st.da_dat[t] = 0;
    }
    st.mp_az[1] = 45.0;
    st.mp_fld[1] = 100.0;
    st.mp_dat[1] = 0;
    st.e_fld[1] = std::numeric_limits<double>::infinity();
    return st;
}

TEST(ReportValues, AnEnvelopeOfZeroOverZero) {
    ArrayState st = zero_tower();
    std::string text = format_report(st, "one.dat", ReportFormat::Text);
    EXPECT_FALSE(has_non_number(text)) << text;
    // "%4d  %6s  %7s": the point, then no percentages: a reference of 0 is a null (the
    // whole pattern is one), which has none, shown as "-" like every null point.
    EXPECT_NE(text.find("\n   1       -        -\n"), std::string::npos) << text;
    std::string csv = format_report(st, "one.dat", ReportFormat::Csv);
    EXPECT_FALSE(has_non_number(csv)) << csv;
    EXPECT_NE(csv.find("envelope_mp,low_pct,high_pct\n1,,\n"), std::string::npos) << csv;
    std::string json = format_report(st, "one.dat", ReportFormat::Json);
    nlohmann::json j = nlohmann::json::parse(json);
    EXPECT_TRUE(j["envelope"]["points"][0]["low_pct"].is_null()) << json;
    EXPECT_TRUE(j["envelope"]["points"][0]["high_pct"].is_null()) << json;
}

TEST(ReportValues, OverflowingSumsInEveryFormat) {
    ArrayState st = overflowing();
    std::string text = format_report(st, "big.dat", ReportFormat::Text);
    EXPECT_FALSE(has_non_number(text)) << text;
    EXPECT_NE(text.find("  RMS *over*"), std::string::npos) << text;
    EXPECT_NE(text.find("      *over*  -"), std::string::npos) << text;  // REF VECTOR
    std::string csv = format_report(st, "big.dat", ReportFormat::Csv);
    EXPECT_FALSE(has_non_number(csv)) << csv;
    std::string json = format_report(st, "big.dat", ReportFormat::Json);
    EXPECT_FALSE(has_non_number(json)) << json;
    nlohmann::json j = nlohmann::json::parse(json);
    EXPECT_TRUE(j["pattern"]["rms"].is_null()) << json;
}

}  // namespace
}  // namespace darock

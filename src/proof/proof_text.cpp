/*
 * Renders a finished proof analysis as a fixed-width table, as CSV rows or as indented JSON,
 * without working out any figure anew. The table is built from proof_row, which also serves single
 * lines elsewhere. A pattern value that is not finite means that no comparison was possible, and
 * each form shows it in its own way: a dash, an empty cell or a null.
 */
#include "proof/proof_text.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "console/console.h"
#include "files/csv.h"

namespace darock {

namespace {

// JSON has no NaN or infinity, so such a value becomes an explicit null.
nlohmann::json finite(double v) {
    return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

// Any number other than 1 reads as method 2.
std::string method_words(int method) {
    return method == 1 ? "method 1 (new directional field / full proof's)"
                       : "method 2 (directional / non-directional field)";
}

}  // namespace

// The missing pattern value is tested first: `within` starts out false, so such a radial could
// otherwise fall through to ABOVE.
std::string proof_result_words(const RadialResult& r, const std::string& pattern_name) {
    if (!std::isfinite(r.pattern_mv_m)) return "no " + pattern_name + " pattern value";
    if (r.within) return "within the " + pattern_name + " pattern";
    return strprintf("ABOVE the %s pattern by %.2f %%", pattern_name.c_str(), r.above_pct);
}

std::string proof_row(const RadialResult& r, ProofAverage chosen) {
    // The dash is padded to the eight columns of the number, which keeps the result column in
    // place.
    std::string pat = std::isfinite(r.pattern_mv_m) ? strprintf("%8.2f", r.pattern_mv_m)
                                                    : std::string("       -");
    std::string res = !std::isfinite(r.pattern_mv_m) ? "-"
                      : r.within                     ? "within"
                                                     : strprintf("ABOVE %.2f %%", r.above_pct);
    // Each mark takes one column even when blank, so rows stay aligned. With values that fit their
    // widths the result starts after 58 characters, and "ABOVE 12.34 %" ends the row at 71.
    std::string s = strprintf("%5.1f%s %6zu  %8.4f%s  %8.4f%s  %9.2f  %s  %s", r.bearing_deg,
                              r.monitored ? "*" : " ", r.ratios.size(), r.ratio_arithmetic,
                              chosen == ProofAverage::Arithmetic ? "<" : " ", r.ratio_log,
                              chosen == ProofAverage::Log ? "<" : " ", r.inverse_field_mv_m,
                              pat.c_str(), res.c_str());
    // Values wider than their columns can still push the row past 80, so it is cut. The cut counts
    // bytes, which is harmless while the row is plain ASCII.
    return s.substr(0, 80);
}

std::string proof_text(const FullProof& fp, const PartialProof& pp, const ProofResult& res) {
    std::string s = "Partial proof of pattern " + pp.pattern + ", " + pp.time + "\n";
    s += "  " + method_words(pp.method) + ", " + average_name(pp.average) + " average\n";
    s += "  against the full proof imported " + fp.imported + "; compared with the " +
         res.pattern_name + " pattern\n";
    s += std::string(kProofHeader) + "\n";
    for (const RadialResult& r : res.radials) s += proof_row(r, pp.average) + "\n";
    s += "  * a radial with a monitoring point; < the average chosen\n";
    // Refusals follow the table, so a refused session still shows its radials.
    for (const ProofRefusal& r : res.refusals)
        s += "  Not a partial proof: " + refusal_text(r) + "\n";
    return s;
}

// The column standard_mv_m keeps its name whichever pattern was used, and the rows do not say
// which. Without a pattern value, both it and above_pct are empty, so `within` has to be read
// together with them. Refusals are not written here.
std::string proof_csv(const PartialProof& pp, const ProofResult& res) {
    std::string s =
        "time,pattern,method,average,bearing_deg,points,ratio_arithmetic,ratio_log,average_value,"
        "inverse_field_mv_m,standard_mv_m,within,above_pct\n";
    for (const RadialResult& r : res.radials)
        s += pp.time + "," + csv_quote(pp.pattern) + "," + std::to_string(pp.method) + "," +
             average_name(pp.average) +
             strprintf(",%.2f,%zu,%.6f,%.6f,%.6f,%.3f,", r.bearing_deg, r.ratios.size(),
                       r.ratio_arithmetic, r.ratio_log, r.average, r.inverse_field_mv_m) +
             (std::isfinite(r.pattern_mv_m) ? strprintf("%.3f", r.pattern_mv_m) : std::string()) +
             "," + (r.within ? "yes" : "no") + "," +
             (r.within || !std::isfinite(r.pattern_mv_m) ? std::string()
                                                         : strprintf("%.3f", r.above_pct)) +
             "\n";
    return s;
}

std::string proof_json(const FullProof& fp, const PartialProof& pp, const ProofResult& res) {
    using nlohmann::json;
    // Starting as an array makes a result without radials come out as [] and not as null.
    json radials = json::array();
    for (const RadialResult& r : res.radials)
        radials.push_back({{"bearing_deg", r.bearing_deg},
                           {"points", r.ratios.size()},
                           {"ratios", r.ratios},
                           {"ratio_arithmetic", r.ratio_arithmetic},
                           {"ratio_log", r.ratio_log},
                           {"average", r.average},
                           {"inverse_field_mv_m", r.inverse_field_mv_m},
                           {"standard_mv_m", finite(r.pattern_mv_m)},
                           {"within", r.within},
                           {"above_pct", r.within ? json(nullptr) : finite(r.above_pct)},
                           {"monitored", r.monitored}});
    json refusals = json::array();
    for (const ProofRefusal& r : res.refusals)
        refusals.push_back({{"rule", r.rule}, {"text", r.text}});
    // nlohmann::json keeps an object's keys sorted, so the output is in alphabetical order, not in
    // the order given here. By default dump throws on text that is not valid UTF-8.
    json j = {{"pattern", pp.pattern},
              {"time", pp.time},
              {"method", pp.method},
              {"average", average_name(pp.average)},
              {"full_proof_imported", fp.imported},
              {"compared_with", res.pattern_name},
              {"radials", radials},
              {"refusals", refusals}};
    return j.dump(2) + "\n";
}

}  // namespace darock

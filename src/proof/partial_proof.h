// The partial proof of performance: the rule's checks of a session against the last full proof
// (at least 8 points on every radial with a monitoring point, 3 to 15 km out, the monitoring
// point among them, the adjacent radials when fewer than 4 radials have one), and its analysis
// per radial: each point's ratio, their arithmetic and logarithmic averages, the inverse field
// at 1 km from the one chosen, compared with the licensed pattern on that bearing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/proof.h"

namespace darock {

inline constexpr int kProofMinPoints = 8;
inline constexpr double kProofMinKm = 3.0, kProofMaxKm = 15.0;
inline constexpr int kProofMinMonitoredRadials = 4;
// A point is the full proof's when its bearing and distance agree this closely.
inline constexpr double kProofBearingTol = 0.05, kProofDistanceTol = 0.01;

// Why a session cannot be a partial proof: the rule and what is wrong, in words.
struct ProofRefusal {
    std::string rule;  // "73.154(a)"
    std::string text;  // "radial 5.0 deg: 6 points, at least 8 needed"
};
std::string refusal_text(const ProofRefusal& r);  // "73.154(a): radial ..."

// The licensed pattern the inverse fields are held against: the field at 1 km toward a bearing
// (NaN when the licence cannot say) and which pattern it is ("standard" or "augmented").
struct ProofPattern {
    std::function<double(double)> at;
    std::string name = "standard";
};

struct RadialResult {
    double bearing_deg = 0;
    std::vector<double> ratios;  // each point's, in the order measured
    double ratio_arithmetic = 0;
    double ratio_log = 0;  // the antilog of the mean log ratio
    double average = 0;    // the one chosen
    double base_mv_m = 0;  // the full proof's inverse field the average multiplies
    double inverse_field_mv_m = 0;
    double pattern_mv_m = 0;  // NaN when unknown
    bool within = false;      // inverse field at or below the pattern
    double above_pct = 0;     // when not within: how far above, percent
    bool monitored = false;   // the radial has a monitoring point
};

struct ProofResult {
    bool ok = false;
    std::vector<ProofRefusal> refusals;
    std::vector<RadialResult> radials;  // by bearing
    std::string pattern_name;           // as ProofPattern::name
    bool all_within() const;
};

// The bearing difference a - b folded into [0, 180].
double bearing_gap(double a, double b);

// The full proof's radial at `bearing` (within kProofBearingTol), or null.
const FullProofRadial* find_radial(const FullProof& fp, double bearing);

// The checks and, when they pass, the analysis. The averages and inverse fields are worked out
// for every radial whose points allow it even when a check fails, so that a refused session
// still shows what it measured.
ProofResult analyse_partial(const FullProof& fp, const PartialProof& pp, const ProofPattern& pat);

// The checks of a full proof by itself: radials with distinct bearings, positive fields and
// inverse fields, point ids unique on their radial, each MP number on one point only.
std::vector<std::string> check_full_proof(const FullProof& fp);

// "arithmetic" or "log".
const char* average_name(ProofAverage a);

}  // namespace darock

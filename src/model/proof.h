// The proofs of performance of a pattern as the station file keeps them: the last full proof
// (its radials, the measurement points on each, the inverse fields its analysis gave) and the
// dated partial proofs measured against it. Plain data; src/proof/ analyses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace darock {

struct FullProofPoint {
    std::string point;  // an id unique on its radial; may be empty
    double distance_km = 0;
    std::string description;
    double directional_mv_m = 0;
    std::optional<double> nondirectional_mv_m;
    std::optional<int> mp;  // the licensed monitoring point this point is
};

struct FullProofRadial {
    double bearing_deg = 0;
    double inverse_field_mv_m = 0;  // at 1 km, from the full proof's analysis
    std::optional<double> nd_inverse_field_mv_m;
    std::vector<FullProofPoint> points;  // by distance
};

struct FullProof {
    int64_t id = 0;
    std::string pattern;
    std::string imported;  // "YYYY-MM-DDTHH:MM" when it was imported
    std::string replaced;  // when a newer import replaced it; empty for the one in force
    std::string source;    // the file it came from
    std::vector<FullProofRadial> radials;  // by bearing
};

struct PartialPoint {
    double bearing_deg = 0;
    double distance_km = 0;
    double directional_mv_m = 0;
    std::optional<double> nondirectional_mv_m;
    std::string point;
};

enum class ProofAverage { Arithmetic, Log };

struct PartialProof {
    int64_t id = 0;
    std::string pattern;
    int64_t full_proof_id = 0;  // the full proof it was measured against
    std::string time;           // "YYYY-MM-DDTHH:MM"
    int method = 1;             // 1: new/old directional field; 2: directional/non-directional
    ProofAverage average = ProofAverage::Arithmetic;
    std::vector<PartialPoint> points;  // as measured
};

}  // namespace darock

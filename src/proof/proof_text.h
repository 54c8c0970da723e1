// A partial proof's analysis for people and programs: the text table of `proof show`, its CSV
// and its JSON (keys pinned: radials with bearing_deg, points, ratios, ratio_arithmetic,
// ratio_log, average, inverse_field_mv_m, standard_mv_m, within), and the 80-column lines of
// the proof view.
#pragma once

#include <string>
#include <vector>

#include "model/proof.h"
#include "proof/partial_proof.h"

namespace darock {

std::string proof_text(const FullProof& fp, const PartialProof& pp, const ProofResult& res);
std::string proof_csv(const PartialProof& pp, const ProofResult& res);
std::string proof_json(const FullProof& fp, const PartialProof& pp, const ProofResult& res);

// One line per radial, at most 80 characters: bearing, points, both averages (the chosen one
// marked), the inverse field, the pattern's value and the result.
std::string proof_row(const RadialResult& r, ProofAverage chosen);
inline constexpr char kProofHeader[] =
    "RADIAL  POINTS  ARITHMETIC    LOG      INV FIELD  PATTERN   RESULT";

// "within the standard pattern" or "ABOVE the standard pattern by 1.23 %".
std::string proof_result_words(const RadialResult& r, const std::string& pattern_name);

}  // namespace darock

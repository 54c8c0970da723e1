// The proofs as CSV files: the full proof's points (one row each, the radial's inverse fields
// on each of its rows) and a partial proof's measurements.
#pragma once

#include <string>
#include <vector>

#include "model/proof.h"

namespace darock {

// Columns bearing_deg, distance_km, full_directional_mv_m, full_nondirectional_mv_m,
// inverse_field_mv_m, nd_inverse_field_mv_m, mp, point, description. Rows within 0.05 deg of
// one bearing are one radial, which must give one inverse field on every row. Radials by
// bearing, points by distance. False with the reason (and its line) when refused.
bool read_full_proof_csv(const std::string& text, FullProof& out, std::string& why);

// Columns bearing_deg, distance_km, directional_mv_m, nondirectional_mv_m, point. The
// non-directional field may be empty (method 1 does not use it).
bool read_partial_proof_csv(const std::string& text, std::vector<PartialPoint>& out,
                            std::string& why);

// The full proof as read_full_proof_csv takes it back.
std::string full_proof_csv(const FullProof& fp);

}  // namespace darock

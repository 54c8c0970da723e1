// The licensed pattern a pattern's proofs are held against: the augmented pattern where the
// licence has augmentations, else the standard pattern, in the horizontal plane.
#pragma once

#include <string>

#include "model/station.h"
#include "proof/partial_proof.h"

namespace darock {

// `why` says what the licence lacks when the pattern cannot be computed (the function then
// gives NaN).
ProofPattern licensed_proof_pattern(const Pattern& p, std::string& why);

}  // namespace darock

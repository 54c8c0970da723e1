// Putting proofs into a station file: a full proof from its CSV (checked against the
// pattern's monitoring points, then stored in place of the one in force, which is kept) and a
// partial proof from its CSV (analysed against the full proof in force and stored only when the
// rule's checks pass). The one path by which the command line and the proof view add them.
#pragma once

#include <string>

#include "model/proof.h"
#include "model/station.h"
#include "proof/partial_proof.h"
#include "station/station_db.h"

namespace darock {

// False with the reason when the CSV is refused, names an MP the pattern does not have, or the
// file refuses the change. `now` dates the import (and the replacement of the old one).
bool import_full_proof(StationDb& db, const Pattern& p, const std::string& csv,
                       const std::string& source, const std::string& now, FullProof& out,
                       std::string& why);

enum class PartialOutcome {
    kStored,      // (check_partial_proof: the checks pass)
    kUnreadable,  // the CSV, the time or the method is refused: `why`
    kNoFullProof,
    kRefused,    // the rule's checks: res.refusals
    kNotStored,  // the file refused the change: `why`
};

// Reads the session's points, analyses them against the pattern's full proof in force and
// stores the session when the checks pass. `res` holds the analysis whatever the outcome after
// the CSV was read.
PartialOutcome add_partial_proof(StationDb& db, const Pattern& p, const std::string& csv,
                                 PartialProof& pp, ProofResult& res, std::string& why);
// The same without storing: kStored means the checks pass and `pp` is ready for
// db.add_partial_proof.
PartialOutcome check_partial_proof(StationDb& db, const Pattern& p, const std::string& csv,
                                   PartialProof& pp, ProofResult& res, std::string& why);

// The analysis of a stored session against the full proof it was measured against.
bool analyse_stored(StationDb& db, const Pattern& p, const PartialProof& pp, FullProof& fp,
                    ProofResult& res, std::string& why);

}  // namespace darock

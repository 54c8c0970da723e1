/*
 * Carries proofs between CSV text, the analysis and the station database. A full proof is parsed,
 * checked against the pattern's monitoring points and stored. A partial proof needs a full proof
 * in force: it is parsed, analysed against that one and stored only if the analysis is ok.
 * Checking is separate from storing, so a caller can show the analysis before it commits. A stored
 * session is analysed again on demand, by the id of the full proof it was first held against.
 */
#include "station/proof_record.h"

#include "console/console.h"
#include "proof/proof_csv.h"
#include "station/proof_pattern.h"
#include "station/verdict.h"

namespace darock {

// Works on a local copy, and `out` is assigned only after the store succeeds, so a refusal leaves
// the caller's proof untouched.
bool import_full_proof(StationDb& db, const Pattern& p, const std::string& csv,
                       const std::string& source, const std::string& now, FullProof& out,
                       std::string& why) {
    FullProof fp;
    if (!read_full_proof_csv(csv, fp, why)) return false;
    for (const FullProofRadial& r : fp.radials)
        for (const FullProofPoint& q : r.points) {
            // Most points need no MP number; one that is given must exist in this pattern.
            if (!q.mp) continue;
            bool known = false;
            for (const StationMp& m : p.mps) known = known || m.n == *q.mp;
            if (!known) {
                why = "MP " + std::to_string(*q.mp) + " is not a monitoring point of pattern " +
                      p.name;
                return false;
            }
        }
    // A radial on a licensed monitoring point's bearing must say which point it is, or the
    // partial proofs could not be held to measure it.
    for (const StationMp& m : p.mps) {
        const FullProofRadial* r = find_radial(fp, m.bearing);
        // A monitoring point whose bearing has no radial in the proof is accepted; only a radial
        // that is there must carry the mark.
        if (r == nullptr) continue;
        bool marked = false;
        for (const FullProofPoint& q : r->points) marked = marked || (q.mp && *q.mp == m.n);
        if (!marked) {
            why = strprintf(
                "the radial at %.1f deg is MP %d's bearing, but no point on it has "
                "mp %d",
                r->bearing_deg, m.n, m.n);
            return false;
        }
    }
    fp.pattern = p.name;
    fp.source = source;
    if (!db.store_full_proof(fp, now)) {
        why = db.error();
        return false;
    }
    out = std::move(fp);
    return true;
}

// The time and method are checked before the CSV is read, so a failure there leaves `res` freshly
// reset and `pp.points` as it was.
PartialOutcome check_partial_proof(StationDb& db, const Pattern& p, const std::string& csv,
                                   PartialProof& pp, ProofResult& res, std::string& why) {
    res = ProofResult{};
    if (!valid_time(pp.time)) {
        why = "the time '" + pp.time + "' is not YYYY-MM-DDTHH:MM";
        return PartialOutcome::kUnreadable;
    }
    if (pp.method != 1 && pp.method != 2) {
        why = "the method is 1 or 2";
        return PartialOutcome::kUnreadable;
    }
    if (!read_partial_proof_csv(csv, pp.points, why)) return PartialOutcome::kUnreadable;
    FullProof fp;
    if (!db.load_full_proof(p.name, fp)) {
        why = db.error();
        // A pattern without a full proof is an ordinary state with its own outcome; any other load
        // failure is reported as a database error.
        return db.last_status() == StationDb::Status::kNotFound ? PartialOutcome::kNoFullProof
                                                                : PartialOutcome::kNotStored;
    }
    std::string pattern_why;
    res = analyse_partial(fp, pp, licensed_proof_pattern(p, pattern_why));
    pp.pattern = p.name;
    // Ties the session to the full proof it was analysed against. analyse_stored loads by this id,
    // so a full proof imported later does not change what the session is compared with.
    pp.full_proof_id = fp.id;
    return res.ok ? PartialOutcome::kStored : PartialOutcome::kRefused;
}

PartialOutcome add_partial_proof(StationDb& db, const Pattern& p, const std::string& csv,
                                 PartialProof& pp, ProofResult& res, std::string& why) {
    PartialOutcome o = check_partial_proof(db, p, csv, pp, res, why);
    // Anything but a pass goes back unchanged, with `why` or `res` already filled in by the check.
    if (o != PartialOutcome::kStored) return o;
    if (!db.add_partial_proof(pp)) {
        why = db.error();
        return PartialOutcome::kNotStored;
    }
    return PartialOutcome::kStored;
}

// True means only that the full proof was loaded and the analysis run; whether the checks passed
// is in `res.ok`.
bool analyse_stored(StationDb& db, const Pattern& p, const PartialProof& pp, FullProof& fp,
                    ProofResult& res, std::string& why) {
    if (!db.load_full_proof_by_id(pp.full_proof_id, fp)) {
        why = db.error();
        return false;
    }
    std::string pattern_why;
    res = analyse_partial(fp, pp, licensed_proof_pattern(p, pattern_why));
    return true;
}

}  // namespace darock

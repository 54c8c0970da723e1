/*
 * Turns a pattern's licence into a function from azimuth to field, for the proof analysis to
 * compare with. Each failure still returns a callable function, one that gives NaN, so a caller
 * need not test it before use.
 */
#include "station/proof_pattern.h"

#include <cmath>
#include <memory>

#include "insight/pattern.h"
#include "pattern/licensed.h"
#include "pattern/station_licence.h"
#include "station/station_pattern.h"

namespace darock {

ProofPattern licensed_proof_pattern(const Pattern& p, std::string& why) {
    ProofPattern pp;
    why.clear();
    ArrayState st = state_of(p);
    if (std::string miss = missing_tower_value(st); !miss.empty()) {
        why = miss;
        pp.at = [](double) { return std::nan(""); };
        return pp;
    }
    LicResult r = make_licensed(pattern_input(st, licence_of(p), false));
    // A result can be ok and still lack a finite q0 or k, hence the separate reason.
    if (!r.ok || !std::isfinite(r.p.q0) || !std::isfinite(r.p.k)) {
        why = !r.ok ? r.error
                    : "the standard pattern needs the pattern's power (and an RMS or heights)";
        pp.at = [](double) { return std::nan(""); };
        return pp;
    }
    bool aug = !r.p.augs.empty();
    pp.name = aug ? "augmented" : "standard";
    // The function outlives this call, so it shares ownership of the computed pattern.
    auto lp = std::make_shared<LicensedPattern>(r.p);
    pp.at = [lp, aug](double az) {
        Fields f = fields_at(*lp, az, 0.0);
        return aug ? f.aug : f.std;
    };
    return pp;
}

}  // namespace darock

/*
 * Lays the edits made in one copy of the licence over what the station file holds now, by
 * comparing a field as loaded, as edited and as stored. store_merged loads, merges and stores
 * inside one db.write call. A conflict met in the first round makes that callback return false;
 * the question is put after db.write has returned, and the round is then run again on freshly
 * loaded data with the answer as the side to take. The merge works in place: the objects loaded
 * from the file become the result that is stored.
 */
#include "station/licence_merge.h"

#include <tuple>

#include "console/console.h"

namespace darock {

namespace {

struct Merger {
    MergeSide side;
    std::vector<std::string> conflicts;

    // With base 5 and mine 7: a file value of 5 becomes 7, a file value of 7 is left alone, and a
    // file value of 6 is a conflict, which becomes 7 only under kMine. T needs nothing but == and
    // assignment, so whole lists and tuples pass through here too.
    template <typename T>
    void field(const std::string& name, const T& base, const T& mine, T& file) {
        if (mine == base || file == mine) return;  // not changed here, or changed alike
        if (file == base) {
            file = mine;  // changed here only
            return;
        }
        // Recorded whatever the side is, so the list can be non-empty even after the user has
        // chosen.
        conflicts.push_back(name);
        if (side == MergeSide::kMine) file = mine;
    }
};

}  // namespace

std::vector<std::string> merge_licence(const Station& bs, const Pattern& bp, const Station& ms,
                                       const Pattern& mp, Station& fs, Pattern& fp,
                                       MergeSide side) {
    Merger m{side, {}};
    m.field("CALL SIGN", bs.call_sign, ms.call_sign, fs.call_sign);
    m.field("FREQUENCY", bs.freq_khz, ms.freq_khz, fs.freq_khz);
    m.field("STATION LOCATION", bs.location, ms.location, fs.location);
    m.field("NOTES", bs.notes, ms.notes, fs.notes);
    m.field("METER ACCURACY", bs.meter_accuracy_pct, ms.meter_accuracy_pct, fs.meter_accuracy_pct);

    m.field("ARRAY LOCATION", bp.location, mp.location, fp.location);
    m.field("TOLERANCE RATIO", bp.tol.ratio_pct, mp.tol.ratio_pct, fp.tol.ratio_pct);
    m.field("TOLERANCE PHASE", bp.tol.phase_deg, mp.tol.phase_deg, fp.tol.phase_deg);
    m.field("VARIANCE RATIO", bp.tol.var_ratio_pct, mp.tol.var_ratio_pct, fp.tol.var_ratio_pct);
    m.field("VARIANCE PHASE", bp.tol.var_phase_deg, mp.tol.var_phase_deg, fp.tol.var_phase_deg);
    m.field("VARIANCE MP", bp.tol.var_mp_pct, mp.tol.var_mp_pct, fp.tol.var_mp_pct);
    m.field("POWER", bp.power_kw, mp.power_kw, fp.power_kw);
    m.field("LOSS", bp.loss_ohms, mp.loss_ohms, fp.loss_ohms);
    m.field("RMS", bp.rms_mv_m, mp.rms_mv_m, fp.rms_mv_m);
    m.field("AUGMENTATIONS", bp.augmentations, mp.augmentations, fp.augmentations);

    // Entries are paired by position, which needs three lists of equal length; otherwise index i
    // could run past the shorter one. With unequal counts the list is settled as a single field.
    if (bp.towers.size() == mp.towers.size() && mp.towers.size() == fp.towers.size()) {
        for (size_t i = 0; i < bp.towers.size(); ++i) {
            const StationTower &b = bp.towers[i], &y = mp.towers[i];
            StationTower& f = fp.towers[i];
            std::string t = strprintf("TWR %d ", b.n);
            m.field(t + "FIELD", b.fld, y.fld, f.fld);
            m.field(t + "PHASE", b.ph, y.ph, f.ph);
            m.field(t + "AZIMUTH", b.az, y.az, f.az);
            m.field(t + "SPACING", b.sp, y.sp, f.sp);
            m.field(t + "MISSING VALUES", b.flags, y.flags, f.flags);
            m.field(t + "MONITOR RATIO", b.monitor_ratio, y.monitor_ratio, f.monitor_ratio);
            m.field(t + "MONITOR PHASE", b.monitor_phase, y.monitor_phase, f.monitor_phase);
            m.field(t + "RADIUS", b.radius_m, y.radius_m, f.radius_m);
            // The height and the form's constants go together.
            auto height = [](const StationTower& w) {
                return std::tuple(w.height_deg, w.kind, w.a, w.b, w.c, w.d);
            };
            // These are copies, so the tie below must write hf back into the tower or the outcome
            // is lost. Merged one by one, the kind could come from one side and its constants from
            // the other.
            auto hb = height(b), hy = height(y), hf = height(f);
            m.field(t + "HEIGHT", hb, hy, hf);
            std::tie(f.height_deg, f.kind, f.a, f.b, f.c, f.d) = hf;
        }
    } else {
        m.field("TOWERS", bp.towers, mp.towers, fp.towers);
    }
    // Counted apart from the towers, so a changed tower list does not stop the MPs from being
    // merged one by one.
    if (bp.mps.size() == mp.mps.size() && mp.mps.size() == fp.mps.size()) {
        for (size_t i = 0; i < bp.mps.size(); ++i) {
            const StationMp &b = bp.mps[i], &y = mp.mps[i];
            StationMp& f = fp.mps[i];
            std::string t = strprintf("MP %d ", b.n);
            m.field(t + "BEARING", b.bearing, y.bearing, f.bearing);
            m.field(t + "REFERENCE", b.reference, y.reference, f.reference);
            m.field(t + "MISSING VALUES", b.flags, y.flags, f.flags);
            m.field(t + "DESCRIPTION", b.description, y.description, f.description);
            m.field(t + "LIMIT", b.limit, y.limit, f.limit);
        }
    } else {
        m.field("MPS", bp.mps, mp.mps, fp.mps);
    }
    return m.conflicts;
}

bool store_merged(StationDb& db, const Station& base_s, const Pattern& base_p,
                  const Station& mine_s, const Pattern& mine_p, const ConflictQuestion& ask,
                  Station& out_s, Pattern& out_p, std::string& why) {
    MergeSide side = MergeSide::kList;
    for (;;) {
        // Fresh objects each round, so that nothing merged in an abandoned round mixes with what
        // the file holds now.
        Station fs;
        Pattern fp;
        std::vector<std::string> conflicts;
        bool asking = false;
        bool ok = db.write([&] {
            if (!db.load_station(fs)) return false;
            if (!db.load_pattern(mine_p.name, fp)) {
                if (db.last_status() != StationDb::Status::kNotFound) return false;
                fp = mine_p;  // gone from the file meanwhile: stored anew as it is here
            } else {
                conflicts = merge_licence(base_s, base_p, mine_s, mine_p, fs, fp, side);
                if (!conflicts.empty() && side == MergeSide::kList) {
                    asking = true;
                    return false;
                }
            }
            return db.store(fs, fp);
        });
        if (ok) {
            out_s = fs;
            out_p = fp;
            why.clear();
            return true;
        }
        // A false from db.write has two sources; `asking` tells the stop made here for a conflict
        // from a failure, whose reason is in db.error().
        if (!asking) {
            why = db.error();
            return false;
        }
        char a = ask(conflicts);
        if (a != 'K' && a != 'T') {
            why.clear();
            return false;
        }
        // From here on side is no longer kList, so conflicts do not stop the store. One that first
        // appears while the user is answering is settled the same way, without a second question.
        side = a == 'K' ? MergeSide::kMine : MergeSide::kFile;
    }
}

}  // namespace darock

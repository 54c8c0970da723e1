/*
 * Converts an array between the array data file's form, parallel arrays indexed from 1, and a
 * pattern's vectors, indexed from 0. A new pattern is a merge into an empty one. The array state
 * is built the other way round: the pattern becomes file data, is applied as a load, and only then
 * are the reference vectors taken from it.
 */
#include "station/station_pattern.h"

#include "analysis/vector_calc.h"
#include "console/safe_text.h"

namespace darock {

Pattern pattern_from_array(const ArrayFileData& data, const std::string& name) {
    Pattern p;
    p.name = name;
    merge_array_into(p, data);
    return p;
}

void merge_array_into(Pattern& p, const ArrayFileData& d) {
    // The array data file speaks code page 437; the station file keeps UTF-8.
    p.location = cp437_text_to_utf8(d.location);
    // resize leaves the elements already there alone, so towers that remain keep their licence
    // values; a larger count appends default towers, a smaller one drops the last.
    p.towers.resize(static_cast<size_t>(d.towers));
    for (int t = 1; t <= d.towers; ++t) {
        StationTower& w = p.towers[static_cast<size_t>(t - 1)];
        w.n = t;
        w.fld = d.fld[t];
        w.ph = d.ph[t];
        w.az = d.az[t];
        w.sp = d.sp[t];
        w.flags = d.da_dat[t];
    }
    p.mps.resize(static_cast<size_t>(d.mps));
    for (int m = 1; m <= d.mps; ++m) {
        StationMp& q = p.mps[static_cast<size_t>(m - 1)];
        q.n = m;
        q.bearing = d.mp_az[m];
        q.reference = d.mp_fld[m];
        q.flags = d.mp_dat[m];
    }
}

ArrayFileData array_of(const Pattern& p) {
    ArrayFileData d;
    d.location = utf8_to_cp437_text(p.location);
    d.towers = static_cast<int>(p.towers.size());
    d.mps = static_cast<int>(p.mps.size());
    // The slot comes from the element's own n, not from its place in the vector, so n must lie
    // within the file arrays.
    for (const StationTower& w : p.towers) {
        d.fld[w.n] = w.fld;
        d.ph[w.n] = w.ph;
        d.az[w.n] = w.az;
        d.sp[w.n] = w.sp;
        d.da_dat[w.n] = w.flags;
    }
    for (const StationMp& q : p.mps) {
        d.mp_az[q.n] = q.bearing;
        d.mp_fld[q.n] = q.reference;
        d.mp_dat[q.n] = q.flags;
    }
    return d;
}

ArrayState state_of(const Pattern& p) {
    ArrayState st;
    for (auto& f : st.da_dat) f = kTowerAllMissing;
    for (auto& f : st.mp_dat) f = kMpAllMissing;
    apply_array_file(st, array_of(p));
    take_references(st);
    return st;
}

}  // namespace darock

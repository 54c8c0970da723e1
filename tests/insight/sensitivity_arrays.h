// Arrays for the sensitivity and envelope tests, and the field at a point worked out
// afresh from the formula (complex phasors, not the program's sum).
#pragma once

#include <cmath>
#include <complex>
#include <initializer_list>

#include "model/array_state.h"

namespace darock::testing {

struct TowerIn {
    double fld, ph, az, sp;
};

// Every tower and point complete, adjustments neutral, every point's field 100 mV/m.
inline ArrayState make_array(std::initializer_list<TowerIn> towers,
                             std::initializer_list<double> mp_azs) {
    ArrayState st;
    for (auto& f : st.da_dat) f = kTowerAllMissing;
    for (auto& f : st.mp_dat) f = kMpAllMissing;
    for (const TowerIn& t : towers) {
        ++st.towers;
        st.fld[st.towers] = t.fld;
        st.ph[st.towers] = t.ph;
        st.az[st.towers] = t.az;
        st.sp[st.towers] = t.sp;
        st.delta_fld[st.towers] = 1.0;
        st.da_dat[st.towers] = 0;
    }
    for (double a : mp_azs) {
        ++st.mps;
        st.mp_az[st.mps] = a;
        st.mp_fld[st.mps] = 100.0;
        st.mp_dat[st.mps] = 0;
    }
    return st;
}

// |sum of fld*delta_fld at angle (spacing * cos(bearing difference) + phase + delta_ph)|.
inline double hand_field(const ArrayState& st, int m) {
    const double deg = 1.0 / ArrayState::rad;
    std::complex<double> e{};
    for (int t = 1; t <= st.towers; ++t) {
        double space_term = st.sp[t] * std::cos(deg * (st.az[t] - st.mp_az[m]));
        e +=
            std::polar(st.fld[t] * st.delta_fld[t], deg * (space_term + st.ph[t] + st.delta_ph[t]));
    }
    return std::abs(e);
}

}  // namespace darock::testing

// Arrays for the pattern and solver tests, and the field computed the test's own way: a
// complex sum with std::polar and pi / 180, not the program's rad or its code. The two
// degree conversions differ by about 1e-10 relative, far below every tolerance here.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "model/array_state.h"

namespace darock::testing {

struct TowerSpec {
    double fld, ph, az, sp;
};

inline double indep_field(const ArrayState& st, double bearing, bool adjusted) {
    const double d2r = 3.14159265358979323846 / 180.0;
    std::complex<double> e = 0.0;
    for (int t = 1; t <= st.towers; ++t) {
        double f = st.fld[t] * (adjusted ? st.delta_fld[t] : 1.0);
        double ph = st.ph[t] + (adjusted ? st.delta_ph[t] : 0.0);
        e += std::polar(f, (ph + st.sp[t] * std::cos((st.az[t] - bearing) * d2r)) * d2r);
    }
    return std::abs(e);
}

// A complete array with neutral adjustments and its monitoring points, whose reference
// vectors are taken as ref_mp would take them (with the test's own sum).
inline ArrayState make_array(const std::vector<TowerSpec>& towers, const std::vector<double>& mp_az,
                             double mp_fld = 100.0) {
    ArrayState st;
    for (auto& f : st.da_dat) f = kTowerAllMissing;
    for (auto& f : st.mp_dat) f = kMpAllMissing;
    st.towers = static_cast<int16_t>(towers.size());
    for (int t = 1; t <= st.towers; ++t) {
        const TowerSpec& s = towers[t - 1];
        st.fld[t] = s.fld;
        st.ph[t] = s.ph;
        st.az[t] = s.az;
        st.sp[t] = s.sp;
        st.delta_fld[t] = 1.0;
        st.delta_ph[t] = 0.0;
        st.da_dat[t] = 0;
    }
    st.mps = static_cast<int16_t>(mp_az.size());
    for (int m = 1; m <= st.mps; ++m) {
        st.mp_az[m] = mp_az[m - 1];
        st.mp_fld[m] = mp_fld;
        st.mp_dat[m] = 0;
        st.e_fld[m] = indep_field(st, st.mp_az[m], false);
    }
    return st;
}

}  // namespace darock::testing

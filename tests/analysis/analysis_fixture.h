// Array states built directly, for the tests of the calculation and increment mode.
#pragma once

#include <initializer_list>

#include "model/array_state.h"

namespace darock::testing {

struct Twr {
    double fld, ph, az, sp;
};

// Complete towers 1..n and complete monitoring points 1..m (azimuth, field), with the
// adjustments neutral.
inline void set_array(ArrayState& st, std::initializer_list<Twr> towers,
                      std::initializer_list<std::pair<double, double>> mps = {}) {
    int t = 0;
    for (const Twr& tw : towers) {
        ++t;
        st.fld[t] = tw.fld;
        st.ph[t] = tw.ph;
        st.az[t] = tw.az;
        st.sp[t] = tw.sp;
        st.delta_fld[t] = 1.0;
        st.delta_ph[t] = 0.0;
        st.da_dat[t] = 0;
    }
    st.towers = static_cast<int16_t>(t);
    int m = 0;
    for (auto [az, fld] : mps) {
        ++m;
        st.mp_az[m] = az;
        st.mp_fld[m] = fld;
        st.mp_dat[m] = 0;
    }
    st.mps = static_cast<int16_t>(m);
}

}  // namespace darock::testing

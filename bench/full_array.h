// The largest array the program holds, 6 towers and 10 monitoring points, every value
// present and the adjustments neutral: what the benchmarks measure on.
#pragma once

#include "model/array_state.h"

namespace darock::bench {

inline void full_array(ArrayState& st) {
    st.towers = kMaxTowers;
    for (int t = 1; t <= kMaxTowers; ++t) {
        st.fld[t] = 0.4 + 0.15 * t;
        st.ph[t] = -150.0 + 47.0 * t;
        st.az[t] = 33.0 * t;
        st.sp[t] = 95.0 * t;
        st.delta_fld[t] = 1.0;
        st.delta_ph[t] = 0.0;
        st.da_dat[t] = 0;
    }
    st.mps = kMaxMps;
    for (int m = 1; m <= kMaxMps; ++m) {
        st.mp_az[m] = 36.0 * m - 7.5;
        st.mp_fld[m] = 10.0 * m;
        st.mp_dat[m] = 0;
    }
}

}  // namespace darock::bench

// The largest array the program holds, 6 towers and 10 monitoring points, every value
// present and the adjustments neutral: what the benchmarks measure on.
#pragma once

#include "analysis/analysis_screen.h"
#include "analysis/vector_calc.h"
#include "console/console.h"
#include "console/scripted_backend.h"
#include "model/app.h"
#include "model/array_state.h"
#include "model/layout.h"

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

// The analysis screen drawn with that array loaded and its references taken, as the
// program stands after a load: what the recalculation and the solver are timed on.
struct Setup {
    ScriptedBackend be;
    Console con{be};
    ArrayState st;
    App app{con, st};
    Setup() {
        draw_analysis_screen(app);
        full_array(st);
        ref_mp(app);
    }
};

}  // namespace darock::bench

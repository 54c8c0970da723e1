#include "analysis/vector_calc.h"

#include <cmath>

#include "shell/app.h"

namespace darock {

double resultant(const ArrayState& st, int m) {
    double x = 0.0, y = 0.0;
    for (int t = 1; t <= st.towers; ++t) {
        // The order of the operations is part of the result: the azimuth difference is
        // divided by rad before its cosine is taken, the adjustment is added to the base
        // phase, and no angle is reduced to a range first.
        double phase = st.sp[t] * std::cos((st.az[t] - st.mp_az[m]) / ArrayState::rad) +
                       (st.ph[t] + st.delta_ph[t]);
        double a = st.fld[t] * st.delta_fld[t];
        x = x + std::cos(phase / ArrayState::rad) * a;
        y = y + std::sin(phase / ArrayState::rad) * a;
    }
    return std::sqrt(x * x + y * y);
}

// Placeholder bodies until the calculation is written.
double vector(App&, int) { return 0.0; }
int test_twr(App&, int t) { return t; }
int test_mp(App&, int m) { return m; }
void calc_mp(App&) {}
void ref_mp(App&) {}
void reset_delta(App&) {}
void re_mark(App&) {}

}  // namespace darock

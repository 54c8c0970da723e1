// The one phasor formula: each tower adds a * e^{j(ph + sp cos(az - bearing))} to the
// resultant, angles in degrees turned into radians by dividing by `rad`. The monitoring
// point vector, the pattern, the envelope and the licensed patterns all call these, so
// that the pattern toward a monitoring point's bearing is its vector to the last bit.
#pragma once

#include <cmath>
#include <complex>

#include "model/array_state.h"

namespace darock {

// The phase (degrees) of a tower's term toward `bearing`: the spacing projected on the
// bearing plus the tower's phase. The order of the operations is part of the result: the
// azimuth difference is divided by rad before its cosine is taken, and no angle is reduced
// to a range first (with the stored rad, 360 degrees is not exactly a full turn).
inline double term_phase(double sp, double az, double ph, double bearing) {
    return sp * std::cos((az - bearing) / ArrayState::rad) + ph;
}

// a * e^{j phase}, phase in degrees.
inline std::complex<double> term(double a, double phase) {
    return {std::cos(phase / ArrayState::rad) * a, std::sin(phase / ArrayState::rad) * a};
}

// |sum| as the vector routine takes it: sqrt(x^2 + y^2), not std::abs, whose hypot may
// differ in the last bit.
inline double magnitude(std::complex<double> sum) {
    return std::sqrt(sum.real() * sum.real() + sum.imag() * sum.imag());
}

// Tower t's term toward `bearing` with the base values (adjusted false) or the effective
// values in force (fld * delta_fld, ph + delta_ph).
inline std::complex<double> tower_term(const ArrayState& st, int t, double bearing, bool adjusted) {
    double ph = adjusted ? st.ph[t] + st.delta_ph[t] : st.ph[t];
    double a = adjusted ? st.fld[t] * st.delta_fld[t] : st.fld[t];
    return term(a, term_phase(st.sp[t], st.az[t], ph, bearing));
}

// The resultant's magnitude toward `bearing` over towers 1 to st.towers, whatever the
// flags say.
inline double resultant_toward(const ArrayState& st, double bearing, bool adjusted) {
    std::complex<double> e = 0.0;
    for (int t = 1; t <= st.towers; ++t) e += tower_term(st, t, bearing, adjusted);
    return magnitude(e);
}

}  // namespace darock

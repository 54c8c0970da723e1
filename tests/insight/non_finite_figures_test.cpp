// Figures of states whose sums overflow: the pattern view and the SVG show "*over*" (or
// nothing) where a figure is not finite, and never "nan", "inf" or a byte that no number
// holds. No file loads such values any more; a state can still be built with them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "insight/pattern.h"
#include "insight/pattern_view.h"
#include "model/array_state.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;

// "nan" or "inf" as printf writes them.
bool has_non_number(const std::string& s) {
    return s.find("nan") != std::string::npos || s.find("inf") != std::string::npos;
}

// Two towers of field ratio 1e308: every sum is infinite, the RMS too, and the ratios NaN.
// One of field ratio 1e300: finite, but its figures are over 300 digits long.
ArrayState huge(double fld, int towers) {
    ArrayState st;
    st.towers = static_cast<int16_t>(towers);
    for (int t = 1; t <= towers; ++t) {
        st.fld[t] = fld;
        st.ph[t] = 90.0 * (t - 1);
        st.sp[t] = 90.0 * (t - 1);
        st.delta_fld[t] = 1.0;
        st.da_dat[t] = 0;
    }
    st.mps = 1;
    st.mp_az[1] = 45.0;
    st.mp_fld[1] = 100.0;
    st.mp_dat[1] = 0;
    return st;
}

TEST(NonFiniteFigures, TheSvgHoldsNoStackBytesAndNoNan) {
    for (const ArrayState& st : {huge(1e300, 1), huge(1e308, 2)}) {
        std::ostringstream o;
        write_pattern_svg(st, o);
        std::string svg = o.str();
        EXPECT_EQ(svg.find('\0'), std::string::npos) << "a NUL byte in the SVG";
        EXPECT_FALSE(has_non_number(svg));
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    }
}

TEST(NonFiniteFigures, ThePatternViewShowsNoNan) {
    for (const ArrayState& st : {huge(1e300, 1), huge(1e308, 2)}) {
        Harness h;
        h.st = st;
        h.be.then([&] {
            EXPECT_FALSE(has_non_number(h.screen().to_string())) << h.screen().to_string();
            EXPECT_EQ(h.screen().scroll_count(), 0);
        });
        h.be.type("\x1b");
        EXPECT_TRUE(h.run_routine(pattern_view));
    }
}

}  // namespace
}  // namespace darock

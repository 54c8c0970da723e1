#include "analysis/vector_calc.h"

#include "shell/app.h"

namespace darock {

// Placeholder bodies until the calculation is written.
double vector(App&, int) { return 0.0; }
int test_twr(App&, int t) { return t; }
int test_mp(App&, int m) { return m; }
void calc_mp(App&) {}
void ref_mp(App&) {}
void reset_delta(App&) {}
void re_mark(App&) {}

}  // namespace darock

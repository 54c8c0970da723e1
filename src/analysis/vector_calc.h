// The resultant vector of each monitoring point, the completeness tests, the reference
// vectors and the display of relative fields.
#pragma once

namespace darock {

struct App;
struct ArrayState;

// The resultant's magnitude at monitoring point m over towers 1 to st.towers with the
// adjustments in force, whatever the flags say: the sum that `vector` forms once every
// tower has been tested. Shared by every view that needs the same numbers.
double resultant(const ArrayState& st, int m);

inline constexpr const char* kTowerMissingMsg = "!!! DA TOWER DATA VALUE MISSING !!!";
inline constexpr const char* kMpMissingMsg = "!!! MONITORING POINT DATA VALUE MISSING !!!";

// Magnitude of the resultant vector at monitoring point ii over towers 1 to towers;
// 0.0 (after the tower message) when a tower has a missing value.
double vector(App& app, int ii);
// The lowest-numbered tower of 1 to towers that still lacks a value, 0 when none does:
// the tower whose message every calculation would show.
int first_incomplete_tower(const ArrayState& st);
int test_twr(App& app, int t);
int test_mp(App& app, int m);
void calc_mp(App& app);
void ref_mp(App& app);
void reset_delta(App& app);
void re_mark(App& app);

}  // namespace darock

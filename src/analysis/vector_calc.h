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

// A resultant below this share of the pattern's maximum is a theoretical null: rounding
// leaves about 1e-16 there instead of zero, and a ratio or a percentage taken against it
// would mean nothing. Such a field counts as zero.
inline constexpr double kNullShare = 1e-9;
// The pattern's maximum over the bearings with the adjustments in force, from the
// resultant at every whole degree (close enough for the null test).
double pattern_peak(const ArrayState& st);
// `field`, or 0.0 when it is below kNullShare of `peak`.
double unless_null(double field, double peak);
// The state a load leaves: every adjustment neutral and each MP's reference vector taken,
// a point on a theoretical null without one (0.0), and none while a tower lacks a value.
void take_references(ArrayState& st);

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
// Both recalculate every point; while a tower is incomplete they say so once (one message
// pause for the whole recalculation), not once for each point.
void calc_mp(App& app);
// The reference vectors, with a point on a theoretical null taken as 0.0 (no reference).
void ref_mp(App& app);
// New references and every point against them, as after a load or new MP data: one
// recalculation, so an incomplete tower is said once, not once for each half.
void ref_and_calc_mp(App& app);
void reset_delta(App& app);
// The field and phase cells of every tower redrawn with the values in effect, in reverse
// video; a cell with an adjustment in force in the stepped look.
void re_mark(App& app);

// A tower cell whose value has an adjustment in force (a step of increment mode or a fit
// applied from S) shows in high intensity on the reverse video of an entered value, until
// R; the blink of the selection goes on top of either.
bool field_stepped(const ArrayState& st, int t);
bool phase_stepped(const ArrayState& st, int t);
void step_look(App& app, int t);

}  // namespace darock

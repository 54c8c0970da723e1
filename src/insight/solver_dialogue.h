// The S command: today's readings asked on the command line, the fit shown and applied.
#pragma once

namespace darock {

struct App;

inline constexpr const char* kReadingPrompt = "MP # %d READING (Enter keeps %.1f):";
inline constexpr const char* kSolverTowersMsg = "THE SOLVER NEEDS 2 OR MORE COMPLETE DA TOWERS";
inline constexpr const char* kSolverNoMpMsg = "NO COMPLETE MONITORING POINT WITH A REFERENCE";
inline constexpr const char* kSolverTooFew =
    "FIT: %d READING%s FOR %d UNKNOWNS - TOO FEW TO TELL THE CONTROLS APART";
inline constexpr const char* kSolverSingular =
    "FIT: THESE READINGS CANNOT TELL THE CONTROLS APART (SINGULAR FIT)";
inline constexpr const char* kSolverKeysFit = " <A>pply <B>est <Esc> < >";
inline constexpr const char* kSolverKeysBest = " <B>est <Esc> < >";

// The S command: asks the readings on the command line, solves, shows the full fit on
// the message row and the best single control on the command line, and on A (or B)
// applies the full fit (or the single control) as the adjustments, then re_mark and
// calc_mp, as increment mode would.
void solver_cmd(App& app);

}  // namespace darock

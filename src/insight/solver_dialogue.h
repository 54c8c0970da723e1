// The S command: today's readings asked on the command line, the verdict on a screen of
// its own, and the drift found applied as the steps.
#pragma once

#include <string>

namespace darock {

struct App;
struct SolveResult;
struct SetObservations;

inline constexpr const char* kAccuracyPrompt = "METER ACCURACY +/- %% (Enter keeps %.1f):";
inline constexpr const char* kReadingPrompt = "MP # %d READING (Enter keeps %.1f):";
inline constexpr const char* kSolverTowersMsg = "THE SOLVER NEEDS 2 OR MORE COMPLETE DA TOWERS";
inline constexpr const char* kSolverNoMpMsg = "NO COMPLETE MONITORING POINT WITH A REFERENCE";
inline constexpr const char* kSolverTitle = "SOLVER: WHICH CONTROL EXPLAINS TODAY'S READINGS";
inline constexpr const char* kSolverKeysApply =
    "<A>PPLY THE DRIFT AS STEPS  <Esc> BACK TO THE ANALYSIS SCREEN < >";
inline constexpr const char* kSolverKeys = "<Esc> BACK TO THE ANALYSIS SCREEN < >";
// The rows of the S screen.
inline constexpr int kSolverTableRow = 5, kSolverAltRow = 12, kSolverAdviceRow = 17;

// The S screen for a verdict, rows 1 to 24 (row 15 the verdict), as the lines of text
// the console shows (code page 437).
std::string solver_screen_row(const SolveResult& r, int row);

// The S command: asks the meter accuracy and the readings on the command line (Enter
// keeps the last ones of the run, else the reading of `set`, else the reference field),
// shows the verdict on its own screen, and on A (only for ONE CONTROL or SEVERAL CONTROLS
// that name a tower; otherwise A beeps) sets the drift found as the adjustments, then
// re_mark and calc_mp, as increment mode would. `set`: a station's latest reading set, whose
// monitor readings, common-point current and licence values the verdict reads too.
void solver_cmd_with_set(App& app, const SetObservations* set);
// The S command without a set: the MP readings alone.
void solver_cmd(App& app);

}  // namespace darock

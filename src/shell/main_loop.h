// The main command loop of the analysis screen.
#pragma once

namespace darock {

struct App;

inline constexpr const char* kMainPrompt =
    "<L>OC <D>A <M>P  <R>st <C>lr DATA  <I>NCR DA Towers   <F>iles  <?>  <Q>uit  < >";
inline constexpr const char* kQuitQuestion = "DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >";
inline constexpr const char* kClearQuestion =
    "DO YOU REALLY WANT TO CLEAR DATA & RESTART?  <Y>es or <N>o? < >";
inline constexpr const char* kLocationPrompt = "DA Location:";

// Puts the state into its empty state, draws the analysis screen and runs the main loop
// until the user confirms quitting; the screen is then cleared in attribute 7. With
// `start_file`, that file is read first by the array source, as the commands read it: an
// array data file is shown as the Files menu shows a load, with new reference vectors and a
// recalculation after it; a station file opens with its first pattern; a refusal shows the
// source's message with the pause and leaves the empty screen.
void darock_main(App& app, const char* start_file = nullptr);

// Start-up, also run by a confirmed clear: flags, counts and selection back to their
// start values, a new screen and a new reading of the date.
void start_up(App& app);

}  // namespace darock

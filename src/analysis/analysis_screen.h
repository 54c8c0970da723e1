// The analysis screen drawn: its empty frame, the date, the unsaved-changes warning.
#pragma once

namespace darock {

struct App;
class Console;

// The warning when the array has unsaved changes (nothing otherwise), and the message row
// cleared again once the question is answered.
void show_unsaved(App& app);
// Row 15 cleared, and with `on` the unsaved-changes warning in its place: for the screens
// that keep their own changed flag (the station's forms).
void unsaved_line(Console& con, bool on);
void clear_unsaved(App& app);

// Clears the screen and draws rows 1 to 24 of the empty analysis screen with its four
// reverse-video runs; the cursor ends at (1, 25).
void draw_analysis_screen(App& app);

// Reads the date into the state and prints it at (70, 2).
void do_date(App& app);

}  // namespace darock

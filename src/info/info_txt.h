// The built-in user guide: its viewer and key word search.
#pragma once

namespace darock {

struct App;

// Shows the guide full-screen until Esc; leaves the screen cleared (the caller restores
// what was there). Always returns 0.
int info_txt(App& app);

// The same viewer over another text: a byte stream in which every NUL ends a line and
// the byte 3 ends the text. The stream must hold the byte 3 (or 65520 bytes).
int info_txt(App& app, const char* stream);

}  // namespace darock

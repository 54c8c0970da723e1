// The steps that tower and monitoring point data entry share: one value typed on the
// command line while its cell blinks, then echoed into the cell or blanked.
#pragma once

namespace darock {

struct App;

struct ValueCell {
    int x;  // first printed column of the value
    int row;
    int width;   // printed width: 8 for a tower value, 6 for a monitoring point value
    int hl_x;    // first column of the highlight run
    int hl_len;  // its length
};

// Marks the cell blinking in reverse video, writes `prompt` (formatted with `number`)
// over a reverse run of `cmd_run` columns of the command line, reads up to 10
// characters, stops the blinking. True with `value` when the entry is a number; false
// after a beep when it is empty or is not a number alone, and false without a beep on
// Esc (the cell then looks as before): nothing changed in either case.
bool read_value(App& app, const ValueCell& cell, int cmd_run, const char* prompt, int number,
                double& value);

// An accepted value: `fmt` printed from the cell's first column (the highlight run keeps
// its reverse video). A refused one: a beep, blanks over the cell, the highlight run
// back to normal video.
void echo_value(App& app, const ValueCell& cell, const char* fmt, double value);
void refuse_value(App& app, const ValueCell& cell);

}  // namespace darock

// Increment mode: rocking one tower's field ratio or phase at a time.
#pragma once

namespace darock {

struct App;

// The increment-mode prompt, 79 characters; the bytes 0x18, 0x19, 0x11 and 0x10 show as
// an up arrow, a down arrow and triangles pointing left and right.
inline constexpr const char* kIncrPrompt =
    "PRESS: <F>ields, <P>hases,  INCR <\x18>, DECR <\x19>, <\x11-> TOWER # <-\x10>, <ENTER>, < >";

// The selected quantity of increment mode: the character codes of F and P, or none.
inline constexpr int kIncrNone = 0;
inline constexpr int kIncrField = 'F';  // 70
inline constexpr int kIncrPhase = 'P';  // 80

// Field steps add 0.01 to the factor (1 % of the base field ratio), phase steps 1 degree.
inline constexpr double kFieldStep = 0.01;
inline constexpr double kPhaseStep = 1.0;

void increment(App& app);

// One Up (72) or Down (80) step of the selected quantity on the selected tower, then its
// cell is printed and marked again.
void incr(App& app, int incr, int ch_mod);
// Left (75) or Right (77): the mark moves with the selected tower. No bounds test here;
// increment keeps the selection within 1 to towers.
void move(App& app, int incr, int ch_cmd);
// Prints the selected tower's effective field ratio (70) or phase (80) in its cell and
// makes the cell blink; kIncrNone (no quantity chosen yet) makes both cells blink without
// printing. un_mark stops the blinking of the same cells. The stepped look of the
// tower's cells is renewed either way.
void mark(App& app, int ch);
void un_mark(App& app, int ch);

}  // namespace darock

// Increment mode: rocking one tower's field ratio or phase at a time.
#pragma once

namespace darock {

struct App;

// The increment-mode prompt, 79 characters; the bytes 0x18, 0x19, 0x11 and 0x10 show as
// an up arrow, a down arrow and triangles pointing left and right.
inline constexpr const char* kIncrPrompt =
    "PRESS: <F>ields, <P>hases,  INCR <\x18>, DECR <\x19>, <\x11-> TOWER # <-\x10>, <ENTER>, < >";

void increment(App& app);

}  // namespace darock

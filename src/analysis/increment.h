// Increment mode: rocking one tower's field ratio or phase at a time.
#pragma once

namespace darock {

struct App;

void increment(App& app);

}  // namespace darock

// The S command: which control explains today's readings.
#pragma once

namespace darock {

struct App;

void solver_cmd(App& app);

}  // namespace darock

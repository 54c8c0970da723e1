// The T command: every control against every monitoring point.
#pragma once

namespace darock {

struct App;

void sensitivity_view(App& app);

}  // namespace darock

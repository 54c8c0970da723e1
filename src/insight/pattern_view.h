// The P command: the horizontal-plane pattern, full screen.
#pragma once

namespace darock {

struct App;

void pattern_view(App& app);

}  // namespace darock

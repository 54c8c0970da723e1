// The licence data of the pattern on screen: the station, the tolerances and variance
// thresholds, each tower's licensed monitor values and each MP's limit and description.
#pragma once

namespace darock {

struct App;

void licence_view(App& app);

}  // namespace darock

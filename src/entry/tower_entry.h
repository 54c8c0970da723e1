// Tower data entry: the tower number and the tower edit menu.
#pragma once

namespace darock {

struct App;

int tower_no(App& app);
void array_data(App& app);

}  // namespace darock

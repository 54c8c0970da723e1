// The Files menu: screen dump, load and save of the array data file.
#pragma once

namespace darock {

struct App;

void files(App& app);

}  // namespace darock

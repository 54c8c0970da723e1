// The built-in user guide: its viewer and key word search.
#pragma once

namespace darock {

struct App;

int info_txt(App& app);

}  // namespace darock

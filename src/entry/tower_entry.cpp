#include "entry/tower_entry.h"

#include "shell/app.h"

namespace darock {

int tower_no(App&) { return 0; }
void array_data(App&) {}

}  // namespace darock

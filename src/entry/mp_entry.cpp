#include "entry/mp_entry.h"

#include "shell/app.h"

namespace darock {

int mp_no(App&) { return 0; }
void mp_data(App&) {}

}  // namespace darock

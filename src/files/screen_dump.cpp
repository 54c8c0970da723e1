#include "files/screen_dump.h"

#include "shell/app.h"

namespace darock {

void save_scrn_to_disk(App&) {}

}  // namespace darock

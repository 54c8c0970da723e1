#include "files/files_menu.h"

#include "shell/app.h"

namespace darock {

void files(App&) {}

}  // namespace darock

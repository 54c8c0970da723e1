#include "info/info_txt.h"

#include "shell/app.h"

namespace darock {

int info_txt(App&) { return 0; }

}  // namespace darock

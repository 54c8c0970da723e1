#include "analysis/increment.h"

#include "shell/app.h"

namespace darock {

void increment(App&) {}

}  // namespace darock

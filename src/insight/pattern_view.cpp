#include "insight/pattern_view.h"

#include "shell/app.h"

namespace darock {

// Not built yet: the key still answers like any key that is no command.
void pattern_view(App& app) { app.con.beep(); }

}  // namespace darock

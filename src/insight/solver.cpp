#include "insight/solver.h"

#include "shell/app.h"

namespace darock {

// Not built yet: the key still answers like any key that is no command.
void solver_cmd(App& app) { app.con.beep(); }

}  // namespace darock

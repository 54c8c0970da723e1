// What every routine works on: the one console and the one array state of the run.
#pragma once

#include "console/console.h"
#include "model/array_state.h"

namespace darock {

struct App {
    Console& con;
    ArrayState& st;
};

}  // namespace darock

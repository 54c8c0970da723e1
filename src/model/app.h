// What every routine works on: the one console and the one array state of the run.
#pragma once

#include "console/console.h"
#include "model/array_state.h"

namespace darock {

struct StationSession;

struct App {
    Console& con;
    ArrayState& st;
    // The station file the program has open, or none; owned by the main loop.
    StationSession* station = nullptr;
};

}  // namespace darock

// What every routine works on: the one console and the one array state of the run, and
// the licence of the array when one is known (a station file's pattern).
#pragma once

#include <string>

#include "console/console.h"
#include "model/array_state.h"
#include "model/licence.h"

namespace darock {

struct StationSession;

struct App {
    Console& con;
    ArrayState& st;
    const Licence* licence = nullptr;  // none: the P view shows the relative pattern
    // The station file the program has open, or none; owned by the main loop.
    StationSession* station = nullptr;
    // That station file's path, empty when none: no save of the program replaces it.
    std::string station_file{};
};

}  // namespace darock

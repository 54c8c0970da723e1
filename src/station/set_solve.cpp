#include "station/set_solve.h"

namespace darock {

std::string solve_json_of(const Pattern&, const ReadingSet&) {
    // The solver's verdict API is not in this tree yet; nothing is stored until it is.
    return {};
}

}  // namespace darock

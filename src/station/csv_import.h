// Reading sets from CSV text with the columns of `log show --format csv` (time, and any of
// pattern, verdict, mpN, ratioN, phaseN, current, note): every row checked, then all of them
// stored in one write, judged against the licence as the file holds it then, or none.
#pragma once

#include <string>
#include <vector>

#include "station/station_db.h"

namespace darock {

struct CsvImport {
    size_t stored = 0;
    // What was refused, each "line N: why" (values quoted as terminal text); a refusal of the
    // whole text (no header, a column unknown or given twice) is the only entry.
    std::vector<std::string> refused;
    // The file's refusal when the rows were sound but could not be stored.
    std::string write_error;
};

// The text may start with a UTF-8 byte order mark; its line ends may be CR LF.
CsvImport import_csv(StationDb& db, const std::string& text);

}  // namespace darock

// The logbook as CSV: what `log show --format csv` writes and `log import` reads back.
#pragma once

#include <string>
#include <vector>

#include "model/station.h"
#include "station/record.h"

namespace darock {

// The header time,pattern,verdict,mp1..mpM,ratio1,phase1..ratioT,phaseT,current,note and a
// row for each set (a damaged one with its time and the verdict "damaged" only); text fields
// as terminal text.
std::string logbook_csv(const std::vector<ReadingSet>& sets, int max_mp, int max_tower);

// Reads CSV text with a header naming its columns (time, and any of pattern, verdict, mpN,
// ratioN, phaseN, current, note): one reading set for each row, labelled "line N", in
// `first_pattern` unless its pattern column names another. False with the reason in `why`
// when the file as a whole is refused (an unknown column or one given twice, no time column,
// an open quote); a row that cannot be read (a number that is none, text that is not UTF-8
// or holds a control character) goes into `refused` ("line N: reason"). A UTF-8 byte order
// mark at the start is skipped. Every text quoted in a reason is terminal text.
bool parse_logbook_csv(const std::string& text, const std::string& first_pattern,
                       std::vector<PendingReading>& rows, std::vector<std::string>& refused,
                       std::string& why);

}  // namespace darock

// The logbook: the reading sets of the pattern on screen with their verdicts, newest first,
// scrolled like the guide; Enter shows one set whole.
#pragma once

#include <string>

#include "model/station.h"

namespace darock {

struct App;

inline constexpr char kLogbookLegend[] =
    "PRESS: Home End PgUp PgDn \x18 \x19  Enter=Show set  P=Proof  Esc=Quit            < >";
// 79 characters: the 80th cell of row 25 would scroll the screen.
static_assert(sizeof(kLogbookLegend) - 1 == 79);
inline constexpr int kLogbookRows = 22;  // rows 3 to 24

void logbook_view(App& app);

// The set's line in the list (80 characters at most): time, verdict, what is not in
// tolerance (or the highest MP), the note.
std::string logbook_row(const ReadingSet& r);

// The set whole as text lines: its verdicts per MP and tower and the solver's verdict.
std::string reading_set_text(const ReadingSet& r);

// "IN TOLERANCE", "OUT OF TOLERANCE", "AT VARIANCE".
std::string verdict_words(const std::string& verdict);

}  // namespace darock

// The monitoring report: one self-contained HTML document (inline CSS and SVG, no script, no
// font, image or link from a network) of a station's records over a period, laid out to print
// on Letter and A4: the station and its licence, the period's reading sets, the latest set in
// full, the trend charts, the licensed pattern, what the rules ask for each set not in
// tolerance, the latest partial proof and a sign-off block.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/proof.h"
#include "model/station.h"

namespace darock {

struct ReportPattern {
    Pattern pattern;
    std::vector<ReadingSet> sets;  // the period's, oldest first, voided and superseded ones too
    std::vector<LogEvent> events;  // the engineer's entries of the period, oldest first
    // The latest partial proof and the full proof it was measured against, when there is one.
    std::optional<PartialProof> partial;
    std::optional<FullProof> full;
};

struct ReportInput {
    Station station;
    std::string file;                     // the station file, as named on the command line
    std::vector<ReportPattern> patterns;  // in the file's order
    std::string since, until;             // the period's first and last day, "YYYY-MM-DD"
    std::string made;                     // when the report was made, "YYYY-MM-DDTHH:MM"
};

std::string monitoring_report_html(const ReportInput& in);

// The default period: the 31 days up to and including the day of the last set, a time or a
// date (or of
// `today` when there is none); "YYYY-MM-DD" each.
void default_period(const std::string& last_set_time, const std::string& today, std::string& since,
                    std::string& until);

}  // namespace darock

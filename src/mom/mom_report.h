// The model's results as a table of text (80 columns, for the terminal and the program's
// model view) and as JSON with fixed keys.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mom/mom_model.h"

namespace darock::mom {

struct ReportHead {
    std::string what;            // the station and pattern, or the array file
    bool power_assumed = false;  // the power was no one's but the default
};

// The words on the model's assumptions, shown wherever its numbers are.
extern const char* const kAssumptions;

std::vector<std::string> text_report(const ModelResult& r, const ReportHead& head);
nlohmann::json json_report(const ModelResult& r, const ReportHead& head);

// "41.95 +j24.44": a complex impedance as engineers write it.
std::string ohms_text(Complex z);

}  // namespace darock::mom

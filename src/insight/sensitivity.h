// The T command: every control against every monitoring point on one screen. The table
// and the data check are plain data as well, so a printed report can use the same
// numbers as the view.
#pragma once

#include <string>
#include <vector>

namespace darock {

struct App;
struct ArrayState;

// Which towers and monitoring points the table and the envelope can use.
struct DataCheck {
    // At least one tower, every tower 1..towers complete, at least one complete point.
    bool ok = false;
    std::vector<int> mps;       // the complete monitoring points 1..mps, increasing
    std::vector<int> left_out;  // the points 1..mps that still lack a value
    // What is missing, one line each: the incomplete towers and points, or that
    // there are none.
    std::vector<std::string> missing;
};
DataCheck check_data(const ArrayState& st);

struct SensRow {
    int tower = 0;
    bool phase = false;       // false: the field ratio step, true: the phase step
    std::string label;        // "TWR n FLD +1%" or "TWR n PH +1 DEG"
    std::vector<double> pct;  // one per point of DataCheck::mps
};

struct SensTable {
    DataCheck data;
    // |E| at each point with the adjustments now in force: the "before" of every step.
    std::vector<double> now;
    // Tower 1 field, tower 1 phase, tower 2 field, ... Each cell is
    // 100 * (|E| after the one step / |E| before - 1); NaN at a point whose field is
    // 0.0 now (a perfect null), where no percentage exists.
    std::vector<SensRow> rows;
    // Per point: the row with the largest change either way (the first of equals),
    // -1 at a null point.
    std::vector<int> largest;
};
SensTable sens_table(const ArrayState& st);

// A change in percent as the table shows it: six columns, a leading blank, two decimals
// while they fit ("+1.00", " 0.00" for anything that rounds to zero), fewer for larger
// changes, "*over*" beyond 99999 and "  ----" for NaN.
std::string pct_cell(double pct);

void sensitivity_view(App& app);

}  // namespace darock

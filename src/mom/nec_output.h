// Reading nec2c's output: the tables the model needs from each run (the input parameters of
// every source, the current of every segment, the horizontal-plane pattern when asked for).
// The text is treated as untrusted: a row is taken only when it has every column as a
// finite number; anything else ends its table.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace darock::mom {

struct SourceRow {
    int tag = 0, seg = 0;
    std::complex<double> v, i, z;
    double power_w = 0.0;
};

struct SegmentRow {
    int seg = 0, tag = 0;
    double x = 0, y = 0, z = 0, length = 0;  // as printed: wavelengths
    std::complex<double> i;
};

struct PatternRow {
    double theta = 0, phi = 0;  // degrees, theta from the zenith, phi from x toward y
    double total_db = 0;
    double etheta_mag = 0, etheta_phase_deg = 0;  // V/m
};

struct RunTables {
    std::vector<SourceRow> sources;
    std::vector<SegmentRow> segments;
    std::vector<PatternRow> pattern;
};

struct NecOutput {
    bool ok = false;
    std::vector<RunTables> runs;  // in the order of the deck's runs
    std::string error;
};

NecOutput parse_nec_output(const std::string& text);

}  // namespace darock::mom

// `darock pattern`: the pattern of an array data file as a table of the licensed
// theoretical, standard and augmented fields, or as an SVG picture.
#pragma once

#include <cstdio>
#include <string>

#include "model/licence.h"

namespace darock {

struct ArrayState;

enum class TableFormat { Text, Csv, Json };

// What the options ask for, over what the file holds.
struct PatternOptions {
    std::string file;
    std::string svg_out;  // empty: no picture
    bool table = false;
    bool db = false;  // the picture on a decibel scale
    TableFormat format = TableFormat::Text;
    double elevation = 0.0;
    double step = 5.0;
};

// The table of `st` with the licence, at the options' elevation and step; "" with `why`
// set when it cannot be computed.
std::string format_pattern_table(const ArrayState& st, const Licence& lic,
                                 const PatternOptions& opt, std::string& why);

}  // namespace darock

// What the station, log and trend commands share: numbers and N=VALUE pairs of the command
// line, the station file opened with the commands' messages, the output written whole.
#pragma once

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "files/array_file.h"
#include "model/station.h"
#include "station/station_db.h"

namespace darock::station_cmd {

inline constexpr int kOk = 0, kRefused = 1, kNotInTolerance = 3;

inline constexpr const char* kStatus =
    "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
    "2 for a usage error.";

// The usage message of `command` with `why`; returns the usage status.
int usage(std::FILE* err, const std::string& why, const char* command);

// A whole string as a finite decimal number, blanks around it allowed.
std::optional<double> number(std::string_view s);
std::optional<int> whole(std::string_view s);

// "N=VALUE" split at the first '='.
bool split_eq(const std::string& s, int& n, std::string& value);
std::vector<std::string> split(const std::string& s, char sep);

// "RATIO/PHASE" with either part empty.
bool monitor_value(const std::string& s, std::optional<double>& ratio,
                   std::optional<double>& phase);

// The station file, or null after the message; `for_writing` refuses a read-only file.
std::unique_ptr<StationDb> open_db(const std::string& path, std::FILE* err, bool for_writing);

// The pattern named (in any case), or the first one; false after the message.
bool pick_pattern(StationDb& db, const std::string& name, Pattern& p, std::FILE* err);

// Writes `text` whole to `out`: kOk, or kRefused after the message.
int write_out(std::FILE* out, std::FILE* err, const std::string& text);

// An array data file through the array source; false after its message.
bool read_array(const std::string& name, ArrayFileData& data, std::FILE* err);

nlohmann::json opt_json(const std::optional<double>& x);

// An option that takes a value.
OptionSpec value(const char* name, const char* v, const char* help, bool repeat = false);

// station show: the station file, all but the readings, as text or JSON.
int station_show(const Args& a, std::FILE* out, std::FILE* err);

}  // namespace darock::station_cmd

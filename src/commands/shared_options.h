// The options more than one command takes, each read and checked by one parser: the same
// text is taken or refused, with the same words, by every command that has the option.
// Each has an OptionSpec for the command table (its check is its parser) and a typed
// parser for the command's run function.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "model/licence.h"
#include "model/station.h"
#include "station/station_db.h"

namespace darock {

// --height T=G | T=top:A,B | T=sect:A,B,C,D: tower T's form and its constants, electrical
// degrees, none below 0.
struct HeightValue {
    int tower = 0;
    TowerKind kind = TowerKind::Plain;
    double a = 0, b = 0, c = 0, d = 0;  // Plain: a = G
};
std::optional<HeightValue> parse_height(const std::string& text, std::string& why);
TowerHeight tower_height(const HeightValue& h);  // as the licence's pattern takes it

// --aug AZ/SPAN/MV: the centre (wrapped into 0 to below 360), a span above 0 up to 360 and
// a radiation above 0.
std::optional<Augmentation> parse_aug(const std::string& text, std::string& why);

// --meter-accuracy PCT: the field meter's +/- percent.
std::optional<double> parse_meter_accuracy(const std::string& text, std::string& why);

// --monitor-accuracy R/P: the antenna monitor's +/- ratio percent and +/- phase degrees.
struct MonitorAccuracy {
    double ratio_pct = 0, phase_deg = 0;
};
std::optional<MonitorAccuracy> parse_monitor_accuracy(const std::string& text, std::string& why);

// --monitor T=RATIO/PHASE: tower T's antenna-monitor ratio and phase, either part may be
// left out (T=1.02/ or T=/-3.5); the ratio above 0.
struct MonitorValueArg {
    int tower = 0;
    std::optional<double> ratio, phase;
};
std::optional<MonitorValueArg> parse_monitor_value(const std::string& text, std::string& why);

// --current AMPS and --licensed-current AMPS: a common-point current above 0.
std::optional<double> parse_current(const std::string& text, std::string& why);

// --current-accuracy PCT: the common-point ammeter's +/- percent.
std::optional<double> parse_current_accuracy(const std::string& text, std::string& why);

// --monitor-reference T: the antenna monitor's reference tower, 1 to 6.
std::optional<int> parse_tower(const std::string& text, std::string& why);

// A decimal number and nothing else, finite.
std::optional<double> parse_number(const std::string& text);

OptionSpec height_option();
OptionSpec aug_option();
OptionSpec meter_accuracy_option();
OptionSpec monitor_accuracy_option();
OptionSpec monitor_value_option(const std::string& help);  // repeatable
OptionSpec current_option();
OptionSpec licensed_current_option();
OptionSpec current_accuracy_option();
OptionSpec monitor_reference_option();
OptionSpec pattern_option();  // --pattern NAME, a station file's pattern in any case
OptionSpec format_option(const std::vector<std::string>& allowed);  // the first the default

// The option's value or the default format (the first allowed).
std::string format_of(const Args& a, const std::vector<std::string>& allowed);

// The station file a command reads or changes, opened with the command's messages on `err`
// (a refusal, a read-only file asked to change, the wait for another program's lock);
// null when it cannot be used.
std::unique_ptr<StationDb> open_db(const std::string& path, std::FILE* err, bool for_writing);

}  // namespace darock

/*
 * Parses command-line text, opens the station file and writes finished output for several
 * commands. The parsing functions print nothing: failure comes back as an empty optional or false,
 * so the caller words the message. The functions that open, look up, load or write print their own
 * line to `err`, so their callers only have to pass the failure on.
 */
#include "commands/station_common.h"

#include <climits>
#include <cmath>

#include "console/console.h"
#include "console/number_text.h"
#include "source/array_source.h"

namespace darock::station_cmd {

int usage(std::FILE* err, const std::string& why, const char* command) {
    return usage_error(err, command, why);
}

std::optional<double> number(std::string_view s) {
    double v = 0.0;
    if (!entry_double(s, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> whole(std::string_view s) {
    long v = 0;
    // The range is tested while the value is still a long, because the cast could not report a
    // loss: where long has 64 bits, 2147483648 is refused here.
    if (!entry_long(s, v) || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

bool split_eq(const std::string& s, int& n, std::string& value) {
    size_t eq = s.find('=');
    if (eq == std::string::npos) return false;
    // Both outputs stay untouched unless N is a whole number. "3=1=2" gives 3 and "1=2"; "3="
    // gives an empty value and still succeeds.
    auto k = whole(std::string_view(s).substr(0, eq));
    if (!k) return false;
    n = *k;
    value = s.substr(eq + 1);
    return true;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> v;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        // Empty parts are kept: "a//b" gives three parts, and an empty string gives one empty
        // part, so the result has at least one element.
        v.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return v;
        from = at + 1;
    }
}

bool monitor_value(const std::string& s, std::optional<double>& ratio,
                   std::optional<double>& phase) {
    auto parts = split(s, '/');
    if (parts.size() != 2 || (parts[0].empty() && parts[1].empty())) return false;
    // Cleared first so that an empty part reads as absent: "1.02/" leaves only the ratio set. The
    // outputs count only when true is returned, since a bad phase is found after the ratio is
    // stored.
    ratio.reset();
    phase.reset();
    if (!parts[0].empty() && !(ratio = number(parts[0]))) return false;
    if (!parts[1].empty() && !(phase = number(parts[1]))) return false;
    return true;
}

std::unique_ptr<StationDb> open_db(const std::string& path, std::FILE* err, bool for_writing) {
    StationDb::Status status;
    std::string why;
    auto db = StationDb::open(path, status, why);
    if (!db) {
        std::fprintf(err, "darock: %s: %s\n", path.c_str(), why.c_str());
        return nullptr;
    }
    if (for_writing && db->read_only()) {
        std::fprintf(err, "darock: %s: the station file is read-only\n", path.c_str());
        return nullptr;
    }
    // The callback can run after this function has returned, so it holds its own copy of `path`;
    // `err` must stay open as long as the database is used.
    db->on_wait([err, path] {
        std::fprintf(err, "darock: %s is locked by another program; waiting for it\n",
                     path.c_str());
    });
    return db;
}

bool pick_pattern(StationDb& db, const std::string& name, Pattern& p, std::FILE* err) {
    std::string why;
    if (find_pattern(db, name, p, why)) return true;
    std::fprintf(err, "darock: %s\n", why.c_str());
    return false;
}

int write_out(std::FILE* out, std::FILE* err, const std::string& text) {
    // The flush belongs to the test: a buffered fwrite can succeed and the disk prove full only
    // when the buffer is written out.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        std::fprintf(err, "darock: cannot write the output\n");
        return kRefused;
    }
    return kOk;
}

bool read_array(const std::string& name, ArrayFileData& data, std::FILE* err) {
    ArraySource src;
    std::string why;
    if (load_array_source(name, {}, src, why) != SourceStatus::kLoaded) {
        std::fprintf(err, "darock: %s\n", why.c_str());
        return false;
    }
    data = src.data;
    return true;
}

nlohmann::json opt_json(const std::optional<double>& x) {
    return x ? nlohmann::json(*x) : nlohmann::json(nullptr);
}

OptionSpec value(const char* name, const char* v, const char* help, bool repeat) {
    return OptionSpec{name, v, help, repeat, {}};
}

}  // namespace darock::station_cmd

// libFuzzer target: a station file darock did not write, opened and read the ways darock
// reads one: the station and every pattern, the reading sets with the logbook's rows and the
// sets' text, the trend as text, JSON and SVG, then a CSV import and the sets again.
//
// The input's first byte says how the file is made from the rest:
//  - even: the rest is the file's bytes as they are (seeds: real station files);
//  - odd: the rest edits a sound station file (three sets, every kind of row) through SQL with
//    bound values: records of a table, a column, a row, a kind and a value (NULL, a whole
//    number, a real, text, a blob, a row deleted, or a text replaced inside the value, which
//    reaches into the JSON). After a 0xFF byte in that mode, the rest is a CSV file to import.
//
// Besides the sanitizers' checks: every text for the terminal is valid UTF-8 without a control
// character but the line end; the JSON parses; the SVG is well-formed XML; a file that
// passes SQLite's integrity check before the import still does after it.
#include <expat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "commands/command_table.h"
#include "console/safe_text.h"
#include "files/array_file.h"
#include "station/logbook_csv.h"
#include "station/logbook_view.h"
#include "station/record.h"
#include "station/station_db.h"
#include "station/station_pattern.h"
#include "station/trend.h"

namespace {

using namespace darock;
namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "station_fuzz: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

void terminal_safe(const std::string& s, const char* where) {
    if (!valid_utf8(s)) fail("not UTF-8", where);
    for (char c : s)
        if ((static_cast<unsigned char>(c) < 32 && c != '\n') || c == 0x7f)
            fail("a control character", std::string(where) + ": " + s);
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xC2 &&
            static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            fail("a C1 control character", where);
}

void json_parses(const std::string& s, const char* where) {
    if (!nlohmann::json::accept(s)) fail("JSON that does not parse", std::string(where) + s);
}

void well_formed(const std::string& doc) {
    XML_Parser p = XML_ParserCreate("UTF-8");
    bool ok = XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    if (!ok) fail("SVG that is not well-formed", doc);
}

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A directory of this process's own, removed at exit (the name outlives every static, so
// that the exit handler can still use it).
const std::string& work_dir() {
    static const std::string* dir = [] {
        std::string base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        auto* d = new std::string(base + "/darock-station-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*dir, ec);
        });
        return d;
    }();
    return *dir;
}

// The example array (three towers, three MPs) as an array data file.
const char kArray[] =
    "FUZZ \x82T\x82\r\n 3\r\n 3\r\n 1.000\r\n 1.890\r\n 1.000\r\n-128.5\r\n   0.0\r\n 128.5\r\n"
    "   0.0\r\n 285.0\r\n 285.0\r\n   0.0\r\n 110.0\r\n 220.0\r\n 0\r\n 0\r\n 0\r\n   5.0\r\n"
    " 225.0\r\n 350.0\r\n  8.20\r\n  4.30\r\n  4.10\r\n 0\r\n 0\r\n 0\r\n";

// A sound station file made by darock itself: limits, monitor values, a height, an
// augmentation, a second pattern and three sets with MP, monitor and current readings.
const std::string& sound_file() {
    static const std::string bytes = [] {
        std::string f = work_dir() + "/sound.darock";
        fs::remove(f);
        ArrayFileParse parsed = parse_array_file(kArray);
        if (!parsed.data) fail("the sound file's array");
        Station s{"KFUZ", 1000.0, "Here", "notes"};
        Pattern p = pattern_from_array(*parsed.data, "DAY");
        p.mps[0].limit = 9.5;
        p.mps[1].limit = 5.2;
        p.mps[0].description = "Bridge \xc3\xa9";
        p.towers[1].monitor_ratio = 1.89;
        p.towers[1].monitor_phase = 128.5;
        p.towers[0].height_deg = 120.0;
        p.augmentations = {{350.0, 30.0, 70.0}};
        StationDb::Status st;
        std::string why;
        auto db = StationDb::create(f, s, p, st, why);
        if (!db) fail("the sound file", why);
        Pattern night = pattern_from_array(*parsed.data, "NIGHT");
        if (!db->store_pattern(night)) fail("the second pattern");
        for (int d = 1; d <= 3; ++d) {
            ReadingSet r;
            r.time = "2026-12-0" + std::to_string(d) + "T08:00";
            r.mps = {{1, 8.0 + d * 0.1}, {2, 4.3}};
            r.towers = {{2, 1.89, 128.5 + d * 0.2}};
            r.common_point_a = 4.4;
            r.note = d == 2 ? "windy, \"gusts\"" : "";
            if (!record_reading(*db, s, p, r, why)) fail("a sound set", why);
        }
        db.reset();
        return slurp(f);
    }();
    return bytes;
}

struct Column {
    const char* table;
    const char* column;
};
const Column kColumns[] = {
    {"station", "call_sign"},
    {"station", "freq_khz"},
    {"station", "location"},
    {"station", "notes"},
    {"station", "meter_accuracy_pct"},
    {"station", "monitor_ratio_acc_pct"},
    {"station", "monitor_phase_acc_deg"},
    {"pattern", "name"},
    {"pattern", "location"},
    {"pattern", "tol_ratio_pct"},
    {"pattern", "var_mp_pct"},
    {"pattern", "power_kw"},
    {"pattern", "loss_ohms"},
    {"pattern", "rms_mv_m"},
    {"pattern", "licensed_current_a"},
    {"pattern", "monitor_reference"},
    {"tower", "n"},
    {"tower", "fld"},
    {"tower", "ph"},
    {"tower", "flags"},
    {"tower", "monitor_ratio"},
    {"tower", "monitor_phase"},
    {"tower", "height_deg"},
    {"tower", "kind"},
    {"tower", "a"},
    {"mp", "n"},
    {"mp", "bearing"},
    {"mp", "reference"},
    {"mp", "flags"},
    {"mp", "description"},
    {"mp", "limit_mv_m"},
    {"augmentation", "centre_deg"},
    {"augmentation", "span_deg"},
    {"augmentation", "value_mv_m"},
    {"reading_set", "pattern_id"},
    {"reading_set", "time"},
    {"reading_set", "common_point_a"},
    {"reading_set", "note"},
    {"reading_set", "verdict"},
    {"reading_set", "verdict_json"},
    {"reading_set", "solve_json"},
    {"mp_reading", "set_id"},
    {"mp_reading", "n"},
    {"mp_reading", "field"},
    {"tower_reading", "n"},
    {"tower_reading", "ratio"},
    {"tower_reading", "phase"},
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Reads a length-prefixed run of bytes.
std::string_view take(std::string_view& in) {
    if (in.empty()) return {};
    size_t n = static_cast<uint8_t>(in[0]);
    in.remove_prefix(1);
    n = std::min(n, in.size());
    std::string_view v = in.substr(0, n);
    in.remove_prefix(n);
    return v;
}

// Applies the edit records to the file; what follows a 0xFF table byte is the CSV.
std::string edit(const std::string& path, std::string_view in) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("the harness cannot open the file");
    sqlite3_exec(db,
                 "PRAGMA synchronous = OFF; PRAGMA ignore_check_constraints = 1; "
                 "PRAGMA foreign_keys = OFF;",
                 nullptr, nullptr, nullptr);
    std::string csv;
    while (in.size() >= 4) {
        uint8_t which = static_cast<uint8_t>(in[0]);
        if (which == 0xFF) {
            csv.assign(in.substr(1));
            break;
        }
        const Column& c = kColumns[which % kColumnCount];
        int row = static_cast<uint8_t>(in[1]) % 8;
        int kind = static_cast<uint8_t>(in[2]) % 7;
        in.remove_prefix(3);
        std::string where = std::string(" WHERE rowid = (SELECT rowid FROM ") + c.table +
                            " ORDER BY rowid LIMIT 1 OFFSET ?2)";
        std::string sql;
        if (kind == 5)
            sql = std::string("DELETE FROM ") + c.table + where;
        else if (kind == 6)
            sql = std::string("UPDATE ") + c.table + " SET " + c.column + " = replace(" + c.column +
                  ", ?1, ?3)" + where;
        else
            sql = std::string("UPDATE ") + c.table + " SET " + c.column + " = ?1" + where;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail("harness SQL");
        std::string_view v = take(in);
        int64_t whole = 0;
        double real = 0;
        std::memcpy(&whole, v.data(), std::min(v.size(), sizeof whole));
        std::memcpy(&real, v.data(), std::min(v.size(), sizeof real));
        switch (kind) {
            case 0:
                sqlite3_bind_null(s, 1);
                break;
            case 1:
                sqlite3_bind_int64(s, 1, whole);
                break;
            case 2:
                sqlite3_bind_double(s, 1, real);
                break;
            case 4:
                sqlite3_bind_blob(s, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_text(s, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                break;
        }
        sqlite3_bind_int(s, 2, row);
        if (kind == 6) {
            std::string_view by = take(in);
            sqlite3_bind_text(s, 3, by.data(), static_cast<int>(by.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return csv;
}

std::string read_back(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// The commands on the file: what they write to the terminal is text, their JSON parses and
// their SVG is XML.
void commands(const std::string& path) {
    const std::string svg = work_dir() + "/t.svg";
    const std::vector<std::vector<std::string>> runs = {
        {"station", "show", path},
        {"station", "show", path, "--format", "json"},
        {"station", "check", path},
        {"log", "show", path},
        {"log", "show", path, "--format", "csv"},
        {"log", "show", path, "--format", "json"},
        {"log", "show", path, "--since", "2026-12-02", "--until", "2026-12-02"},
        {"trend", path, "--format", "json", "--svg", svg},
        {"trend", path, "--pattern", "NIGHT"},
    };
    for (const auto& args : runs) {
        fs::remove(svg);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        int status = run_command(args, out, err);
        std::string o = read_back(out), e = read_back(err);
        terminal_safe(e, "a command's standard error");
        bool json = std::find(args.begin(), args.end(), "json") != args.end();
        if (status == 0 && json) json_parses(o, "a command's JSON");
        if (!json) terminal_safe(o, "a command's standard output");
        if (status == 0 && std::find(args.begin(), args.end(), svg) != args.end())
            well_formed(slurp(svg));
    }
}

// Everything darock reads from the file, with the properties of what it writes.
void read_all(StationDb& db) {
    Station s;
    if (db.load_station(s)) {
        terminal_safe(terminal_text(s.call_sign), "call sign");
        for (char c : screen_text(s.location))
            if (static_cast<unsigned char>(c) < 32) fail("a control byte for the screen");
    }
    std::vector<std::string> names;
    if (!db.pattern_names(names)) return;
    for (const std::string& n : names) {
        Pattern p;
        if (!db.load_pattern(n, p)) continue;
        // What the screen and an export are given.
        ArrayState st = state_of(p);
        std::string file = format_array_file(st);
        if (!parse_array_file(file).data) fail("an export that does not load again", file);
        std::vector<ReadingSet> sets;
        if (!db.load_readings(p.name, "", "", sets)) continue;
        for (const ReadingSet& r : sets) {
            std::string row = logbook_row(r);
            if (row.size() > 80) fail("a logbook row over 80 cells");
            for (char c : row)
                if (static_cast<unsigned char>(c) < 32) fail("a control byte in a logbook row");
            terminal_safe(reading_set_text(r), "set text");
        }
        Trend tr = compute_trend(p, sets);
        std::string text = trend_text(tr);
        terminal_safe(text, "trend text");
        // Below the title line, which names the pattern.
        std::string figures = text.substr(text.find('\n'));
        if (figures.find("nan") != std::string::npos || figures.find("inf") != std::string::npos)
            fail("a number that is none in the trend", text);
        json_parses(trend_json(tr), "trend json");
        well_formed(trend_svg(tr, s.call_sign + " pattern " + p.name));
    }
    std::vector<ReadingSet> all;
    db.load_readings("", "2026-12-02", "2026-12-03~", all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string path = work_dir() + "/in.darock";
    fs::remove(path);
    fs::remove(path + "-journal");
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string csv;
    if (data[0] % 2 == 0) {
        spit(path, in);
    } else {
        spit(path, sound_file());
        csv = edit(path, in);
    }
    StationDb::Status st;
    std::string why;
    auto db = StationDb::open(path, st, why);
    if (!db) {
        if (why.empty()) fail("a refusal without a reason");
        terminal_safe(why, "refusal");
        return 0;
    }
    read_all(*db);
    commands(path);
    bool sound = db->integrity_check() == "ok";
    if (csv.empty())
        csv = "time,mp1,ratio2,phase2,current,note\n2026-12-09T08:00,8.1,1.9,128,4,x\n";
    std::vector<PendingReading> batch;
    std::vector<std::string> refused;
    if (parse_logbook_csv(csv, "DAY", batch, refused, why)) {
        Station s;
        record_readings(*db, s, batch, refused, why);
    }
    terminal_safe(why, "import refusal");
    for (const std::string& r : refused) terminal_safe(r, "import refusal");
    if (sound && db->integrity_check() != "ok") fail("an import damaged a sound file");
    read_all(*db);
    return 0;
}

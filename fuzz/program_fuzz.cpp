// libFuzzer target: the whole program on the scripted backend. The input is an array data
// file and then keys: two bytes (little-endian) give the file's length, that many bytes
// are the file, loaded as if named on the command line, and every byte after them is a
// key (a zero byte and the byte after it are one extended key).
//
// After every key, besides the sanitizers' checks:
//  - no cell shows "nan" or "inf" (a number that is not one);
//  - the screen never scrolled (no text ran past the bottom right corner);
//  - on the analysis screen, the frame and the labels of both tables are as drawn (no
//    value ran out of its cell, no message out of its row);
//  - the SVG picture of the state is well-formed XML, and the JSON report parses, both
//    without "nan" or "inf"; the text report holds neither.
//
// File names typed into the program cannot hold '/' here ('/' becomes '?', the other key
// of the guide), so that every file it saves stays in the private working directory. The
// letters a, f, i and n, typed or in the file, are taken as capitals, so that no text of
// the user's own (a location, a file name, an entry) can spell "nan" or "inf"; every
// command letter works in either case.
#include <expat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "analysis/analysis_screen.h"
#include "commands/report.h"
#include "console/console.h"
#include "console/scripted_backend.h"
#include "insight/pattern.h"
#include "model/app.h"
#include "model/array_state.h"
#include "model/layout.h"
#include "shell/main_loop.h"

namespace {

using namespace darock;
namespace fs = std::filesystem;

constexpr const char* kInputName = "in.dat";

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "program_fuzz: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

__attribute__((no_sanitize("coverage"))) bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "nan" or "inf" as a word of its own: what printf's %f makes of a number that is not one
// ("-nan", "inf"); words such as "information" do not count.
// The checks are not instrumented: their coverage would only crowd out the program's.
__attribute__((no_sanitize("coverage"))) bool has_non_number(std::string_view s) {
    const char* p = s.data();
    for (std::size_t i = 0; i + 3 <= s.size(); ++i) {
        bool hit = (p[i] == 'n' && p[i + 1] == 'a' && p[i + 2] == 'n') ||
                   (p[i] == 'i' && p[i + 1] == 'n' && p[i + 2] == 'f');
        if (!hit) continue;
        bool before = i > 0 && is_letter(p[i - 1]);
        bool after = i + 3 < s.size() && is_letter(p[i + 3]);
        if (!before && !after) return true;
    }
    return false;
}

uint8_t without_nan_letters(uint8_t c) {
    return c == 'a' || c == 'f' || c == 'i' || c == 'n' ? static_cast<uint8_t>(c - 32) : c;
}

bool xml_well_formed(const std::string& doc) {
    XML_Parser p = XML_ParserCreate("UTF-8");
    bool ok = XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
}

// The empty analysis screen as drawn, for the frame of its value rows.
struct Reference {
    Screen screen;
    Reference() {
        ScriptedBackend be;
        Console con(be);
        ArrayState st;
        App app{con, st};
        draw_analysis_screen(app);
        screen = con.screen();
    }
};

const Reference& reference() {
    static Reference r;
    return r;
}

// The rows of the two tables; the message row between them is free.
constexpr int kFirstTableRow = 4, kLastTableRow = 24;

__attribute__((no_sanitize("coverage"))) void check_screen(const Screen& s) {
    if (s.scroll_count() != 0) fail("the screen scrolled", s.to_string());
    const screen_type& cells = s.cells();
    const screen_type& ref = reference().screen.cells();
    for (const auto& row : cells) {
        char text[kCols];
        for (int x = 0; x < kCols; ++x) text[x] = static_cast<char>(row[x].ch);
        if (has_non_number(std::string_view(text, kCols)))
            fail("a cell shows nan or inf", s.to_string());
    }
    for (int x = 0; x < kCols; ++x)
        if (cells[0][x].ch != ref[0][x].ch) return;  // another view is shown
    for (int y = kFirstTableRow; y <= kLastTableRow; ++y) {
        if (y == kMessageRow) continue;
        for (int x = 0; x < kCols; ++x) {
            uint8_t want = ref[y - 1][x].ch;
            if (want != ' ' && cells[y - 1][x].ch != want)
                fail("a value or a message ran out of its place", s.to_string());
        }
    }
}

void check_outputs(const ArrayState& st) {
    std::ostringstream svg;
    write_pattern_svg(st, svg);
    if (!xml_well_formed(svg.str())) fail("the SVG is not well-formed", svg.str());
    if (has_non_number(svg.str())) fail("the SVG holds nan or inf", svg.str());
    std::string json = format_report(st, kInputName, ReportFormat::Json);
    if (!nlohmann::json::accept(json)) fail("the JSON report does not parse", json);
    if (has_non_number(json)) fail("the JSON report holds nan or inf", json);
    std::string text = format_report(st, kInputName, ReportFormat::Text);
    if (has_non_number(text)) fail("the text report holds nan or inf", text);
}

struct Run {
    ScriptedBackend be;
    Console con{be};
    ArrayState st;
    App app{con, st};
    ArrayState checked;  // the state whose outputs were checked last
    bool any_checked = false;

    void after_key() {
        check_screen(con.screen());
        if (any_checked && st == checked) return;  // the same state gives the same outputs
        check_outputs(st);
        checked = st;
        any_checked = true;
    }
};

void clear_directory() {
    // Whatever the session saved; the next input starts from an empty directory.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(".", ec)) fs::remove_all(e.path(), ec);
}

}  // namespace

std::string& work_dir() {
    static std::string dir;
    return dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/darock-program-fuzz-XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) fail("no private directory");
    work_dir() = tmpl;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(work_dir(), ec);
    });
    reference();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::size_t len = size >= 2 ? (data[0] | (data[1] << 8)) : 0;
    std::size_t start = size >= 2 ? 2 : size;
    if (len > size - start) len = size - start;
    {
        std::string file(reinterpret_cast<const char*>(data + start), len);
        for (char& c : file) c = static_cast<char>(without_nan_letters(static_cast<uint8_t>(c)));
        std::ofstream f(kInputName, std::ios::binary | std::ios::trunc);
        f.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    Run run;
    run.be.then([&run] { run.after_key(); });  // the load itself
    for (std::size_t i = start + len; i < size; ++i) {
        auto key = static_cast<char>(data[i] == '/' ? '?' : without_nan_letters(data[i]));
        if (key == 0 && i + 1 < size) {
            run.be.ext(data[++i]);
        } else {
            run.be.type(std::string_view(&key, 1));
        }
        run.be.then([&run] { run.after_key(); });
    }
    try {
        darock_main(run.app, kInputName);
    } catch (const ScriptEnd&) {
    }
    run.after_key();
    clear_directory();
    return 0;
}

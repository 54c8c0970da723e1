#include "insight/sensitivity.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "analysis/increment.h"
#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "insight/envelope.h"
#include "model/app.h"

namespace darock {

namespace {

// The names of the values a flag byte still lacks, as ", "-separated words.
std::string lacking(uint8_t flags, const std::pair<uint8_t, const char*>* names, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (!(flags & names[i].first)) continue;
        s += s.empty() ? ": " : ", ";
        s += names[i].second;
    }
    return s;
}

constexpr std::pair<uint8_t, const char*> kTowerValues[] = {
    {kMissFld, "FIELD RATIO"}, {kMissPh, "PHASE"}, {kMissAz, "AZIMUTH"}, {kMissSp, "SPACING"}};
constexpr std::pair<uint8_t, const char*> kMpValues[] = {{kMissMpAz, "AZIMUTH"},
                                                         {kMissMpFld, "FIELD"}};

// The view. Row 1 the title, row 2 the point numbers, then two rows per tower, the
// envelope, the readings, and the key line on row 25. A point's cell is 7 columns: a blank
// that keeps it apart from its neighbour, then the 6 of a value, so that even "*over*"
// stands alone. Ten points fill columns 11 to 80; the labels keep the 10 before them, and
// the title gives the step sizes they leave out.
constexpr int kTitleRow = 1;
constexpr int kHeadRow = 2;
constexpr int kFirstRow = 3;
constexpr int kLastRow = 24;
constexpr int kCellW = 7;
constexpr int kValueW = 6;
constexpr int cell_x(int k) {
    return 11 + kCellW * k;
}  // k-th shown point, from 0
// The value's own 6 columns within the cell.
constexpr int value_x(int k) {
    return cell_x(k) + kCellW - kValueW;
}
static_assert(cell_x(kMaxMps - 1) + kCellW - 1 <= 80);

constexpr std::string_view kSensTitle =
    " ONE STEP (FLD +1 %, PH +1 DEG) FROM THE PRESENT ADJUSTMENTS: % CHANGE OF MP FLD";
static_assert(kSensTitle.size() <= 80);
constexpr const char* kControlHead = "CONTROL";
constexpr const char* kLowLabel = "LOW %REF";
constexpr const char* kHighLabel = "HIGH %REF";
constexpr const char* kEnvCaption =
    "ENVELOPE, %% OF REF: EVERY TWR FLD +/-%g %% AND PH +/-%g DEG OF BASE, AT ONCE";
constexpr const char* kReadCaption =
    "S READINGS IN % OF MP FLD; OUTSIDE THE ENVELOPE: NOT THE ARRAY ALONE";
constexpr const char* kVerdict = "MP %d reading %.1f %% %s %.1f to %.1f";
constexpr const char* kVerdictShort = "MP %d %.1f %% %s %.1f to %.1f";
constexpr const char* kNoRef = "MP %d reading: no reference field to compare";
constexpr const char* kNothing =
    "NOTHING TO SHOW: EVERY TOWER AND AT LEAST ONE MONITORING POINT MUST BE COMPLETE";
constexpr const char* kLeftOut = "NOT SHOWN, DATA VALUE MISSING: MP";
constexpr std::string_view kSensKeys = "<Esc> BACK TO THE ANALYSIS SCREEN  < >";

// Percent of reference in a 6-column cell with a leading blank.
std::string ref_pct_cell(double v) {
    if (std::isnan(v)) return "  ----";
    if (v >= 999.95) return "*over*";
    return strprintf("%6.1f", v);
}

void draw_missing(Console& con, const DataCheck& data) {
    con.text_at(1, kFirstRow, kNothing);
    int y = kFirstRow + 2;
    for (const std::string& line : data.missing)
        if (y <= kLastRow) con.text_at(1, y++, line);
}

void draw_table(Console& con, const SensTable& tab, const Envelope& env) {
    const auto& mps = tab.data.mps;
    const int n = static_cast<int>(mps.size());
    con.text_at(1, kHeadRow, kControlHead);
    for (int k = 0; k < n; ++k)
        con.text_at(value_x(k), kHeadRow, strprintf("%6s", strprintf("MP %d", mps[k]).c_str()));

    int y = kFirstRow;
    for (const SensRow& row : tab.rows) {
        con.text_at(1, y, strprintf("TWR %d %s", row.tower, row.phase ? "PH" : "FLD"));
        for (int k = 0; k < n; ++k) con.text_at(value_x(k), y, pct_cell(row.pct[k]));
        ++y;
    }
    // The control that moves each point most, in reverse video.
    for (int k = 0; k < n; ++k)
        if (tab.largest[k] >= 0) con.do_revers(value_x(k), kFirstRow + tab.largest[k], kValueW);

    con.text_at(1, y++, strprintf(kEnvCaption, env.fld_tol * 100.0, env.ph_tol));
    con.text_at(1, y, kLowLabel);
    con.text_at(1, y + 1, kHighLabel);
    for (int k = 0; k < n; ++k) {
        con.text_at(value_x(k), y, ref_pct_cell(env.points[k].lo_pct));
        con.text_at(value_x(k), y + 1, ref_pct_cell(env.points[k].hi_pct));
    }
    y += 2;

    // One verdict a row while they fit, else two a row in a shorter form.
    std::vector<const EnvPoint*> read;
    for (const EnvPoint& p : env.points)
        if (p.have_reading) read.push_back(&p);
    const int note_rows = tab.data.left_out.empty() ? 0 : 1;
    if (!read.empty()) {
        con.text_at(1, y++, kReadCaption);
        const int room = kLastRow - note_rows - y + 1;
        const bool two = static_cast<int>(read.size()) > room;
        for (size_t i = 0; i < read.size(); ++i) {
            const EnvPoint& p = *read[i];
            std::string line;
            if (std::isnan(p.reading_pct) || std::isnan(p.lo_pct))
                line = strprintf(kNoRef, p.mp);
            else
                line = strprintf(two ? kVerdictShort : kVerdict, p.mp, p.reading_pct,
                                 p.outside ? "OUTSIDE" : "inside", p.lo_pct, p.hi_pct);
            if (two) {
                line.resize(39, ' ');
                con.text_at(i % 2 ? 41 : 1, y + static_cast<int>(i / 2), line);
            } else {
                con.text_at(1, y + static_cast<int>(i), line);
            }
        }
        y += two ? static_cast<int>((read.size() + 1) / 2) : static_cast<int>(read.size());
    }
    if (note_rows) {
        std::string note = kLeftOut;
        for (int m : tab.data.left_out) note += strprintf(" %d", m);
        con.text_at(1, y, note);
    }
}

}  // namespace

DataCheck check_data(const ArrayState& st) {
    DataCheck d;
    if (st.towers <= 0) d.missing.push_back("NO DA TOWERS ENTERED");
    bool towers_ok = st.towers > 0;
    for (int t = 1; t <= st.towers; ++t) {
        if (st.da_dat[t] == 0) continue;
        towers_ok = false;
        d.missing.push_back(strprintf("DA TOWER %d DATA VALUE MISSING", t) +
                            lacking(st.da_dat[t], kTowerValues, 4));
    }
    if (st.mps <= 0) d.missing.push_back("NO MONITORING POINTS ENTERED");
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] == 0) {
            d.mps.push_back(m);
            continue;
        }
        d.left_out.push_back(m);
        d.missing.push_back(strprintf("MONITORING POINT %d DATA VALUE MISSING", m) +
                            lacking(st.mp_dat[m], kMpValues, 2));
    }
    d.ok = towers_ok && !d.mps.empty();
    return d;
}

SensTable sens_table(const ArrayState& st) {
    SensTable tab;
    tab.data = check_data(st);
    if (!tab.data.ok) return tab;
    const size_t n = tab.data.mps.size();
    // A point on a null of the pattern has no percentages: its field counts as zero.
    const double peak = pattern_peak(st);
    for (int m : tab.data.mps) tab.now.push_back(unless_null(resultant(st, m), peak));

    // Each step is taken on a copy of the state and the field recomputed with the same
    // routine as increment mode, so a cell is what the Vector row would show after that
    // one key press, not a slope.
    ArrayState moved = st;
    for (int t = 1; t <= st.towers; ++t) {
        for (bool phase : {false, true}) {
            SensRow row;
            row.tower = t;
            row.phase = phase;
            row.label = phase ? strprintf("TWR %d PH +1 DEG", t) : strprintf("TWR %d FLD +1%%", t);
            if (phase)
                moved.delta_ph[t] = st.delta_ph[t] + kPhaseStep;
            else
                moved.delta_fld[t] = st.delta_fld[t] + kFieldStep;
            for (size_t k = 0; k < n; ++k) {
                double before = tab.now[k];
                row.pct.push_back(before > 0.0
                                      ? 100.0 * (resultant(moved, tab.data.mps[k]) / before - 1.0)
                                      : std::nan(""));
            }
            moved.delta_ph[t] = st.delta_ph[t];
            moved.delta_fld[t] = st.delta_fld[t];
            tab.rows.push_back(std::move(row));
        }
    }
    for (size_t k = 0; k < n; ++k) {
        int best = -1;
        for (size_t r = 0; r < tab.rows.size(); ++r) {
            double v = tab.rows[r].pct[k];
            if (std::isnan(v)) continue;
            if (best < 0 || std::abs(v) > std::abs(tab.rows[best].pct[k]))
                best = static_cast<int>(r);
        }
        tab.largest.push_back(best);
    }
    return tab;
}

std::string pct_cell(double pct) {
    if (std::isnan(pct)) return "  ----";
    double a = std::abs(pct);
    if (a < 0.005) return "  0.00";
    if (a < 9.995) return strprintf("%+6.2f", pct);
    if (a < 99.95) return strprintf("%+6.1f", pct);
    if (a < 9999.5) return strprintf("%+6.0f", pct);
    return "*over*";
}

void sensitivity_view(App& app) {
    Console& con = app.con;
    const SensTable tab = sens_table(app.st);
    const Envelope env = tol_envelope(app.st);

    // A full-screen view like the guide: the analysis screen is saved whole and put back
    // whole, so nothing of it, highlights included, is lost.
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();
    con.text_at(1, kTitleRow, kSensTitle);
    if (tab.data.ok)
        draw_table(con, tab, env);
    else
        draw_missing(con, tab.data);
    con.clr_cmd_line();
    con.rev_printf(kSensKeys);
    con.puts("\b\b");
    const int key_x = con.wherex();

    wait_for_keys(con, key_x, "\x1b\rQq");
    con.textattr(kNormal);
    con.pop_scrn();
}

}  // namespace darock

/*
 * Draws the trend of a pattern's readings as a text chart and lets the user step through its
 * quantities with the arrow keys or Tab. The screen loop loads the sets from the station's
 * database, has the trend computed once and flattens it into a list of chart entries. After that a
 * key changes just the index into that list, and each pass redraws the whole screen. Plotting
 * touches no console: it turns one series into rows of characters and hands back the y range, from
 * which the loop labels the axis.
 */
#include "station/trend_view.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "console/keys.h"
#include "console/safe_text.h"
#include "model/app.h"
#include "station/station_session.h"
#include "station/verdict.h"

namespace darock {

// The entries hold the addresses of series inside tr, so tr must outlive them and its vectors must
// not change meanwhile. A tower adds two entries, ratio before phase, whether or not they hold
// readings.
std::vector<ChartSeries> chart_series(const Trend& tr) {
    std::vector<ChartSeries> v;
    for (const MpTrend& m : tr.mps)
        v.push_back({strprintf("MP %d %% OF LIMIT", m.mp), &m.pct, "%"});
    for (const TowerTrend& t : tr.towers) {
        v.push_back({strprintf("TWR %d RATIO DEVIATION %%", t.tower), &t.ratio, "%"});
        v.push_back({strprintf("TWR %d PHASE DEVIATION DEG", t.tower), &t.phase, "DEG"});
    }
    return v;
}

std::vector<std::string> chart_cells(const TrendSeries& s, double& y_lo, double& y_hi) {
    std::vector<std::string> cells(kChartRows, std::string(kChartCols, ' '));
    // An empty series has no minimum to dereference, so it gives blank cells and a zero range.
    if (s.t.empty()) {
        y_lo = y_hi = 0;
        return cells;
    }
    double t0 = *std::min_element(s.t.begin(), s.t.end());
    double t1 = *std::max_element(s.t.begin(), s.t.end());
    double lo = *std::min_element(s.y.begin(), s.y.end());
    double hi = *std::max_element(s.y.begin(), s.y.end());
    // A limit of 1e299 or more in size stays out of the range, or it would squeeze the readings
    // into one row. Readings from 80 to 95 with an upper limit of 100 give 80 to 100, and 79 to
    // 101 once padded.
    for (double band : {s.lo, s.hi})
        if (std::fabs(band) < 1e299) {
            lo = std::min(lo, band);
            hi = std::max(hi, band);
        }
    // A flat range would make row_of divide by zero.
    if (hi - lo < 1e-9) {
        hi += 1;
        lo -= 1;
    }
    double pad = (hi - lo) * 0.05;
    y_lo = lo - pad;
    y_hi = hi + pad;
    // Row 0 is the top, so y is measured down from y_hi: in a range of 79 to 101 a value of 100
    // gives 1 / 22 * 18 = 0.82, row 1.
    auto row_of = [&](double y) {
        int r = static_cast<int>(std::lround((y_hi - y) / (y_hi - y_lo) * (kChartRows - 1)));
        return std::clamp(r, 0, kChartRows - 1);
    };
    // Readings that share one time leave no span to divide by and go to the middle column.
    auto col_of = [&](double t) {
        if (t1 - t0 < 1e-9) return kChartCols / 2;
        int c = static_cast<int>(std::lround((t - t0) / (t1 - t0) * (kChartCols - 1)));
        return std::clamp(c, 0, kChartCols - 1);
    };
    // Limits, line and readings are written in this order because a later mark overwrites an
    // earlier one in its cell, so a reading stays visible on the line.
    for (double band : {s.lo, s.hi})
        if (band >= y_lo && band <= y_hi)
            for (char& c : cells[static_cast<size_t>(row_of(band))]) c = '-';
    if (s.line.ok)
        for (int c = 0; c < kChartCols; ++c) {
            double t = t0 + (t1 - t0) * c / (kChartCols - 1);
            double y = s.line.a + s.line.b * t;
            // The y range comes from readings and limits alone, so the line can leave it. Those
            // columns are skipped, since row_of would clamp them onto an edge row.
            if (y >= y_lo && y <= y_hi)
                cells[static_cast<size_t>(row_of(y))][static_cast<size_t>(c)] = '.';
        }
    for (size_t i = 0; i < s.t.size(); ++i)
        cells[static_cast<size_t>(row_of(s.y[i]))][static_cast<size_t>(col_of(s.t[i]))] = '*';
    return cells;
}

void trend_view(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    std::vector<ReadingSet> sets;
    // This return comes before push_scrn, so there is no saved screen to pop.
    if (!s.db->trend_readings(s.pattern.name, sets)) {
        con.beep();
        con.clr_cmd_line();
        con.message_pause(strprintf("!!! %s !!!", s.db->error().c_str()).substr(0, 79));
        return;
    }
    Trend tr = compute_trend(s.pattern, sets);
    std::vector<ChartSeries> series = chart_series(tr);
    con.push_scrn();
    size_t k = 0;
    for (;;) {
        con.textattr(kNormal);
        con.clrscr();
        std::string head =
            strprintf("TREND  %s  PATTERN %s", s.station.call_sign.c_str(), s.pattern.name.c_str());
        if (!series.empty())
            head += strprintf("  %s  (%zu/%zu)", series[k].name.c_str(), k + 1, series.size());
        con.gotoxy(1, 1);
        con.textattr(kReverse);
        head = screen_text(head);
        head.resize(80, ' ');
        con.cputs(head.substr(0, 80));
        con.textattr(kNormal);
        if (series.empty()) {
            con.gotoxy(3, 4);
            con.puts("No MP with a limit and no tower with licensed monitor values: set them with");
            con.gotoxy(3, 5);
            con.puts("darock station set FILE --mp-limit N=MV --monitor N=RATIO/PHASE");
        } else {
            const TrendSeries& ts = *series[k].s;
            double lo = 0, hi = 0;
            std::vector<std::string> cells = chart_cells(ts, lo, hi);
            for (int r = 0; r < kChartRows; ++r) {
                con.gotoxy(1, kChartTop + r);
                if (r == 0 || r == kChartRows - 1 || r == kChartRows / 2) {
                    // Undoes the row mapping of chart_cells: for a range of 79 to 101, rows 0, 9
                    // and 18 read 101.00, 90.00 and 79.00.
                    double y = hi - (hi - lo) * r / (kChartRows - 1);
                    con.puts(strprintf("%8.2f", y).substr(0, 8));
                }
                con.gotoxy(9, kChartTop + r);
                con.puts("|" + cells[static_cast<size_t>(r)]);
            }
            if (!ts.t.empty()) {
                double t0 = *std::min_element(ts.t.begin(), ts.t.end());
                double t1 = *std::max_element(ts.t.begin(), ts.t.end());
                con.gotoxy(kChartLeft, kChartTop + kChartRows);
                con.puts(day_date(t0));
                con.gotoxy(kChartLeft + kChartCols - 10, kChartTop + kChartRows);
                con.puts(day_date(t1));
            }
            con.gotoxy(3, 23);
            con.puts(strprintf(
                "%zu READINGS   DRIFT %s PER 30 DAYS   LEAVES TOLERANCE %s", ts.t.size(),
                ts.drift_per_30d
                    ? strprintf("%+.2f %s", *ts.drift_per_30d, series[k].unit.c_str()).c_str()
                    : "-",
                ts.leaves_day ? day_date(*ts.leaves_day).c_str() : "NOT WITHIN A YEAR"));
            con.gotoxy(3, 24);
            con.puts("* reading   . least-squares line   - tolerance");
        }
        con.clr_cmd_line();
        con.rev_printf(kTrendLegend);
        con.puts("\b\b");
        uint8_t key = con.getch();
        if (key == kEsc || key == 'q' || key == 'Q') break;
        if (key == kExtended) {
            // An extended key arrives as two codes. The second is read before the test for an
            // empty list, or the next pass would take it for a key of its own.
            uint8_t code = con.getch();
            if (series.empty()) continue;
            // Both directions wrap around. Adding the size before subtracting keeps the unsigned
            // index from going below zero: with 5 series, 0 steps back to 4.
            if (code == kRight || code == kDown)
                k = (k + 1) % series.size();
            else if (code == kLeft || code == kUp)
                k = (k + series.size() - 1) % series.size();
            else
                con.beep();
            continue;
        }
        if (key == kTab && !series.empty()) {
            k = (k + 1) % series.size();
            continue;
        }
        con.beep();
    }
    con.pop_scrn();
}

}  // namespace darock

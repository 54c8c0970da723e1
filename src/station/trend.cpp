/*
 * Turns a pattern's logged reading sets into drift lines and shows them as JSON, plain text or an
 * SVG chart. compute_trend judges each usable set against the pattern and files the results as
 * points by MP and by tower. When all sets are in, finish_series fits a line to each series and
 * finds when it leaves the band from lo to hi, so the bands must be set before that. The three
 * writers only read the finished Trend.
 */
#include "station/trend.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "console/console.h"
#include "console/safe_text.h"
#include "station/verdict.h"

namespace darock {

// Least-squares line y = a + b * t. For t = 0, 10, 20 and y = 1, 2, 3 the means are 10 and 2, stt
// is 200 and sty 20, so b = 0.1 and a = 2 - 0.1 * 10 = 1.
LineFit fit_line(const std::vector<double>& t, const std::vector<double>& y) {
    LineFit f;
    size_t n = t.size();
    // One point fixes no slope, and lists of different length cannot be paired.
    if (n < 2 || y.size() != n) return f;
    // Centred sums: days since 1970 are large, and the plain normal equations would lose
    // the digits of a slow drift.
    double mt = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mt += t[i];
        my += y[i];
    }
    mt /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double stt = 0, sty = 0;
    for (size_t i = 0; i < n; ++i) {
        stt += (t[i] - mt) * (t[i] - mt);
        sty += (t[i] - mt) * (y[i] - my);
    }
    // Zero when the readings all have the same time, which would make the slope a division by
    // zero.
    if (!(stt > 0)) return f;
    f.b = sty / stt;
    f.a = my - f.b * mt;
    // Values so far apart that their squares overflow (a licensed ratio of 1e-300 from a hand
    // edit) make no line.
    f.ok = std::isfinite(f.a) && std::isfinite(f.b) && std::isfinite(sty);
    return f;
}

// Clears the earlier results first, so a series that gives no line ends without a drift or a
// leaving day.
void finish_series(TrendSeries& s) {
    s.line = fit_line(s.t, s.y);
    s.drift_per_30d.reset();
    s.leaves_day.reset();
    if (!s.line.ok) return;
    // The slope is per day: 0.1 a day is a drift of 3 per 30 days.
    s.drift_per_30d = s.line.b * 30.0;
    // Searched for rather than taken from the ends, since the points come in the order of the
    // sets, which need not be that of time.
    double t0 = *std::min_element(s.t.begin(), s.t.end());
    double t1 = *std::max_element(s.t.begin(), s.t.end()) + kTrendHorizonDays;
    auto at = [&](double t) { return s.line.a + s.line.b * t; };
    double y0 = at(t0);
    // It is the line that is tested, not the single readings: when it starts outside the band, the
    // first day is the answer.
    if (y0 > s.hi || y0 < s.lo) {
        s.leaves_day = t0;
        return;
    }
    std::optional<double> cross;
    // A rising line can only leave through hi and a falling one through lo; a level line has no
    // crossing. With a = 1, b = 0.1 and hi = 5 the crossing is day (5 - 1) / 0.1 = 40.
    if (s.line.b > 0) cross = (s.hi - s.line.a) / s.line.b;
    if (s.line.b < 0) cross = (s.lo - s.line.a) / s.line.b;
    // The day may lie among the readings as well as after them. A crossing beyond the horizon is
    // left out, and max guards against rounding that puts it just before the first day.
    if (cross && *cross <= t1) s.leaves_day = std::max(*cross, t0);
}

namespace {

// A deviation or percentage a chart and a line can take: a licensed value of 1e-300 (a hand
// edit) makes deviations whose squares overflow.
bool plottable(const std::optional<double>& y) {
    return y && std::isfinite(*y) && std::fabs(*y) <= 1e9;
}

}  // namespace

Trend compute_trend(const Pattern& p, const std::vector<ReadingSet>& sets) {
    Trend tr;
    tr.pattern = p.name;
    for (const StationMp& q : p.mps) {
        // Without a limit there is no percentage of it to follow, so the MP gets no series.
        if (!q.limit) continue;
        MpTrend m;
        m.mp = q.n;
        // Stands for no lower bound: low readings are no fault, and a falling line would reach
        // this value only far beyond the horizon. svg_panel knows it by its size and draws no line
        // for it.
        m.pct.lo = -1e300;
        m.pct.hi = 100.0;
        tr.mps.push_back(m);
    }
    for (const StationTower& w : p.towers) {
        if (!w.monitor_ratio && !w.monitor_phase) continue;
        TowerTrend t;
        t.tower = w.n;
        // Deviations are counted from the licensed value, so the band lies evenly about 0: a
        // tolerance of 5 gives -5 to 5.
        t.ratio.lo = -p.tol.ratio_pct;
        t.ratio.hi = p.tol.ratio_pct;
        t.phase.lo = -p.tol.phase_deg;
        t.phase.hi = p.tol.phase_deg;
        tr.towers.push_back(t);
    }
    for (const ReadingSet& r : sets) {
        // A damaged set says nothing about the drift.
        if (r.pattern != p.name || !r.damage.empty() || !valid_time(r.time)) continue;
        double day = time_days(r.time);
        SetVerdict v = judge(p, r);
        for (const MpVerdict& mv : v.mps) {
            if (!plottable(mv.pct_of_limit)) continue;
            // Matched by number, not by position, because the MPs without a limit have no entry
            // here.
            for (MpTrend& m : tr.mps)
                if (m.mp == mv.mp) {
                    m.pct.t.push_back(day);
                    m.pct.y.push_back(*mv.pct_of_limit);
                }
        }
        for (const TowerVerdict& tv : v.towers)
            for (TowerTrend& t : tr.towers) {
                if (t.tower != tv.tower) continue;
                // Ratio and phase are taken separately, so one missing value does not cost the
                // other; the two series of a tower may differ in length.
                if (plottable(tv.ratio_dev_pct)) {
                    t.ratio.t.push_back(day);
                    t.ratio.y.push_back(*tv.ratio_dev_pct);
                }
                if (plottable(tv.phase_dev_deg)) {
                    t.phase.t.push_back(day);
                    t.phase.y.push_back(*tv.phase_dev_deg);
                }
            }
    }
    for (MpTrend& m : tr.mps) finish_series(m.pct);
    for (TowerTrend& t : tr.towers) {
        finish_series(t.ratio);
        finish_series(t.phase);
        // The tower leaves tolerance on the earlier of the two days; with only one day known that
        // one counts, and with neither the result stays empty.
        if (t.ratio.leaves_day && t.phase.leaves_day)
            t.leaves_day = std::min(*t.ratio.leaves_day, *t.phase.leaves_day);
        else if (t.ratio.leaves_day)
            t.leaves_day = t.ratio.leaves_day;
        else
            t.leaves_day = t.phase.leaves_day;
    }
    return tr;
}

namespace {

// An absent value is written as null, so the key is present in each record.
nlohmann::json opt_num(const std::optional<double>& x) {
    return x ? nlohmann::json(*x) : nlohmann::json(nullptr);
}
nlohmann::json opt_date(const std::optional<double>& d) {
    return d ? nlohmann::json(day_date(*d)) : nlohmann::json(nullptr);
}
std::string num_text(const std::optional<double>& x, const char* unit) {
    return x ? strprintf("%+.2f %s", *x, unit) : std::string("-");
}
std::string date_text(const std::optional<double>& d) {
    return d ? day_date(*d) : std::string("not within a year");
}

}  // namespace

std::string trend_json(const Trend& tr) {
    using nlohmann::json;
    json mps = json::array(), towers = json::array();
    for (const MpTrend& m : tr.mps)
        mps.push_back({{"mp", m.mp},
                       {"readings", m.pct.t.size()},
                       {"drift_pct_of_limit_per_30d", opt_num(m.pct.drift_per_30d)},
                       {"leaves_tolerance", opt_date(m.pct.leaves_day)}});
    // The count is that of the longer of the tower's two series.
    for (const TowerTrend& t : tr.towers)
        towers.push_back({{"tower", t.tower},
                          {"readings", std::max(t.ratio.t.size(), t.phase.t.size())},
                          {"ratio_drift_pct_per_30d", opt_num(t.ratio.drift_per_30d)},
                          {"phase_drift_deg_per_30d", opt_num(t.phase.drift_per_30d)},
                          {"leaves_tolerance", opt_date(t.leaves_day)}});
    // The name is repaired first because dump throws on a string that is not valid UTF-8.
    json j = {{"pattern", utf8_repaired(tr.pattern)}, {"mps", mps}, {"towers", towers}};
    return j.dump(2) + "\n";
}

std::string trend_text(const Trend& tr) {
    std::string s = "Trend of pattern " + terminal_text(tr.pattern) +
                    " (least-squares line, drift per 30 days)\n";
    // The column widths here match the formats of the rows: 4, 4 and 18 for the MPs, and 4, 4, 11
    // and 11 for the towers.
    s += "MP   sets  drift (% of limit)  leaves tolerance\n";
    for (const MpTrend& m : tr.mps)
        s += strprintf("%-4d %4zu  %-18s  %s\n", m.mp, m.pct.t.size(),
                       num_text(m.pct.drift_per_30d, "%").c_str(),
                       date_text(m.pct.leaves_day).c_str());
    s += "TWR  sets  ratio drift  phase drift  leaves tolerance\n";
    for (const TowerTrend& t : tr.towers)
        s += strprintf(
            "%-4d %4zu  %-11s  %-11s  %s\n", t.tower, std::max(t.ratio.t.size(), t.phase.t.size()),
            num_text(t.ratio.drift_per_30d, "%").c_str(),
            num_text(t.phase.drift_per_30d, "deg").c_str(), date_text(t.leaves_day).c_str());
    return s;
}

namespace {

// Draws one chart with its frame's top at y0. The time range comes from the caller, so that the
// same day has the same x in each panel.
void svg_panel(std::ostringstream& o, const TrendSeries& s, const std::string& label, double y0,
               double t_lo, double t_hi) {
    const double x0 = 70, w = 620, h = 110;
    double lo = s.y.empty() ? 0 : *std::min_element(s.y.begin(), s.y.end());
    double hi = s.y.empty() ? 1 : *std::max_element(s.y.begin(), s.y.end());
    // Widens the range to take in the tolerance limits, except those so large that they mean no
    // limit; they would flatten the readings to a line.
    if (s.hi < 1e299) hi = std::max(hi, s.hi);
    if (s.lo > -1e299) lo = std::min(lo, s.lo);
    // Equal readings give a range of zero, by which Y would divide.
    if (hi - lo < 1e-9) {
        hi += 1;
        lo -= 1;
    }
    // Adds 8 percent at each end, so 0 to 100 becomes -8 to 108 and a limit at the very edge falls
    // inside the frame.
    double pad = (hi - lo) * 0.08;
    hi += pad;
    lo -= pad;
    // The lower bound on the divisor covers readings all of one day, which then sit at the left
    // edge.
    auto X = [&](double t) { return x0 + (t - t_lo) / std::max(t_hi - t_lo, 1e-9) * w; };
    // SVG counts y downwards, so the value is taken off the bottom edge: hi falls on y0 and lo on
    // y0 + h. With -8 to 108, a value of 100 lies 7.6 below the top.
    auto Y = [&](double v) { return y0 + h - (v - lo) / (hi - lo) * h; };
    o << strprintf(
        "<g><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
        "stroke=\"#888\"/>\n",
        x0, y0, w, h);
    o << "<text x=\"" << x0 << "\" y=\"" << y0 - 4 << "\" font-size=\"12\">" << xml_text(label)
      << "</text>\n";
    o << strprintf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" text-anchor=\"end\">%.2f</text>\n",
                   x0 - 4, y0 + 10, hi);
    o << strprintf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" text-anchor=\"end\">%.2f</text>\n",
                   x0 - 4, y0 + h, lo);
    // The strict comparison also drops the value that stands for no lower bound.
    for (double band : {s.lo, s.hi})
        if (band > lo && band < hi)
            o << strprintf(
                "<line class=\"tolerance\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" "
                "y2=\"%.1f\" stroke=\"#c00\" stroke-dasharray=\"4 3\"/>\n",
                x0, Y(band), x0 + w, Y(band));
    for (size_t i = 0; i < s.t.size(); ++i)
        o << strprintf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2\" fill=\"#036\"/>\n", X(s.t[i]),
                       Y(s.y[i]));
    if (s.line.ok) {
        // The line runs over the whole shared time range, which may reach past this series' own
        // readings, so its ends are held inside the frame.
        double a = std::clamp(s.line.a + s.line.b * t_lo, lo, hi);
        double b = std::clamp(s.line.a + s.line.b * t_hi, lo, hi);
        o << strprintf(
            "<line class=\"fit\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
            "stroke=\"#080\"/>\n",
            X(t_lo), Y(a), X(t_hi), Y(b));
    }
    o << "</g>\n";
}

}  // namespace

std::string trend_svg(const Trend& tr, const std::string& title) {
    // Holds pointers to the series in tr, not copies; tr outlives the list.
    std::vector<std::pair<const TrendSeries*, std::string>> panels;
    for (const MpTrend& m : tr.mps)
        panels.push_back({&m.pct, strprintf("MP %d: %% of limit, drift %s per 30 days", m.mp,
                                            num_text(m.pct.drift_per_30d, "%").c_str())});
    for (const TowerTrend& t : tr.towers) {
        panels.push_back(
            {&t.ratio, strprintf("Tower %d: ratio deviation %%, drift %s per 30 days", t.tower,
                                 num_text(t.ratio.drift_per_30d, "%").c_str())});
        panels.push_back(
            {&t.phase, strprintf("Tower %d: phase deviation deg, drift %s per 30 days", t.tower,
                                 num_text(t.phase.drift_per_30d, "deg").c_str())});
    }
    double t_lo = 1e300, t_hi = -1e300;
    for (auto& p : panels)
        for (double t : p.first->t) {
            t_lo = std::min(t_lo, t);
            t_hi = std::max(t_hi, t);
        }
    // Without a reading the two start values are still crossed; day 0 for both gives the panels
    // and the dates something finite.
    if (t_lo > t_hi) t_lo = t_hi = 0;
    const double panel_h = 150;
    // Three panels give 60 + 450 + 20 = 530. The first frame starts at 70 and each is 110 high, so
    // the last ends at 480.
    double height = 60 + panel_h * static_cast<double>(panels.size()) + 20;
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o << strprintf(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"%.0f\" "
        "viewBox=\"0 0 720 %.0f\">\n",
        height, height);
    o << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    o << "<title>" << xml_text(title) << "</title>\n";
    o << "<text x=\"360\" y=\"24\" font-size=\"14\" text-anchor=\"middle\">" << xml_text(title)
      << "</text>\n";
    if (t_hi > t_lo || !panels.empty())
        o << "<text x=\"360\" y=\"42\" font-size=\"11\" text-anchor=\"middle\">" << day_date(t_lo)
          << " to " << day_date(t_hi) << "</text>\n";
    double y = 70;
    for (auto& p : panels) {
        svg_panel(o, *p.first, p.second, y, t_lo, t_hi);
        y += panel_h;
    }
    o << "</svg>\n";
    return o.str();
}

}  // namespace darock

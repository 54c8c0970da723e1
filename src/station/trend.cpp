#include "station/trend.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "console/console.h"
#include "console/safe_text.h"
#include "station/record.h"
#include "station/verdict.h"

namespace darock {

LineFit fit_line(const std::vector<double>& t, const std::vector<double>& y) {
    LineFit f;
    size_t n = t.size();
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
    if (!(stt > 0)) return f;
    f.b = sty / stt;
    f.a = my - f.b * mt;
    // Values so far apart that their squares overflow (a licensed ratio of 1e-300 from a hand
    // edit) make no line.
    f.ok = std::isfinite(f.a) && std::isfinite(f.b) && std::isfinite(sty);
    return f;
}

const char* state_key(TrendState s) {
    switch (s) {
        case TrendState::kInSteady:
            return "in_steady";
        case TrendState::kInLeaves:
            return "in_leaves";
        case TrendState::kOutSince:
            return "out_since";
        case TrendState::kOutReturns:
            return "out_returns";
        case TrendState::kTooFew:
            break;
    }
    return "too_few";
}

namespace {

// A deviation or percentage a chart and a line can take: a licensed value of 1e-300 (a hand
// edit) makes deviations whose squares overflow.
bool plottable(const std::optional<double>& y) {
    return y && std::isfinite(*y) && std::fabs(*y) <= 1e9;
}

}  // namespace

std::string state_words(TrendState s, const std::optional<double>& day) {
    std::string d = day ? day_date(*day) : std::string("?");
    switch (s) {
        case TrendState::kInSteady:
            return "IN, STEADY";
        case TrendState::kInLeaves:
            return "IN, LEAVES ON " + d;
        case TrendState::kOutSince:
            return "OUT SINCE " + d;
        case TrendState::kOutReturns:
            return "OUT, RETURNS ON " + d;
        case TrendState::kTooFew:
            break;
    }
    return "TOO FEW READINGS";
}

void finish_series(TrendSeries& s, double now) {
    s.line = fit_line(s.t, s.y);
    s.drift_per_30d.reset();
    s.state = TrendState::kTooFew;
    s.state_day.reset();
    if (s.line.ok) s.drift_per_30d = s.line.b * 30.0;
    if (s.t.size() < kTrendMinSets || !s.line.ok) return;
    const double a = s.line.a, b = s.line.b;
    auto inside = [&](double y) { return y >= s.lo && y <= s.hi; };
    // The day the line meets a bound.
    auto meets = [&](double bound) { return (bound - a) / b; };
    size_t last = static_cast<size_t>(std::max_element(s.t.begin(), s.t.end()) - s.t.begin());
    double first = *std::min_element(s.t.begin(), s.t.end());
    double y_now = a + b * now;
    const double horizon = now + kTrendHorizonDays;
    if (inside(y_now) && inside(s.y[last])) {
        std::optional<double> out;
        if (b > 0 && s.hi < 1e299) out = meets(s.hi);
        if (b < 0 && s.lo > -1e299) out = meets(s.lo);
        if (out && *out <= horizon) {
            s.state = TrendState::kInLeaves;
            s.state_day = std::max(*out, now);
        } else {
            s.state = TrendState::kInSteady;
        }
        return;
    }
    if (!inside(y_now)) {
        // The line is out now: heading back in, or out since it crossed (or since the window's
        // first set, when it was never in).
        bool above = y_now > s.hi;
        std::optional<double> back;
        if (above && b < 0) back = meets(s.hi);
        if (!above && b > 0) back = meets(s.lo);
        if (back && *back > now && *back <= horizon) {
            s.state = TrendState::kOutReturns;
            s.state_day = *back;
            return;
        }
        s.state = TrendState::kOutSince;
        double crossed = first;
        if (b != 0) crossed = meets(above ? s.hi : s.lo);
        s.state_day = std::clamp(crossed, first, now);
        return;
    }
    // The line is in, the last set is out: out since the first of the sets out at the end.
    std::vector<size_t> order(s.t.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return s.t[x] < s.t[y]; });
    double since = s.t[last];
    for (size_t k = order.size(); k-- > 0;) {
        if (inside(s.y[order[k]])) break;
        since = s.t[order[k]];
    }
    s.state = TrendState::kOutSince;
    s.state_day = since;
}

int reference_tower(const Pattern& p) {
    for (const StationTower& w : p.towers)
        if (w.monitor_ratio && w.monitor_phase && std::fabs(*w.monitor_ratio - 1.0) < 1e-9 &&
            std::fabs(*w.monitor_phase) < 1e-9)
            return w.n;
    return 1;
}

Trend compute_trend(const Pattern& p, const std::vector<ReadingSet>& sets,
                    const std::vector<LogEvent>& events, const TrendOptions& o) {
    Trend tr;
    tr.pattern = p.name;
    for (const LogEvent& e : events)
        if (e.pattern == p.name || e.pattern.empty()) tr.events.push_back(e);
    // The windows: the last adjustment that moves each quantity, unless told otherwise.
    std::optional<double> mp_start;
    std::map<int, double> tower_start;
    const int ref = reference_tower(p);
    if (!o.since.empty()) {
        mp_start = time_days(o.since);
        for (const StationTower& w : p.towers) tower_start[w.n] = *mp_start;
    } else if (!o.all) {
        for (const LogEvent& e : tr.events) {
            if (e.kind != EventKind::Adjustment || !valid_time(e.time)) continue;
            double d = time_days(e.time);
            mp_start = std::max(mp_start.value_or(d), d);
            for (const StationTower& w : p.towers)
                if (w.n == e.tower || e.tower == ref)
                    tower_start[w.n] = std::max(tower_start.count(w.n) ? tower_start[w.n] : d, d);
        }
    }
    for (const StationMp& q : p.mps) {
        if (!q.limit) continue;
        MpTrend m;
        m.mp = q.n;
        m.pct.lo = -1e300;
        m.pct.hi = 100.0;
        m.window_start = mp_start;
        tr.mps.push_back(m);
    }
    for (const StationTower& w : p.towers) {
        if (!w.monitor_ratio && !w.monitor_phase) continue;
        TowerTrend t;
        t.tower = w.n;
        t.ratio.lo = -p.tol.ratio_pct;
        t.ratio.hi = p.tol.ratio_pct;
        t.phase.lo = -p.tol.phase_deg;
        t.phase.hi = p.tol.phase_deg;
        if (tower_start.count(w.n)) t.window_start = tower_start[w.n];
        tr.towers.push_back(t);
    }
    for (const ReadingSet& r : sets) {
        // A damaged, voided or superseded set says nothing about the drift.
        if (r.pattern != p.name || !r.live() || !r.damage.empty() || !valid_time(r.time)) continue;
        double day = time_days(r.time);
        tr.now = std::max(tr.now.value_or(day), day);
        SetVerdict v = judge(licence_in_force(o.revisions, p, r.time), r);
        for (const MpVerdict& mv : v.mps) {
            if (!plottable(mv.pct_of_limit)) continue;
            for (MpTrend& m : tr.mps)
                if (m.mp == mv.mp && (!m.window_start || day >= *m.window_start)) {
                    m.pct.t.push_back(day);
                    m.pct.y.push_back(*mv.pct_of_limit);
                }
        }
        for (const TowerVerdict& tv : v.towers)
            for (TowerTrend& t : tr.towers) {
                if (t.tower != tv.tower || (t.window_start && day < *t.window_start)) continue;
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
    double now = tr.now.value_or(0.0);
    for (MpTrend& m : tr.mps) finish_series(m.pct, now);
    for (TowerTrend& t : tr.towers) {
        finish_series(t.ratio, now);
        finish_series(t.phase, now);
    }
    return tr;
}

namespace {

nlohmann::json opt_num(const std::optional<double>& x) {
    return x ? nlohmann::json(*x) : nlohmann::json(nullptr);
}
nlohmann::json opt_time(const std::optional<double>& d) {
    return d ? nlohmann::json(day_time(*d)) : nlohmann::json(nullptr);
}
nlohmann::json opt_date(const std::optional<double>& d) {
    return d ? nlohmann::json(day_date(*d)) : nlohmann::json(nullptr);
}
std::string num_text(const std::optional<double>& x, const char* unit) {
    return x ? strprintf("%+.2f %s", *x, unit) : std::string("-");
}
std::string since_text(const std::optional<double>& d) {
    return d ? day_time(*d) : std::string("the first set");
}

}  // namespace

std::string trend_json(const Trend& tr) {
    using nlohmann::json;
    json mps = json::array(), towers = json::array();
    for (const MpTrend& m : tr.mps)
        mps.push_back({{"mp", m.mp},
                       {"window_start", opt_time(m.window_start)},
                       {"readings", m.pct.t.size()},
                       {"drift_pct_of_limit_per_30d", opt_num(m.pct.drift_per_30d)},
                       {"state", state_key(m.pct.state)},
                       {"date", opt_date(m.pct.state_day)}});
    for (const TowerTrend& t : tr.towers)
        towers.push_back({{"tower", t.tower},
                          {"window_start", opt_time(t.window_start)},
                          {"readings", std::max(t.ratio.t.size(), t.phase.t.size())},
                          {"ratio_drift_pct_per_30d", opt_num(t.ratio.drift_per_30d)},
                          {"phase_drift_deg_per_30d", opt_num(t.phase.drift_per_30d)},
                          {"ratio_state", state_key(t.ratio.state)},
                          {"ratio_date", opt_date(t.ratio.state_day)},
                          {"phase_state", state_key(t.phase.state)},
                          {"phase_date", opt_date(t.phase.state_day)}});
    json j = {{"pattern", utf8_repaired(tr.pattern)},
              {"now", opt_time(tr.now)},
              {"mps", mps},
              {"towers", towers}};
    return j.dump(2) + "\n";
}

std::string trend_text(const Trend& tr) {
    std::string s = "Trend of pattern " + terminal_text(tr.pattern) +
                    ", least-squares line, drift per 30 days\n";
    s += "Now: " + (tr.now ? day_time(*tr.now) + " (the last set)" : std::string("no sets")) + "\n";
    s += "MP   from              sets  drift (% of limit)  limit\n";
    for (const MpTrend& m : tr.mps)
        s += strprintf("%-4d %-16s  %4zu  %-18s  %s\n", m.mp, since_text(m.window_start).c_str(),
                       m.pct.t.size(), num_text(m.pct.drift_per_30d, "%").c_str(),
                       state_words(m.pct.state, m.pct.state_day).c_str());
    s += "TWR  from              sets  ratio drift  phase drift\n";
    for (const TowerTrend& t : tr.towers) {
        s += strprintf("%-4d %-16s  %4zu  %-11s  %s\n", t.tower, since_text(t.window_start).c_str(),
                       std::max(t.ratio.t.size(), t.phase.t.size()),
                       num_text(t.ratio.drift_per_30d, "%").c_str(),
                       num_text(t.phase.drift_per_30d, "deg").c_str());
        s += "     ratio tolerance: " + state_words(t.ratio.state, t.ratio.state_day) +
             "   phase tolerance: " + state_words(t.phase.state, t.phase.state_day) + "\n";
    }
    return s;
}

namespace {

void svg_panel(std::ostringstream& o, const TrendSeries& s, const std::string& label, double y0,
               double t_lo, double t_hi, const std::vector<LogEvent>& events) {
    const double x0 = 70, w = 620, h = 110;
    double lo = s.y.empty() ? 0 : *std::min_element(s.y.begin(), s.y.end());
    double hi = s.y.empty() ? 1 : *std::max_element(s.y.begin(), s.y.end());
    if (s.hi < 1e299) hi = std::max(hi, s.hi);
    if (s.lo > -1e299) lo = std::min(lo, s.lo);
    if (hi - lo < 1e-9) {
        hi += 1;
        lo -= 1;
    }
    double pad = (hi - lo) * 0.08;
    hi += pad;
    lo -= pad;
    auto X = [&](double t) { return x0 + (t - t_lo) / std::max(t_hi - t_lo, 1e-9) * w; };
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
    for (double band : {s.lo, s.hi})
        if (band > lo && band < hi)
            o << strprintf(
                "<line class=\"tolerance\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" "
                "y2=\"%.1f\" stroke=\"#c00\" stroke-dasharray=\"4 3\"/>\n",
                x0, Y(band), x0 + w, Y(band));
    // The events as vertical marks, an adjustment solid, the others dotted.
    for (const LogEvent& e : events) {
        if (!valid_time(e.time)) continue;
        double d = time_days(e.time);
        if (d < t_lo || d > t_hi) continue;
        bool adj = e.kind == EventKind::Adjustment;
        o << strprintf(
            "<line class=\"event\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
            "stroke=\"#a60\"%s><title>%s</title></line>\n",
            X(d), y0, X(d), y0 + h, adj ? "" : " stroke-dasharray=\"2 2\"",
            xml_text(e.time + " " + event_text(e)).c_str());
    }
    for (size_t i = 0; i < s.t.size(); ++i)
        o << strprintf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2\" fill=\"#036\"/>\n", X(s.t[i]),
                       Y(s.y[i]));
    if (s.line.ok) {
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
    std::vector<std::pair<const TrendSeries*, std::string>> panels;
    for (const MpTrend& m : tr.mps)
        panels.push_back({&m.pct, strprintf("MP %d: %% of limit, drift %s per 30 days; limit: %s",
                                            m.mp, num_text(m.pct.drift_per_30d, "%").c_str(),
                                            state_words(m.pct.state, m.pct.state_day).c_str())});
    for (const TowerTrend& t : tr.towers) {
        panels.push_back(
            {&t.ratio,
             strprintf("Tower %d: ratio deviation %%, drift %s per 30 days; tolerance: %s", t.tower,
                       num_text(t.ratio.drift_per_30d, "%").c_str(),
                       state_words(t.ratio.state, t.ratio.state_day).c_str())});
        panels.push_back(
            {&t.phase,
             strprintf("Tower %d: phase deviation deg, drift %s per 30 days; tolerance: %s",
                       t.tower, num_text(t.phase.drift_per_30d, "deg").c_str(),
                       state_words(t.phase.state, t.phase.state_day).c_str())});
    }
    double t_lo = 1e300, t_hi = -1e300;
    for (auto& p : panels)
        for (double t : p.first->t) {
            t_lo = std::min(t_lo, t);
            t_hi = std::max(t_hi, t);
        }
    // From the earliest window's start, so that the adjustment it starts at is marked.
    if (t_lo <= t_hi) {
        for (const MpTrend& m : tr.mps)
            if (m.window_start) t_lo = std::min(t_lo, *m.window_start);
        for (const TowerTrend& t : tr.towers)
            if (t.window_start) t_lo = std::min(t_lo, *t.window_start);
    }
    if (t_lo > t_hi) t_lo = t_hi = 0;
    const double panel_h = 150;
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
        svg_panel(o, *p.first, p.second, y, t_lo, t_hi, tr.events);
        y += panel_h;
    }
    o << "</svg>\n";
    return o.str();
}

}  // namespace darock

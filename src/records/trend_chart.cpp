/*
 * Draws one data series as a self-contained SVG string. It first settles the time and value ranges
 * from the readings, the finite limits, the fitted line and the day that line leaves tolerance.
 * Two lambdas then map days and values to drawing units, and every mark after that goes through
 * them or through the fixed layout constants. The ranges must be final before the first mark is
 * written, since the lambdas read them by reference. Elements are appended in painting order, so
 * later ones lie on top.
 */
#include "records/trend_chart.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "records/html_text.h"
#include "station/verdict.h"

namespace darock {

namespace {

// Units of the viewBox, not pixels. The plot is 680 - 62 - 18 = 600 wide, and 230 - 28 - 130 = 72
// units remain below it for the date labels and the legend.
constexpr double kW = 680, kH = 230;
constexpr double kLeft = 62, kRight = 18, kTop = 28, kPlotH = 130;

// A limit that is NaN, infinite or 1e299 and beyond counts as absent: it neither stretches the
// value axis nor gets a dashed line.
bool finite_band(double v) {
    return std::isfinite(v) && std::fabs(v) < 1e299;
}

}  // namespace

std::string trend_chart_svg(const TrendSeries& s, const ChartText& text, double t_lo, double t_hi) {
    // The day the line leaves its limit or tolerance, when that is ahead.
    const bool has_leaves = s.state == TrendState::kInLeaves && s.state_day.has_value();
    const double leaves = has_leaves ? *s.state_day : 0.0;
    // The extra day keeps the marker off the right edge of the frame.
    if (has_leaves) t_hi = std::max(t_hi, leaves + 1.0);
    // Readings outside the requested period widen it; they are not dropped.
    for (double t : s.t) {
        t_lo = std::min(t_lo, t);
        t_hi = std::max(t_hi, t);
    }
    // Written as a negation so that NaN is caught too. X divides by this span, so it must be above
    // zero.
    if (!(t_hi > t_lo)) t_hi = t_lo + 1.0;
    // Starting inverted, lo > hi means that no value has been seen yet; the tests below depend on
    // that.
    double lo = 1e300, hi = -1e300;
    for (double y : s.y) {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    for (double b : {s.lo, s.hi})
        if (finite_band(b)) {
            lo = std::min(lo, b);
            hi = std::max(hi, b);
        }
    // A straight line has its extremes at its ends, so two samples are enough. With values from 90
    // to 110, a first end at 200 counts as 130, which keeps a steep fit from squashing the
    // readings. With no spread to measure against, the end is taken as it is.
    if (s.line.ok)
        for (double t : {t_lo, t_hi}) {
            double y = s.line.a + s.line.b * t;
            // The line is drawn only where it helps: within twice the data's spread.
            if (std::isfinite(y) && lo < hi) {
                double pad = hi - lo;
                y = std::clamp(y, lo - pad, hi + pad);
            }
            if (std::isfinite(y)) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
    // Y divides by hi - lo, so a flat range is opened up: a lone value of 5 gives 4 to 6, and no
    // values at all give -1 to 1.
    if (!(hi > lo)) {
        if (lo > hi) lo = hi = 0;
        lo -= 1;
        hi += 1;
    }
    // Computed once before either end moves, so both margins are equal and marks at the extremes
    // stay clear of the frame.
    double pad = (hi - lo) * 0.06;
    lo -= pad;
    hi += pad;
    const double pw = kW - kLeft - kRight;
    auto X = [&](double t) { return kLeft + (t - t_lo) / (t_hi - t_lo) * pw; };
    // SVG y grows downward, hence the subtraction: lo lands on the bottom edge at 158 and hi on
    // the top edge at 28.
    auto Y = [&](double v) { return kTop + kPlotH - (v - lo) / (hi - lo) * kPlotH; };

    std::string o = strprintf(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" viewBox=\"0 0 %.0f %.0f\" "
        "role=\"img\" font-family=\"sans-serif\" font-size=\"10\">\n",
        kW, kH);
    o += "<title>" + html_escape(text.title) + "</title>\n";
    o += strprintf("<text x=\"%.0f\" y=\"16\" font-size=\"12\" font-weight=\"bold\">", kLeft) +
         html_escape(text.title) + "</text>\n";
    o += strprintf(
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
        "stroke=\"#000\" stroke-width=\"0.8\"/>\n",
        kLeft, kTop, pw, kPlotH);
    // The value axis: five ticks.
    for (int k = 0; k <= 4; ++k) {
        double v = lo + (hi - lo) * k / 4.0;
        o += strprintf(
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\" "
            "stroke-width=\"0.4\"/>\n<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.2f</text>\n",
            kLeft, Y(v), kLeft + pw, Y(v), kLeft - 4, Y(v) + 3, v);
    }
    o += strprintf(
             "<text x=\"12\" y=\"%.1f\" transform=\"rotate(-90 12 %.1f)\" "
             "text-anchor=\"middle\">",
             kTop + kPlotH / 2, kTop + kPlotH / 2) +
         html_escape(text.unit) + "</text>\n";
    // The date axis: whole days, at most 7 labels.
    const double steps[] = {1, 2, 3, 7, 14, 30, 61, 91, 182, 365, 730, 1826};
    double step = steps[0];
    // Takes the first step that leaves at most six intervals. A span of 31 days rejects 1, 2 and 3
    // (31 / 3 is over 10) and settles on 7. A span too long for all of them keeps the last step.
    for (double st : steps) {
        step = st;
        if ((t_hi - t_lo) / st <= 6.0) break;
    }
    // Starts at the first whole day inside the range; the small slack keeps a tick on the right
    // edge from being lost to rounding.
    for (double t = std::ceil(t_lo); t <= t_hi + 1e-9; t += step) {
        o += strprintf(
            "<line class=\"date-tick\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
            "stroke=\"#000\" stroke-width=\"0.6\"/>\n<text x=\"%.1f\" y=\"%.1f\" "
            "text-anchor=\"middle\">%s</text>\n",
            X(t), kTop + kPlotH, X(t), kTop + kPlotH + 4, X(t), kTop + kPlotH + 15,
            day_date(t).c_str());
    }
    o += strprintf("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">date</text>\n",
                   kLeft + pw / 2, kTop + kPlotH + 28);
    for (double b : {s.lo, s.hi})
        if (finite_band(b))
            o += strprintf(
                "<line class=\"band\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                "stroke=\"#000\" stroke-width=\"1.2\" stroke-dasharray=\"6 3\"/>\n",
                kLeft, Y(b), kLeft + pw, Y(b));
    if (s.line.ok) {
        // The padded range bounds both ends, as no clip path would stop the line from running
        // outside the frame.
        double ya = std::clamp(s.line.a + s.line.b * t_lo, lo, hi);
        double yb = std::clamp(s.line.a + s.line.b * t_hi, lo, hi);
        o += strprintf(
            "<line class=\"fit\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
            "stroke=\"#555\" stroke-width=\"1.4\"/>\n",
            X(t_lo), Y(ya), X(t_hi), Y(yb));
    }
    // Bounded by both vectors, so a length mismatch drops the unpaired tail and never reads past
    // an end.
    for (size_t i = 0; i < s.t.size() && i < s.y.size(); ++i)
        o += strprintf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"#000\"/>\n", X(s.t[i]),
                       Y(s.y[i]));
    if (has_leaves) {
        // Beyond 70 percent of the width, at x above 482, the label moves to the left of the
        // marker and is anchored at its end, so that it doesn't run off the drawing.
        double x = X(leaves);
        o += strprintf(
            "<line class=\"leaves\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
            "stroke=\"#000\" stroke-width=\"1\" stroke-dasharray=\"1 2\"/>\n"
            "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\">leaves tolerance %s</text>\n",
            x, kTop, x, kTop + kPlotH, x + (x > kLeft + pw * 0.7 ? -3.0 : 3.0), kTop + 10,
            x > kLeft + pw * 0.7 ? "end" : "start", day_date(leaves).c_str());
    }
    // The frame, axes and any limits are still drawn for an empty series; this text goes in the
    // middle of them.
    if (s.t.empty())
        o += strprintf(
            "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">No readings in the "
            "period</text>\n",
            kLeft + pw / 2, kTop + kPlotH / 2);
    // The legend.
    double ly = kH - 8, lx = kLeft;
    o += strprintf(
        "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"#000\"/><text x=\"%.1f\" "
        "y=\"%.1f\">reading</text>\n",
        lx + 4, ly - 3, lx + 12, ly);
    lx += 70;
    o += strprintf(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#555\" "
        "stroke-width=\"1.4\"/><text x=\"%.1f\" y=\"%.1f\">least-squares "
        "line</text>\n",
        lx, ly - 3, lx + 22, ly - 3, lx + 26, ly);
    lx += 130;
    o += strprintf(
             "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\" "
             "stroke-width=\"1.2\" stroke-dasharray=\"6 3\"/><text x=\"%.1f\" "
             "y=\"%.1f\">",
             lx, ly - 3, lx + 22, ly - 3, lx + 26, ly) +
         html_escape(text.band) + "</text>\n";
    lx += 170;
    // The sample is upright, to match the vertical marker in the plot.
    o += strprintf(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\" "
        "stroke-width=\"1\" stroke-dasharray=\"1 2\"/><text x=\"%.1f\" "
        "y=\"%.1f\">day the line leaves tolerance</text>\n",
        lx, ly + 2, lx, ly - 9, lx + 5, ly);
    o += "</svg>\n";
    return o;
}

}  // namespace darock

/*
 * Finds the base voltages that make an array radiate its licensed field parameters at the asked
 * power, then compares measured and licensed values with the outcome. run_model checks its input,
 * builds the geometry and goes twice through write_deck, run_engine and parse_nec_output. The
 * first pass gives the towers' response to 1 V at each base, from which the matrices, drives and
 * monitor values follow by linear algebra; the second applies those drives to check moments and
 * pattern. check_run has to pass before moment or segment_at index a run's segments by position.
 * Currents are peak values until TowerResult stores them as r.m.s.
 */
#include "mom/mom_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "mom/nec_output.h"
#include "pattern/licensed.h"

namespace darock::mom {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPatternStepDeg = 5.0;
constexpr double kPatternFloorDb = -20.0;

double deg_of(Complex c) {
    return std::arg(c) * 180.0 / kPi;
}

// Brings an angle into (-180, 180]. fmod keeps the sign and leaves less than a full turn, so one
// correction is enough: -190 becomes 170, and -180 becomes 180.
double wrap180(double d) {
    d = std::fmod(d, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

Complex polar_deg(double mag, double deg) {
    return std::polar(mag, deg * kPi / 180.0);
}

// Checks that a run's tables describe the deck's geometry and holds `sources` sources.
std::string check_run(const RunTables& run, const Geometry& g, size_t sources, int index) {
    std::string where = "run " + std::to_string(index + 1);
    if (run.sources.size() != sources)
        return where + " has " + std::to_string(run.sources.size()) + " sources, not " +
               std::to_string(sources);
    if (static_cast<int>(run.segments.size()) != g.total_segments)
        return where + " has currents for " + std::to_string(run.segments.size()) +
               " segments, not " + std::to_string(g.total_segments);
    // k counts segments across all wires, so the table must list them wire by wire, with segment
    // numbers from 1 and the wire's position plus one as tag. The later lookups go by position
    // alone and would read another tower's current if a row were out of place.
    size_t k = 0;
    for (size_t w = 0; w < g.wires.size(); ++w)
        for (int s = 0; s < g.wires[w].segments; ++s, ++k) {
            const SegmentRow& r = run.segments[k];
            if (r.seg != static_cast<int>(k) + 1 || r.tag != static_cast<int>(w) + 1)
                return where + ": segment " + std::to_string(k + 1) + " is not where it belongs";
            // Written as a negated comparison so that a NaN length is refused too.
            if (!(r.length > 0.0))
                return where + ": segment " + std::to_string(k + 1) + " has no length";
        }
    return {};
}

// Tower w's current moment in a run (ampere-metres).
Complex moment(const RunTables& run, const Geometry& g, size_t w) {
    Complex m = 0.0;
    const Wire& wire = g.wires[w];
    for (int s = 0; s < wire.segments; ++s) {
        // first_segment counts from 1 as nec2c does, while the vector counts from 0, hence the -1.
        const SegmentRow& r = run.segments[wire.first_segment - 1 + s];
        // Row lengths are in wavelengths; the factor turns them into metres.
        m += r.i * (r.length * g.wavelength_m);
    }
    return m;
}

// The segment of tower w that holds the height `deg` above its base (the top segment for
// the very top).
int segment_at(const Geometry& g, size_t w, double deg) {
    const Wire& wire = g.wires[w];
    double h = deg / 360.0 * g.wavelength_m;
    // A height equal to the tower's own lands one past the last segment: with 10 segments over 90
    // degrees, 90 gives index 10, which the clamp brings back to 9.
    int s = static_cast<int>(std::floor(h / wire.segment_m));
    s = std::clamp(s, 0, wire.segments - 1);
    return wire.first_segment - 1 + s;
}

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

}  // namespace

// Works from the tower outwards: the capacitance adds its susceptance to the tower's admittance,
// then the inductance adds its reactance in series. At 1000 kHz, 100 pF adds about 0.00063 S and
// 10 uH about 62.8 ohms. An element of 0 is skipped, so with neither the impedance comes back bit
// for bit, which text_report relies on to tell whether a circuit is present.
Complex base_circuit(Complex z_tower, double shunt_pf, double series_uh, double freq_khz) {
    double w = 2.0 * kPi * freq_khz * 1000.0;
    Complex z = z_tower;
    if (shunt_pf > 0.0) z = 1.0 / (1.0 / z + Complex(0.0, w * shunt_pf * 1e-12));
    if (series_uh > 0.0) z += Complex(0.0, w * series_uh * 1e-6);
    return z;
}

// Applied to resistance and reactance separately. The two limits meet at 50 ohms: a modelled 30
// allows 2 ohms, as 4 % is only 1.2, and a modelled 100 allows 4. The tiny slack keeps a
// difference exactly on the limit from failing by rounding.
bool within_allowance(double measured, double modelled) {
    double allow = std::max(kImpedanceOhms, kImpedancePct / 100.0 * std::abs(modelled));
    return std::abs(measured - modelled) <= allow + 1e-12;
}

ModelResult run_model(const ModelInput& in, const EngineOptions& engine) {
    ModelResult r;
    // Returns a copy of r as filled so far, so a refused result still carries the decks, the run
    // count and whatever else was set before the failure.
    auto refuse = [&](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    const size_t n = in.towers.size();
    if (n == 0) return refuse("no towers to model");
    std::vector<WireTower> wt;
    for (const ModelTower& t : in.towers) {
        std::string name = "tower " + std::to_string(t.n);
        if (t.form == TowerForm::TopLoaded || t.form == TowerForm::Sectionalized)
            return refuse(name + " is " +
                          (t.form == TowerForm::TopLoaded ? "top-loaded" : "sectionalized") +
                          ": the model is of plain series-fed towers only");
        if (!std::isfinite(t.fld) || t.fld < 0.0 || !std::isfinite(t.ph))
            return refuse(name + " has no field ratio and phase");
        if (!std::isfinite(t.shunt_pf) || t.shunt_pf < 0.0 || !std::isfinite(t.series_uh) ||
            t.series_uh < 0.0)
            return refuse(name + ": base circuit elements must be 0 or more");
        wt.push_back({t.n, t.az, t.sp, t.height_deg, t.radius_m});
    }
    // With all ratios 0 the drives would be 0 too, and no scale could bring them to the asked
    // power. A single tower at 0 is allowed.
    if (std::none_of(in.towers.begin(), in.towers.end(),
                     [](const ModelTower& t) { return t.fld > 0.0; }))
        return refuse("every tower's field ratio is 0: nothing to radiate");
    if (!std::isfinite(in.power_kw) || in.power_kw <= 0.0)
        return refuse("the power must be more than 0 kW");
    GeometryResult gr = make_geometry(in.freq_khz, wt);
    if (!gr.ok) return refuse(gr.error);
    const Geometry& g = gr.g;
    r.freq_khz = in.freq_khz;
    r.wavelength_m = g.wavelength_m;
    r.power_kw = in.power_kw;
    // Any value that is not finite means base sampling, not just NaN.
    r.loop = std::isfinite(in.loop_deg);
    r.loop_deg = r.loop ? in.loop_deg : 0.0;
    if (r.loop) {
        if (in.loop_deg <= 0.0) return refuse("a sampling loop must be above the base");
        for (const ModelTower& t : in.towers)
            if (in.loop_deg > t.height_deg)
                return refuse("tower " + std::to_string(t.n) + " is " + fmt("%g", t.height_deg) +
                              " degrees high: no sampling loop at " + fmt("%g", in.loop_deg) +
                              " degrees");
    }

    // The reference tower of the monitor.
    int ref = -1;
    if (in.monitor_ref != 0) {
        for (size_t i = 0; i < n; ++i)
            if (in.towers[i].n == in.monitor_ref) ref = static_cast<int>(i);
        if (ref < 0) return refuse("no tower " + std::to_string(in.monitor_ref) + " to refer to");
    } else {
        // Without a tower asked for, the first whose licensed monitor values are ratio 1 and phase
        // 0 is the reference, and failing that the first tower in the list.
        for (size_t i = 0; i < n && ref < 0; ++i) {
            const ModelTower& t = in.towers[i];
            if (t.lic_ratio && t.lic_phase && std::abs(*t.lic_ratio - 1.0) < 1e-9 &&
                std::abs(*t.lic_phase) < 1e-9)
                ref = static_cast<int>(i);
        }
        if (ref < 0) ref = 0;
    }
    r.monitor_ref = in.towers[ref].n;

    // Pass 1: each tower driven with 1 V, the others shorted, then (with more than one
    // tower) each driven with the others open. The shorted runs share one factored matrix.
    std::vector<Excitation> runs;
    // Runs 0 to n-1 drive tower j with the others shorted, runs n to 2n-1 with the others open.
    // For three towers, run 4 is tower 2 driven with 1 and 3 open. The matrices and open_self
    // below find their runs by this order. Excitation counts towers from 1.
    for (size_t j = 0; j < n; ++j) {
        Excitation e;
        e.driven = {static_cast<int>(j) + 1};
        e.volts = {Complex(1.0, 0.0)};
        runs.push_back(e);
    }
    if (n > 1)
        for (size_t j = 0; j < n; ++j) {
            Excitation e;
            e.driven = {static_cast<int>(j) + 1};
            e.volts = {Complex(1.0, 0.0)};
            for (size_t k = 0; k < n; ++k)
                if (k != j) e.open.push_back(static_cast<int>(k) + 1);
            runs.push_back(e);
        }
    // Kept in the result before the engine starts, so the deck is there to look at even when the
    // run fails.
    r.deck_matrices = write_deck(g, runs, in.title + " - impedance matrix");
    EngineOptions eo = engine;
    eo.keep_stem = "matrix";
    EngineResult er = run_engine(r.deck_matrices, eo);
    ++r.engine_runs;
    if (!er.ok) {
        r.engine_missing = er.missing;
        return refuse(er.error);
    }
    NecOutput out = parse_nec_output(er.output);
    if (!out.ok) return refuse(out.error);
    if (out.runs.size() != runs.size())
        return refuse("nec2c's output holds " + std::to_string(out.runs.size()) + " runs, not " +
                      std::to_string(runs.size()));
    for (size_t k = 0; k < runs.size(); ++k) {
        std::string why = check_run(out.runs[k], g, 1, static_cast<int>(k));
        if (!why.empty()) return refuse("nec2c's output cannot be read: " + why);
        // check_run has just made sure there is exactly one source, so sources[0] exists. A run
        // driving another tower would put its currents in the wrong matrix column.
        if (out.runs[k].sources[0].tag != runs[k].driven[0])
            return refuse("nec2c's output cannot be read: run " + std::to_string(k + 1) +
                          " drives the wrong tower");
    }

    Eigen::MatrixXcd y(n, n), m(n, n);
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < n; ++i) {
            // The drive is 1 V, so the current in tower i's first segment is the admittance
            // itself, and the whole tower's moment is the moment per volt. Column j belongs to
            // driven tower j.
            y(i, j) = out.runs[j].segments[g.wires[i].first_segment - 1].i;
            m(i, j) = moment(out.runs[j], g, i);
        }
    Eigen::FullPivLU<Eigen::MatrixXcd> ylu(y);
    if (!ylu.isInvertible()) return refuse("the admittance matrix nec2c gives is singular");
    r.y = y;
    r.z = ylu.inverse();
    double zmax = r.z.cwiseAbs().maxCoeff();
    // A reciprocal array has a symmetric Z, so the largest mismatch, relative to the largest
    // element, shows how far the solution or its reading is off.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            r.symmetry_err = std::max(r.symmetry_err, std::abs(r.z(i, j) - r.z(j, i)) / zmax);

    r.towers.resize(n);
    for (size_t j = 0; j < n; ++j) {
        TowerResult& t = r.towers[j];
        t.n = in.towers[j].n;
        t.segments = g.wires[j].segments;
        // A lone tower has no open runs, as there is nothing to open, so its Z serves instead and
        // open_self_err stays 0.
        t.open_self = n > 1 ? out.runs[n + j].sources[0].z : r.z(j, j);
        r.open_self_err =
            std::max(r.open_self_err, std::abs(t.open_self - r.z(j, j)) / std::abs(r.z(j, j)));
        t.self_ref =
            base_circuit(r.z(j, j), in.towers[j].shunt_pf, in.towers[j].series_uh, in.freq_khz);
    }

    // The drives: moments c F, V = c M^-1 F, c real and fixed by the power.
    Eigen::VectorXcd f(n);
    for (size_t i = 0; i < n; ++i) f(i) = polar_deg(in.towers[i].fld, in.towers[i].ph);
    Eigen::FullPivLU<Eigen::MatrixXcd> mlu(m);
    if (!mlu.isInvertible()) return refuse("the current moments nec2c gives are singular");
    // Solves for the voltages whose moments equal the field parameters, taking the mutual coupling
    // into account. Moments, not base currents, are matched because the far field follows the
    // current along the whole tower.
    Eigen::VectorXcd v0 = mlu.solve(f);
    Eigen::VectorXcd i0 = y * v0;
    double p0 = 0.0;
    // The half is there because voltages and currents are peak values. A single tower's share may
    // be negative, taking power from the others; only the sum has to be positive.
    for (size_t i = 0; i < n; ++i) p0 += 0.5 * (v0(i) * std::conj(i0(i))).real();
    if (!(p0 > 0.0)) return refuse("the drives for these field parameters take no power");
    // Power grows with the square of the drive, hence the root: if the unscaled drives take 0.1 W,
    // 1 kW needs c = 100. Being real, c changes no phase.
    double c = std::sqrt(in.power_kw * 1000.0 / p0);
    Eigen::VectorXcd v = c * v0;
    Eigen::VectorXcd ib = y * v;

    // The sampled currents: by superposition of the shorted runs, so that a loop's current
    // and the base current come from the same solution.
    std::vector<Complex> sample(n);
    for (size_t i = 0; i < n; ++i) {
        if (!r.loop) {
            sample[i] = ib(i);
            continue;
        }
        int seg = segment_at(g, i, in.loop_deg);
        Complex s = 0.0;
        // Each shorted run is the response to 1 V at one base, so the currents at the loop's
        // segment, weighted by the actual voltages, add up to the driven current there.
        for (size_t j = 0; j < n; ++j) s += v(j) * out.runs[j].segments[seg].i;
        sample[i] = s;
    }
    for (size_t i = 0; i < n; ++i) {
        TowerResult& t = r.towers[i];
        const ModelTower& mt = in.towers[i];
        t.volts = v(i);
        t.base_current = ib(i) / std::sqrt(2.0);
        t.sample = sample[i] / std::sqrt(2.0);
        t.drive_tower = v(i) / ib(i);
        t.drive = base_circuit(t.drive_tower, mt.shunt_pf, mt.series_uh, in.freq_khz);
        t.power_kw = 0.5 * (v(i) * std::conj(ib(i))).real() / 1000.0;
        // Both currents are peak values here, so the r.m.s. factor cancels out of the ratio.
        Complex rel = sample[i] / sample[ref];
        t.monitor_ratio = std::abs(rel);
        t.monitor_phase_deg = wrap180(deg_of(rel)) + 0.0;  // + 0.0: never -0
        // Set outright so that rounding in the division cannot leave the reference slightly off 1
        // and 0.
        if (static_cast<int>(i) == ref) {
            t.monitor_ratio = 1.0;
            t.monitor_phase_deg = 0.0;
        }
        if (mt.measured) {
            t.measured = mt.measured;
            // A measurement with the other towers open is compared with self_ref, Z's diagonal
            // after the base circuit, not with the drive impedance, which includes coupling from
            // the driven neighbours.
            Complex d = *mt.measured - t.self_ref;
            t.r_diff_ohm = d.real();
            t.x_diff_ohm = d.imag();
            // The percentage keeps the sign of the ohm difference, and is 0 when the modelled part
            // is exactly 0, to avoid dividing by it.
            t.r_diff_pct =
                t.self_ref.real() != 0.0 ? 100.0 * d.real() / std::abs(t.self_ref.real()) : 0.0;
            t.x_diff_pct =
                t.self_ref.imag() != 0.0 ? 100.0 * d.imag() / std::abs(t.self_ref.imag()) : 0.0;
            t.r_ok = within_allowance(mt.measured->real(), t.self_ref.real());
            t.x_ok = within_allowance(mt.measured->imag(), t.self_ref.imag());
        }
        if (mt.lic_ratio && mt.lic_phase) {
            // Relative to the model: licensed 0.735 against modelled 0.700 is +5 %. The phase
            // difference is wrapped, so licensed 179 against modelled -179 is -2 degrees, not 358.
            t.monitor_diff_pct = 100.0 * (*mt.lic_ratio - t.monitor_ratio) / t.monitor_ratio;
            t.monitor_diff_deg = wrap180(*mt.lic_phase - t.monitor_phase_deg);
            t.monitor_ok = std::abs(*t.monitor_diff_pct) <= kMonitorPct + 1e-9 &&
                           std::abs(*t.monitor_diff_deg) <= kMonitorDeg + 1e-9;
        }
    }

    // Pass 2: every tower at its drive, the horizontal-plane pattern.
    Excitation drive;
    for (size_t i = 0; i < n; ++i) {
        drive.driven.push_back(static_cast<int>(i) + 1);
        drive.volts.push_back(v(i));
    }
    drive.pattern = true;
    drive.pattern_step_deg = kPatternStepDeg;
    r.deck_drive = write_deck(g, {drive}, in.title + " - drives and pattern");
    eo.keep_stem = "drive";
    er = run_engine(r.deck_drive, eo);
    ++r.engine_runs;
    if (!er.ok) {
        r.engine_missing = er.missing;
        return refuse(er.error);
    }
    out = parse_nec_output(er.output);
    if (!out.ok) return refuse(out.error);
    if (out.runs.size() != 1) return refuse("nec2c's output of the driven run holds no one run");
    std::string why = check_run(out.runs[0], g, n, 0);
    if (!why.empty()) return refuse("nec2c's output cannot be read: driven " + why);
    double cf_max = 0.0;
    for (size_t i = 0; i < n; ++i) cf_max = std::max(cf_max, std::abs(c * f(i)));
    // The error is taken against the largest wanted moment, so a tower with a ratio of 0 does not
    // cause a division by zero.
    for (size_t i = 0; i < n; ++i)
        r.moment_err =
            std::max(r.moment_err, std::abs(moment(out.runs[0], g, i) - c * f(i)) / cf_max);

    const auto& rows = out.runs[0].pattern;
    // A full circle in 5-degree steps has 73 points, the last repeating the first direction. The
    // loop below leaves that one out and uses 72.
    int expect = static_cast<int>(std::lround(360.0 / kPatternStepDeg)) + 1;
    if (static_cast<int>(rows.size()) != expect)
        return refuse("nec2c's output holds " + std::to_string(rows.size()) +
                      " pattern points, not " + std::to_string(expect));
    PatternInput pin;
    for (const ModelTower& t : in.towers) {
        LicTower lt;
        lt.fld = t.fld;
        lt.ph = t.ph;
        lt.az = t.az;
        lt.sp = t.sp;
        pin.towers.push_back(lt);
    }
    std::vector<double> th, md;
    std::vector<double> az;
    for (int k = 0; k + 1 < expect; ++k) {
        double phi = rows[k].phi;
        // Turns nec2c's angle, counter-clockwise from the x axis, into an azimuth clockwise from
        // north: phi 0 becomes 90, phi 90 becomes 0 and phi 100 becomes 350. Adding 450 rather
        // than 90 keeps the value positive before fmod.
        double a = std::fmod(450.0 - phi, 360.0);
        az.push_back(a);
        th.push_back(relative_field(pin, a, 0.0));
        md.push_back(rows[k].etheta_mag);
    }
    double thmax = *std::max_element(th.begin(), th.end());
    double mdmax = *std::max_element(md.begin(), md.end());
    if (!(thmax > 0.0) || !(mdmax > 0.0)) return refuse("nec2c's pattern radiates nothing");
    // Each pattern is taken against its own maximum, so only the shapes are compared, not the
    // units. A field of 0 gets -999 instead of the logarithm's minus infinity.
    auto db = [](double x, double mx) { return x > 0.0 ? 20.0 * std::log10(x / mx) : -999.0; };
    for (size_t k = 0; k < az.size(); ++k) {
        PatternPoint p{az[k], db(th[k], thmax), db(md[k], mdmax)};
        r.pattern.push_back(p);
    }
    // The conversion reverses the direction and wraps past north, so the points do not arrive in
    // azimuth order.
    std::sort(r.pattern.begin(), r.pattern.end(),
              [](const PatternPoint& a, const PatternPoint& b) { return a.az < b.az; });
    for (const PatternPoint& p : r.pattern) {
        // Near a null a tiny change in field is many decibels, so points at or below the floor do
        // not count. On a tie the lowest azimuth is kept.
        if (p.theoretical_db <= kPatternFloorDb) continue;
        double d = std::abs(p.model_db - p.theoretical_db);
        if (d > r.pattern_max_diff_db) {
            r.pattern_max_diff_db = d;
            r.pattern_at_deg = p.az;
        }
    }
    r.ok = true;
    return r;
}

}  // namespace darock::mom

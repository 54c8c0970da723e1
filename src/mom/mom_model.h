// The moment-method model of an array of plain series-fed towers on nec2c: the base
// impedance matrix, the drives that give the licensed field parameters, each tower's base
// current, drive impedance, power and the antenna-monitor values that follow, and a check
// of the pattern nec2c radiates against the theoretical one.
//
// Assumptions: perfect ground, thin straight wires (a tower as its equivalent radius), a
// base feed with at most a shunt capacitance and a series inductance. Not modelled: tower
// lighting chokes and base networks beyond those two elements, ground loss.
#pragma once

#include <Eigen/Dense>
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "model/licence.h"
#include "mom/deck.h"
#include "mom/engine.h"

namespace darock::mom {

struct ModelTower {
    int n = 0;  // the tower's number
    // The licensed field parameters and the tower's place: ratio, phase (deg), azimuth
    // (deg), spacing (electrical deg).
    double fld = 1.0, ph = 0.0, az = 0.0, sp = 0.0;
    TowerForm form = TowerForm::Unknown;
    double height_deg = kNoValue;                // electrical height
    double radius_m = kNoValue;                  // equivalent radius
    double shunt_pf = 0.0;                       // across the base
    double series_uh = 0.0;                      // the feed's series inductance
    std::optional<double> lic_ratio, lic_phase;  // the licensed monitor values
    std::optional<Complex> measured;             // open-circuit base impedance as measured
};

struct ModelInput {
    double freq_khz = kNoValue;
    double power_kw = 1.0;
    std::vector<ModelTower> towers;
    // The sampling loop's height (electrical degrees above the base); NaN: base sampling.
    double loop_deg = kNoValue;
    int monitor_ref = 0;  // the monitor's reference tower; 0: the default rule
    std::string title;
};

// The allowances of a moment-method proof: measured impedances within 2 ohms or 4 % of the
// model (the larger), the monitor within 5 % and 3 degrees.
inline constexpr double kImpedanceOhms = 2.0;
inline constexpr double kImpedancePct = 4.0;
inline constexpr double kMonitorPct = 5.0;
inline constexpr double kMonitorDeg = 3.0;

struct TowerResult {
    int n = 0;
    int segments = 0;
    Complex open_self;     // from the run with the other towers open at the base
    Complex self_ref;      // Z's diagonal at the reference point (after the base circuit)
    Complex drive_tower;   // V / I at the tower's base
    Complex drive;         // at the reference point (after the base circuit)
    Complex volts;         // base drive, peak volts
    Complex base_current;  // r.m.s. amperes
    Complex sample;        // the current the monitor samples (base or loop), r.m.s. amperes
    double power_kw = 0.0;
    double monitor_ratio = 0.0, monitor_phase_deg = 0.0;
    // Measured against modelled, when measured.
    std::optional<Complex> measured;
    double r_diff_ohm = 0, r_diff_pct = 0, x_diff_ohm = 0, x_diff_pct = 0;
    bool r_ok = false, x_ok = false;
    // The licence's monitor values against the model's, when the licence gives them.
    std::optional<double> monitor_diff_pct, monitor_diff_deg;
    bool monitor_ok = false;
};

struct PatternPoint {
    double az = 0.0;
    double theoretical_db = 0.0;  // against its own maximum
    double model_db = 0.0;        // nec2c's, against its own maximum
};

struct ModelResult {
    bool ok = false;
    bool engine_missing = false;
    std::string error;

    double freq_khz = 0.0, wavelength_m = 0.0, power_kw = 0.0;
    Eigen::MatrixXcd z;  // open-circuit base impedance matrix, ohms (Z = Y^-1)
    Eigen::MatrixXcd y;  // short-circuit admittance matrix, siemens
    std::vector<TowerResult> towers;
    int monitor_ref = 0;  // the tower the monitor values are against
    bool loop = false;
    double loop_deg = 0.0;

    // Checks of the deck and of the reading of its tables.
    double symmetry_err = 0.0;   // max |Zij - Zji| / max |Zij|
    double open_self_err = 0.0;  // max |open self - Zjj| / |Zjj|
    double moment_err = 0.0;     // max |moment - c F| / max |c F|, from the driven run
    double pattern_max_diff_db = 0.0;
    double pattern_at_deg = 0.0;
    std::vector<PatternPoint> pattern;

    int engine_runs = 0;  // nec2c processes started
    std::string deck_matrices, deck_drive;
};

// Plain towers only: refuses a top-loaded or sectionalized tower by number, and what
// make_geometry refuses.
ModelResult run_model(const ModelInput& in, const EngineOptions& engine);

// The base region circuit: the tower's impedance in parallel with the shunt capacitance,
// then the series inductance, at `freq_khz`.
Complex base_circuit(Complex z_tower, double shunt_pf, double series_uh, double freq_khz);

// Whether a measured value is within the allowance of the modelled one: 2 ohms or 4 % of
// the modelled value, whichever is larger.
bool within_allowance(double measured, double modelled);

}  // namespace darock::mom

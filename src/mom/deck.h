// The towers as nec2c's card deck: the geometry (each tower a vertical wire standing on a
// perfect ground plane at its place in the array) and the decks of the runs the model
// needs. Pure: geometry in, text out; nothing here runs a program or touches a file.
//
// Angles in degrees: azimuth clockwise from true north, spacing and height in electrical
// degrees at the frequency. x is east, y north, z up, in metres.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace darock::mom {

using Complex = std::complex<double>;

inline constexpr double kSpeedOfLight = 299792458.0;  // m/s
// The longest a segment may be (electrical degrees) and the fewest radii it must span.
inline constexpr double kMaxSegmentDeg = 10.0;
inline constexpr double kMinSegmentRadii = 8.0;
// The series resistance that stands for an open base.
inline constexpr double kOpenOhms = 1e12;

// A tower as the deck needs it.
struct WireTower {
    int n = 0;                // the tower's number, for messages
    double az_deg = 0.0;      // azimuth from the reference point
    double sp_deg = 0.0;      // spacing from the reference point, electrical degrees
    double height_deg = 0.0;  // electrical height
    double radius_m = 0.0;    // equivalent radius
};

// One wire of the deck: tag = its position (1..N) in the list.
struct Wire {
    int tower = 0;
    double x = 0.0, y = 0.0, h = 0.0, radius = 0.0;  // metres
    int segments = 0;
    int first_segment = 0;  // the base segment's number counted over all wires
    double segment_m = 0.0;
};

struct Geometry {
    double freq_khz = 0.0;
    double wavelength_m = 0.0;
    std::vector<Wire> wires;
    int total_segments = 0;
};

struct GeometryResult {
    bool ok = false;
    Geometry g;
    std::string error;  // names the tower when one is refused
};

double wavelength_m(double freq_khz);

// The fewest segments that make a wire of `height_deg` at most kMaxSegmentDeg each.
int segments_for(double height_deg);

// Places the towers and segments them. Refused: no frequency, a tower without a height or
// radius, a segment rule that cannot be met (fewer than kMinSegmentRadii radii per
// segment), or two towers whose wires touch.
GeometryResult make_geometry(double freq_khz, const std::vector<WireTower>& towers);

// One run of the deck: a source on each driven tower's base (volts) and which other
// towers are open at the base (shorted otherwise).
struct Excitation {
    std::vector<int> driven;        // tags, 1-based
    std::vector<Complex> volts;     // one per driven tag
    std::vector<int> open;          // tags loaded open at the base
    bool pattern = false;           // ask for the horizontal-plane pattern
    double pattern_step_deg = 5.0;  // azimuth step of that pattern
};

// The whole deck: comments, one GW card per wire, GE 1, GN 1, FR, then each run's cards
// (LD and EX cards, XQ or RP) in order, and EN. The loads of a run replace those of the
// run before it (an empty set clears them with LD -1).
std::string write_deck(const Geometry& g, const std::vector<Excitation>& runs,
                       const std::string& title);

}  // namespace darock::mom

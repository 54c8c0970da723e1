// Reading nec2c's output: the tables as nec2c prints them, and what is not taken from text
// that is not what it should be.
#include "mom/nec_output.h"

#include <gtest/gtest.h>

namespace darock::mom {
namespace {

// A two-wire run as nec2c prints it (rows cut from a real output, headers whole).
const char* kRun =
    "                        --------- ANTENNA INPUT PARAMETERS ---------\n"
    "  TAG   SEG       VOLTAGE (VOLTS)         CURRENT (AMPS)         IMPEDANCE (OHMS)        "
    "ADMITTANCE (MHOS)     POWER\n"
    "  No:   No:     REAL      IMAGINARY     REAL      IMAGINARY     REAL      IMAGINARY    "
    "REAL       IMAGINARY   (WATTS)\n"
    "    1     1  1.0000E+00  0.0000E+00  1.7547E-02 -1.0532E-02  4.1895E+01  2.5146E+01  "
    "1.7547E-02 -1.0532E-02  8.7737E-03\n"
    "\n"
    "\n"
    "                           -------- CURRENTS AND LOCATION --------\n"
    "                                  DISTANCES IN WAVELENGTHS\n"
    "\n"
    "   SEG  TAG    COORDINATES OF SEGM CENTER     SEGM    ------------- CURRENT (AMPS) "
    "-------------\n"
    "   No:  No:       X         Y         Z      LENGTH     REAL      IMAGINARY    MAGN        "
    "PHASE\n"
    "     1    1    0.0000    0.0000    0.0139   0.02780  1.7547E-02 -1.0532E-02  2.0466E-02  "
    "-30.973\n"
    "     2    1    0.0000    0.0000    0.0417   0.02780  1.7070E-02 -1.0938E-02  2.0274E-02  "
    "-32.650\n"
    "     3    2    0.0000    0.2502    0.0139   0.02780 -1.7956E-13  5.6815E-13  5.9585E-13  "
    "107.538\n"
    "\n"
    "                               ---------- POWER BUDGET ---------\n"
    "                               INPUT POWER   =  8.7737E-03 Watts\n";

// Meant to follow a kRun, so its rows belong to the run before it. The SENSE column holds a word,
// LINEAR, so these rows are not all numbers, and the field magnitude and phase checked below stand
// after that word.
const char* kPattern =
    "                             ---------- RADIATION PATTERNS -----------\n"
    "\n"
    " ---- ANGLES -----     ----- POWER GAINS -----       ---- POLARIZATION ----   ---- "
    "E(THETA) ----    ----- E(PHI) ------\n"
    "  THETA      PHI       VERTC    HORIZ    TOTAL       AXIAL      TILT  SENSE   MAGNITUDE    "
    "PHASE    MAGNITUDE     PHASE\n"
    " DEGREES   DEGREES        DB       DB       DB       RATIO   DEGREES            VOLTS/M   "
    "DEGREES     VOLTS/M   DEGREES\n"
    "   90.00      0.00      5.09  -999.99     5.09      0.0000      0.00 LINEAR  1.3026E+00     "
    "53.34  0.0000E+00      0.00\n"
    "   90.00      5.00      5.04  -999.99     5.04      0.0000      0.00 LINEAR  1.2965E+00     "
    "61.41  0.0000E+00      0.00\n"
    "\n\n  DATA CARD No:  10 EN   0     0     0     0  0.00000E+00\n";

// Two copies of kRun make an output with two runs, and each must come out as its own entry with
// the same figures. Only the second is followed by a pattern, which shows which run a pattern is
// given to.
TEST(MomNecOutput, ReadsSourcesSegmentsAndPattern) {
    NecOutput o = parse_nec_output(std::string(kRun) + kRun + kPattern);
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_EQ(o.runs.size(), 2u);
    for (const RunTables& r : o.runs) {
        ASSERT_EQ(r.sources.size(), 1u);
        EXPECT_EQ(r.sources[0].tag, 1);
        EXPECT_EQ(r.sources[0].seg, 1);
        EXPECT_DOUBLE_EQ(r.sources[0].z.real(), 41.895);
        EXPECT_DOUBLE_EQ(r.sources[0].z.imag(), 25.146);
        EXPECT_DOUBLE_EQ(r.sources[0].i.imag(), -1.0532e-2);
        EXPECT_DOUBLE_EQ(r.sources[0].power_w, 8.7737e-3);
        ASSERT_EQ(r.segments.size(), 3u);
        // Row 3 has SEG 3 and TAG 2. The currents table prints SEG first and the source table TAG
        // first, so swapped columns would show here and not in the source row, where both are 1.
        EXPECT_EQ(r.segments[2].seg, 3);
        EXPECT_EQ(r.segments[2].tag, 2);
        EXPECT_DOUBLE_EQ(r.segments[2].y, 0.2502);
        EXPECT_DOUBLE_EQ(r.segments[2].length, 0.0278);
        EXPECT_DOUBLE_EQ(r.segments[1].i.real(), 1.7070e-2);
    }
    EXPECT_TRUE(o.runs[0].pattern.empty());
    ASSERT_EQ(o.runs[1].pattern.size(), 2u);
    EXPECT_DOUBLE_EQ(o.runs[1].pattern[1].phi, 5.0);
    EXPECT_DOUBLE_EQ(o.runs[1].pattern[1].theta, 90.0);
    EXPECT_DOUBLE_EQ(o.runs[1].pattern[1].etheta_mag, 1.2965);
    EXPECT_DOUBLE_EQ(o.runs[1].pattern[1].etheta_phase_deg, 61.41);
}

// A row that is not wholly numbers ends its table there: nothing after it is taken as a
// row of that table.
TEST(MomNecOutput, ABadRowEndsItsTable) {
    // Each string takes the place of row 2 of the currents table and spoils it in one way: a word
    // for a number, a field of asterisks, one column too few, one too many, a negative segment
    // number, and 1e999, which is beyond the range of a double.
    struct Case {
        const char* bad;
    } cases[] = {
        {"     2    1    0.0000    0.0000    0.0417   0.02780        NAN -1.0938E-02  2.0274E-02  "
         "-32.650"},
        {"     2    1    0.0000    0.0000    0.0417   0.02780 ********** -1.0938E-02  2.0274E-02  "
         "-32.650"},
        {"     2    1    0.0000    0.0000    0.0417   0.02780  1.7070E-02 -1.0938E-02  2.0274E-02"},
        {"     2    1    0.0000    0.0000    0.0417   0.02780  1.7070E-02 -1.0938E-02  2.0274E-02  "
         "-32.650 7"},
        {"    -2    1    0.0000    0.0000    0.0417   0.02780  1.7070E-02 -1.0938E-02  2.0274E-02  "
         "-32.650"},
        {"     2    1    0.0000    0.0000    0.0417   0.02780  1e999 -1.0938E-02  2.0274E-02  "
         "-32.650"},
    };
    // Must equal the second currents row of kRun character for character, without its newline, as
    // it is searched for there.
    const std::string good2 =
        "     2    1    0.0000    0.0000    0.0417   0.02780  1.7070E-02 -1.0938E-02  2.0274E-02  "
        "-32.650";
    for (const Case& c : cases) {
        std::string text = kRun;
        auto at = text.find(good2);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, good2.size(), c.bad);
        NecOutput o = parse_nec_output(text);
        ASSERT_TRUE(o.ok) << o.error;
        ASSERT_EQ(o.runs.size(), 1u);
        // One segment, not two: row 3 is still well formed, so a reader that merely skipped the
        // bad row would take row 3 as well and fail here.
        EXPECT_EQ(o.runs[0].segments.size(), 1u) << c.bad;
    }
}

TEST(MomNecOutput, TextWithoutTablesIsRefused) {
    // Nothing at all, an error message, a good row under column heads but with no table title, and
    // a title with no rows.
    for (const char* text : {"", "nec2c: floating point exception\n",
                             "   SEG  TAG\n     1    1    0.0000    0.0000    0.0139   0.02780  "
                             "1.7547E-02 -1.0532E-02  2.0466E-02  -30.973\n",
                             "                           -------- CURRENTS AND LOCATION ---\n"}) {
        NecOutput o = parse_nec_output(text);
        EXPECT_FALSE(o.ok) << text;
        EXPECT_FALSE(o.error.empty());
    }
    // Binary junk and very long lines do no harm.
    std::string junk(100000, '\0');
    // 7919 is odd, so 256 bytes in a row take on all 256 values, zero bytes and newlines among
    // them; the first two are 0 and 239.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7919 % 256);
    EXPECT_FALSE(parse_nec_output(junk).ok);
    // kRun ends in a newline, so the 200000 nines make one last line of their own, and the run
    // read before it still counts.
    EXPECT_TRUE(parse_nec_output(std::string(kRun) + std::string(200000, '9')).ok);
}

}  // namespace
}  // namespace darock::mom

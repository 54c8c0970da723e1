// Random keys through the whole program, from a few starting states. Every time darock
// blocks for a key the screen model and the array state are checked: no scrolling, the
// counts in their ranges, and at the main prompt the frame of the analysis screen intact.
// Every so often an R (reset and recalculate) is typed at the main prompt and every tower
// and monitoring point cell is compared with the values the array state holds, computed
// here on their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "info/info_view.h"
#include "model/layout.h"
#include "shell/main_loop.h"
#include "support/harness.h"

namespace darock::testing {
namespace {

namespace fs = std::filesystem;

constexpr long kKeysPerStart = 350'000;  // three starting states: over 1,000,000 keys
constexpr int kKeysBetweenChecks = 97;

// What the user can type: each entry is one key press (an extended key is its zero byte
// and its code). Digits, the decimal point and the minus sign come often, so that typed
// entries are often numbers that the dialogues accept.
std::vector<std::string> key_alphabet() {
    std::vector<std::string> keys;
    for (char c = 'a'; c <= 'z'; ++c) keys.emplace_back(1, c);
    for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
    for (int rep = 0; rep < 3; ++rep) {
        for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
        keys.emplace_back(".");
        keys.emplace_back("-");
        keys.emplace_back("\r");
    }
    for (const char* s : {" ", "/", "?", "+", "*", ",", "\x1b", "\b", "\x1b", "\b", "\t"})
        keys.emplace_back(s);
    auto ext = [&](uint8_t code) { keys.push_back(std::string{'\0', static_cast<char>(code)}); };
    for (uint8_t code : {kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel})
        ext(code);
    for (uint8_t code : {kUp, kDown, kLeft, kRight, kAltK}) ext(code);  // twice as often
    for (uint8_t code = kF1; code <= kF10; ++code) ext(code);
    for (char c = 'a'; c <= 'z'; ++c) ext(alt_code(c));  // every Alt+letter, Alt-K among them
    return keys;
}

constexpr const char* kTowerRule =
    "+------------+----------+----------+----------+----------+----------+----------+";
constexpr const char* kMpRule =
    "+--------+------+------+------+------+------+------+------+------+------+------+";

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The resultant at monitoring point m, written out here from the formula: per tower the
// phase sp*cos((az - mp_az)/rad) + (ph + delta_ph) and the amplitude fld*delta_fld, summed
// as cosine and sine parts. Same operations in the same order as the program's, so the
// printed digits must agree exactly.
double expected_resultant(const ArrayState& st, int m) {
    const double rad = 57.295779520316;
    double x = 0.0, y = 0.0;
    for (int t = 1; t <= st.towers; ++t) {
        double phase =
            st.sp[t] * std::cos((st.az[t] - st.mp_az[m]) / rad) + (st.ph[t] + st.delta_ph[t]);
        double a = st.fld[t] * st.delta_fld[t];
        x = x + std::cos(phase / rad) * a;
        y = y + std::sin(phase / rad) * a;
    }
    return std::sqrt(x * x + y * y);
}

// A complete array of 6 towers and 10 points in the array data file's layout.
std::string six_by_ten_file() {
    std::ostringstream f;
    auto line = [&](const std::string& s) { f << s << "\r\n"; };
    line(std::string("Soak site, six towers").append(57 - 21, ' '));
    line(" 6");
    line("10");
    const double tw[6][4] = {{1.0, 0.0, 0.0, 0.0},         {0.85, -95.0, 15.0, 90.0},
                             {0.92, 140.5, 15.0, 180.0},   {0.61, 45.0, 105.0, 90.0},
                             {0.555, -60.0, 105.0, 127.3}, {0.3, 171.0, 60.0, 215.0}};
    for (int q = 0; q < 4; ++q)
        for (const auto& t : tw) line(fmt(q == 0 ? "%6.3f" : "%6.1f", t[q]));
    for (int t = 0; t < 6; ++t) line(" 0");
    for (int m = 0; m < 10; ++m) line(fmt("%6.1f", 10.0 + 33.0 * m));
    for (int m = 0; m < 10; ++m) line(fmt("%6.2f", 2.5 + 4.25 * m));
    for (int m = 0; m < 10; ++m) line(" 0");
    return f.str();
}

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/darock-soak-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_cwd_ = fs::current_path();
        // Everything the random keys save (array files, screen dumps) lands here.
        fs::current_path(dir_);
        keys_ = key_alphabet();
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
    }

    // Runs the program again and again (a confirmed quit starts a new run) from the
    // starting keys `start` until `target` random keys have been typed.
    // `started` checks the state that the starting keys lead to.
    void soak(const std::string& start, long target, unsigned seed,
              std::function<void(Harness&)> started = nullptr) {
        rng_.seed(seed);
        seed_ = seed;
        target_ = target;
        while (fed_ < target_ && !failed_) {
            h_ = std::make_unique<Harness>();
            for (char c : start) h_->be.type(std::string(1, c));
            h_->be.then([this, started] {
                if (started) started(*h_);
                if (::testing::Test::HasFailure()) failed_ = true;
                turn();
            });
            h_->run();
            if (h_->quit) ++runs_ended_by_quit_;
            if (!h_->quit) break;  // the script ran out: the target is reached or a check failed
        }
        std::printf(
            "soak seed %u: %ld random keys, %ld cell checks after R, %ld runs ended by quit\n",
            seed, fed_, cell_checks_, runs_ended_by_quit_);
        EXPECT_GE(fed_, target_);
        EXPECT_GT(cell_checks_, 0) << "the main prompt was never reached for a cell check";
    }

    void fail(const std::string& what) {
        if (failed_) return;
        failed_ = true;
        std::string recent;
        for (const auto& k : recent_) {
            if (k[0] == '\0')
                recent += "<ext " + std::to_string(static_cast<uint8_t>(k[1])) + ">";
            else if (k[0] == '\r')
                recent += "<Enter>";
            else if (k[0] == '\x1b')
                recent += "<Esc>";
            else if (k[0] == '\b')
                recent += "<BS>";
            else
                recent += k;
        }
        ADD_FAILURE() << what << "\nseed " << seed_ << ", after " << fed_
                      << " random keys; the last keys: " << recent << "\nscreen:\n"
                      << h_->screen().to_string();
    }

    // One turn: the program blocks for a key. Check, then type the next key.
    void turn() {
        check_always();
        if (failed_ || fed_ >= target_) return;  // no more keys: the run ends
        if (at_main_prompt() && ++since_check_ >= kKeysBetweenChecks) {
            since_check_ = 0;
            h_->be.type("R");
            h_->be.then([this] {
                check_cells_after_reset();
                turn();
            });
            return;
        }
        const std::string& k = keys_[pick_(rng_) % keys_.size()];
        recent_.push_back(k);
        if (recent_.size() > 60) recent_.pop_front();
        ++fed_;
        h_->be.burst(k);
        h_->be.then([this] { turn(); });
    }

    bool at_main_prompt() const {
        const Screen& s = h_->screen();
        return s.wherey() == 25 && s.wherex() == 78 && h_->row(25) == row80(kMainPrompt);
    }

    void check_always() {
        const ArrayState& st = h_->st;
        const Screen& s = h_->screen();
        if (s.scroll_count() != 0) return fail("the screen scrolled");
        if (st.towers < 0 || st.towers > 6)
            return fail("tower count out of range: " + std::to_string(st.towers));
        if (st.mps < 0 || st.mps > 10)
            return fail("MP count out of range: " + std::to_string(st.mps));
        if (st.tower < 1 || st.tower > 6)
            return fail("selected tower out of range: " + std::to_string(st.tower));
        if (at_main_prompt()) check_frame();
    }

    // The frame of the analysis screen: nothing is ever printed outside a value cell.
    void check_frame() {
        const Screen& s = h_->screen();
        static const int kTowerBars[] = {1, 14, 25, 36, 47, 58, 69, 80};
        for (int y : {4, 8, 10, 12, 14})
            if (h_->row(y) != kTowerRule)
                return fail("tower rule broken on row " + std::to_string(y));
        for (int y : {16, 20, 22, 24})
            if (h_->row(y) != kMpRule) return fail("MP rule broken on row " + std::to_string(y));
        if (h_->row(5) !=
            "| <D>A TWR # ->   1     |    2     |    3     |    4     |    5     |    6     |")
            return fail("row 5 broken");
        if (h_->row(17) !=
            "| <M>P # -> 1   |  2   |  3   |  4   |  5   |  6   |  7   |  8   |  9   |  10  |")
            return fail("row 17 broken");
        const char* tower_labels[] = {"| FIELD RAT. |", "| PHASE DEG. |", "| AZMTH DEG. |",
                                      "| SPACE DEG. |"};
        for (int i = 0; i < 4; ++i) {
            int y = 7 + 2 * i;
            if (h_->text(1, y, 14) != tower_labels[i])
                return fail("tower label broken on row " + std::to_string(y));
            for (int x : kTowerBars)
                if (s.char_at(x, y) != '|')
                    return fail("tower bar broken on row " + std::to_string(y));
        }
        const char* mp_labels[] = {"| MP AZ  |", "| MP FLD |", "| Vector |"};
        for (int i = 0; i < 3; ++i) {
            int y = 19 + 2 * i;
            if (h_->text(1, y, 10) != mp_labels[i])
                return fail("MP label broken on row " + std::to_string(y));
            for (int x = 10; x <= 80; x += 7)
                if (s.char_at(x, y) != '|')
                    return fail("MP bar broken on row " + std::to_string(y));
        }
        if (h_->text(1, 2, 11) != "File Name :" || h_->text(1, 3, 11) != "<L>OCATION:")
            return fail("labels of rows 2 and 3 broken");
        if (h_->row(15) != std::string(80, ' '))
            return fail("message row not blank at the main prompt");
        if (!h_->run_attr(1, 3, 11, kReverse) || !h_->run_attr(13, 3, 58, kReverse) ||
            !h_->run_attr(3, 5, 10, kReverse) || !h_->run_attr(3, 17, 6, kReverse))
            return fail("a reverse-video label run lost its look");
    }

    // Right after R: every tower's field and phase cell shows its base value (the
    // adjustments are neutral again) or, for a value flagged missing, nothing, every MP row shows
    // the recalculation against the reference, and any number shown in an azimuth or spacing cell
    // is the stored value.
    void check_cells_after_reset() {
        if (failed_) return;
        const ArrayState& st = h_->st;
        ++cell_checks_;
        for (int t = 1; t <= st.towers; ++t) {
            int x = 11 * t + 5;
            // A value flagged missing has no number: its cell stays blank.
            const std::string blank(7, ' ');
            std::string want_f =
                st.da_dat[t] & kMissFld ? blank : fmt(" %6.3f", st.fld[t] * st.delta_fld[t]);
            std::string want_p =
                st.da_dat[t] & kMissPh ? blank : fmt(" %6.1f", st.ph[t] + st.delta_ph[t]);
            if (st.delta_fld[t] != 1.0 || st.delta_ph[t] != 0.0)
                return fail("adjustments not neutral after R, tower " + std::to_string(t));
            if (h_->text(x, 7, 7) != want_f)
                return fail("tower " + std::to_string(t) + " field cell '" + h_->text(x, 7, 7) +
                            "' != '" + want_f + "'");
            if (h_->text(x, 9, 7) != want_p)
                return fail("tower " + std::to_string(t) + " phase cell '" + h_->text(x, 9, 7) +
                            "' != '" + want_p + "'");
            for (auto [row, table] : {std::pair{11, st.az}, std::pair{13, st.sp}}) {
                std::string cell = h_->text(11 * t + 4, row, 8);
                if (cell == std::string(8, ' ')) continue;
                if (cell != fmt("%8.1f", table[t]))
                    return fail("tower " + std::to_string(t) + " row " + std::to_string(row) +
                                " cell '" + cell + "' does not show the stored " +
                                fmt("%g", table[t]));
            }
        }
        bool towers_complete = true;
        for (int t = 1; t <= st.towers; ++t) towers_complete &= st.da_dat[t] == 0;
        for (int m = 1; m <= st.mps; ++m) {
            int x = 7 * m + 4;
            std::string az = h_->text(x, 19, 6);
            if (az != std::string(6, ' ') && az != fmt("%6.1f", st.mp_az[m]))
                return fail("MP " + std::to_string(m) + " azimuth cell '" + az +
                            "' does not show the stored value");
            double v = towers_complete ? expected_resultant(st, m) : 0.0;
            std::string want_fld, want_vec;
            if (v > 0.0 && st.mp_dat[m] == 0) {
                if (st.e_fld[m] == 0.0) continue;  // no ratio to a zero reference
                double r = v / st.e_fld[m];
                want_fld = st.mp_fld[m] * r > 9999.9 ? "*over*" : fmt("%6.1f", st.mp_fld[m] * r);
                want_vec = r > 9.9999 ? "*over*" : fmt("%6.4f", r);
            } else {
                want_fld = fmt("%6.1f", st.mp_fld[m]);
                want_vec = std::string(6, ' ');
            }
            if (h_->text(x, 21, 6) != want_fld || h_->text(x, 23, 6) != want_vec)
                return fail("MP " + std::to_string(m) + " shows '" + h_->text(x, 21, 6) + "' / '" +
                            h_->text(x, 23, 6) + "', expected '" + want_fld + "' / '" + want_vec +
                            "'");
        }
    }

    fs::path dir_, old_cwd_;
    std::vector<std::string> keys_;
    std::mt19937_64 rng_;
    std::uniform_int_distribution<size_t> pick_;
    std::unique_ptr<Harness> h_;
    std::deque<std::string> recent_;
    unsigned seed_ = 0;
    long target_ = 0, fed_ = 0, cell_checks_ = 0, runs_ended_by_quit_ = 0;
    int since_check_ = 0;
    bool failed_ = false;
};

TEST_F(Soak, FromTheEmptyState) {
    soak("", kKeysPerStart, 1u);
}

TEST_F(Soak, FromALoadedSixTowerTenPointFile) {
    {
        std::ofstream f("six.dat", std::ios::binary);
        f << six_by_ten_file();
    }
    // Files menu, load, the name, Enter; then leave the menu.
    soak("F2six.dat\r\r", kKeysPerStart, 2u, [](Harness& h) {
        ASSERT_EQ(h.st.towers, 6) << "the file was not loaded";
        ASSERT_EQ(h.st.mps, 10);
        EXPECT_EQ(h.text(mp_x(10), kVectorRow, 6), "1.0000");
    });
}

TEST_F(Soak, FromTheGuideOpen) {
    soak("?", kKeysPerStart, 3u, [](Harness& h) {
        ASSERT_EQ(h.row(25).substr(0, 12), "LC:0000/0" + std::to_string(info::kGuideRows))
            << "the guide did not open";
    });
}

}  // namespace
}  // namespace darock::testing

// A whole darock run on the scripted backend: script the keys, run, look at the model.
#pragma once

#include <string>

#include "analysis/analysis_screen.h"
#include "console/console.h"
#include "console/scripted_backend.h"
#include "model/app.h"
#include "model/array_state.h"
#include "model/layout.h"
#include "shell/main_loop.h"

namespace darock::testing {

struct Harness {
    ScriptedBackend be;
    Console con{be};
    ArrayState st;
    App app{con, st};
    bool quit = false;  // the run ended through the quit question

    // Runs the main loop until the script is used up (or the user quits).
    void run() {
        try {
            darock_main(app);
            quit = true;
        } catch (const ScriptEnd&) {
        }
    }
    // Runs one routine of the program until it returns or the script is used up.
    template <typename Fn>
    bool run_routine(Fn fn) {
        try {
            fn(app);
            return true;
        } catch (const ScriptEnd&) {
            return false;
        }
    }

    // The empty analysis screen and every flag as start-up leaves them (the counts and
    // other values as the test set them), without start-up's beep and date.
    void empty_screen() {
        draw_analysis_screen(app);
        for (auto& f : st.da_dat) f = kTowerAllMissing;
        for (auto& f : st.mp_dat) f = kMpAllMissing;
    }

    const Screen& screen() const { return con.screen(); }
    std::string row(int y) const { return con.screen().row_text(y); }
    // Columns x to x+n-1 of row y.
    std::string text(int x, int y, int n) const { return row(y).substr(x - 1, n); }
    uint8_t attr(int x, int y) const { return con.screen().attr_at(x, y); }
    // True when every cell of the run has attribute a.
    bool run_attr(int x, int y, int n, uint8_t a) const {
        for (int i = 0; i < n; ++i)
            if (attr(x + i, y) != a) return false;
        return true;
    }
};

// Pads a text with blanks to 80 columns.
inline std::string row80(std::string s) {
    s.resize(80, ' ');
    return s;
}

}  // namespace darock::testing

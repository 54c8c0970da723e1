// The real binary and the terminal it runs in: the key sequences terminals send, Ctrl-C,
// Ctrl-Z and Ctrl-\, stops and continues from outside, the signals that end it, a
// terminal that cannot place the cursor and a locale without the block characters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "e2e/tmux.h"

namespace darock::e2e {
namespace {

#define REQUIRE_TMUX() \
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests"

const std::string kMain = "<L>OC <D>A <M>P";
const std::string kIncr = "PRESS: <F>ields, <P>hases,";
const std::string kQuit = "DO YOU REALLY WANT TO QUIT";

int tower_col(int t) {
    return 11 * t + 4;
}

// Two towers and one monitoring point, as the file format writes them: location, counts,
// field ratios, phases, azimuths, spacings, flags, then the MP azimuth, field and flag.
void write_site(const TempDir& dir) {
    const char* lines[] = {"Terminal test site",
                           " 2",
                           " 1",
                           " 1.000",
                           " 0.800",
                           "   0.0",
                           "  90.0",
                           "   0.0",
                           "  90.0",
                           "   0.0",
                           "  90.0",
                           " 0",
                           " 0",
                           "   0.0",
                           " 10.00",
                           " 0"};
    std::ofstream f(dir.path / "site.dat", std::ios::binary);
    for (const char* l : lines) f << l << "\r\n";
}

std::vector<std::string> padded(std::vector<std::string> rows) {
    rows.resize(25);
    for (auto& r : rows) r.resize(80, ' ');  // capture-pane trims trailing blanks
    return rows;
}

bool wait_cell(Tmux& t, int row, int col, const std::string& text, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (padded(t.capture())[row - 1].substr(col - 1, text.size()) == text) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The screen once two captures in a row agree: a full screen may reach tmux in parts.
// Rows of UTF-8 text are left as they are: padding them counts bytes, not characters.
std::vector<std::string> stable_screen(Tmux& t, bool pad = true) {
    auto take = [&] { return pad ? padded(t.capture()) : t.capture(); };
    auto last = take();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto now = take();
        if (now == last) return now;
        last = now;
    }
    return last;
}

// Bytes straight to the program, as a terminal would send them in one write.
void send_bytes(Tmux& t, std::initializer_list<int> bytes) {
    std::vector<std::string> a = {"send-keys", "-H"};
    for (int b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        a.push_back(hex);
    }
    run_command(t.tmux_args(a));
}

// darock's process: the child of the pane's shell.
int child_of(int pid) {
    std::string s =
        slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return std::atoi(s.c_str());
}

// The process state letter of /proc/PID/stat (R, S, T ...).
char state_of(int pid) {
    std::string s = slurp("/proc/" + std::to_string(pid) + "/stat");
    auto p = s.rfind(')');
    return p == std::string::npos || p + 2 >= s.size() ? '?' : s[p + 2];
}

bool wait_state(int pid, bool stopped, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if ((state_of(pid) == 'T') == stopped) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The shell around darock notes the terminal modes before and after the run.
std::vector<std::string> wrapped(const std::string& args) {
    return {"sh", "-c",
            std::string("stty -a > before.txt; ") + DAROCK_BINARY + " " + args +
                "; echo \"status=$?\"; stty -a > after.txt; echo FINISHED; sleep 60"};
}

// An xterm in normal cursor mode sends Esc [ A for Up; xterm forms with a modifier carry
// it as a parameter. Each is a step of tower 2's field in increment mode: 0.800 by 1 %
// of the base value, 0.008, a step.
TEST(TerminalE2E, ArrowsInEveryFormStepInIncrementMode) {
    REQUIRE_TMUX();
    TempDir dir;
    write_site(dir);
    Tmux t(80, 25, {DAROCK_BINARY, "site.dat"}, dir.path.string(),
           {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("i");
    ASSERT_TRUE(t.wait_row(25, kIncr));
    send_bytes(t, {0x1b, '[', 'C'});  // Right, to tower 2
    t.type("f");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(2), "   0.800"));
    struct Step {
        std::initializer_list<int> bytes;
        const char* shows;
    };
    const Step steps[] = {
        {{0x1b, '[', 'A'}, "   0.808"},                 // Up, normal mode
        {{0x1b, '[', '1', ';', '3', 'A'}, "   0.816"},  // Alt-Up
        {{0x1b, 'O', 'A'}, "   0.824"},                 // Up, application mode
        {{0x1b, '[', '1', ';', '5', 'B'}, "   0.816"},  // Ctrl-Down
        {{0x1b, '[', 'B'}, "   0.808"},                 // Down, normal mode
    };
    for (const auto& s : steps) {
        send_bytes(t, s.bytes);
        ASSERT_TRUE(wait_cell(t, 7, tower_col(2), s.shows)) << s.shows;
    }
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kQuit));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
}

// In the guide, Alt-K sent as the meta byte 0xEB starts the key word search; Esc and Home
// in one packet at its continue prompt: the Esc ends the search and the Home then takes
// the guide to its first line.
TEST(TerminalE2E, MetaAltKAndEscThenHomeInOnePacket) {
    REQUIRE_TMUX();
    TempDir dir;
    Tmux t(80, 25, {DAROCK_BINARY}, dir.path.string(), {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("?");
    ASSERT_TRUE(t.wait_row(25, "LC:0000/"));
    send_bytes(t, {0xEB});
    ASSERT_TRUE(t.wait_for("Key Word:"));
    t.type("0100");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "LC:0100/"));
    ASSERT_TRUE(t.wait_for("Enter\u2592or\u2592Esc"));
    send_bytes(t, {0x1b, 0x1b, 'O', 'H'});
    ASSERT_TRUE(t.wait_row(25, "LC:0000/"));
    EXPECT_TRUE(t.wait_for("Alt_K=Key_Word"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kQuit));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
}

// Under an interactive shell with job control: Ctrl-Z hands the terminal back as it
// was, fg brings the whole screen back, Ctrl-C asks the quit question as Esc does, and
// Ctrl-\ neither ends darock nor eats the next key.
TEST(TerminalE2E, CtrlZSuspendsCtrlCIsEscCtrlBackslashIsIgnored) {
    REQUIRE_TMUX();
    TempDir dir;
    write_site(dir);
    Tmux t(80, 25, {"bash", "--norc", "--noprofile", "-i"}, dir.path.string(),
           {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PS1=READY$ "});
    ASSERT_TRUE(t.wait_for("READY$"));
    t.type(std::string("stty -a > before.txt; ") + DAROCK_BINARY + " site.dat");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("i");
    ASSERT_TRUE(t.wait_row(25, kIncr));
    t.type("f");
    t.key("Up");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.010"));
    auto before_stop = padded(t.capture());

    t.key("C-z");
    ASSERT_TRUE(t.wait_for("Stopped"));
    t.type("stty -a > during.txt; echo MODES-NOTED; fg");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kIncr));
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.010"));
    auto after_fg = padded(t.capture());
    for (int y = 0; y < 25; ++y) EXPECT_EQ(after_fg[y], before_stop[y]) << "row " << y + 1;
    EXPECT_EQ(slurp(dir.path / "during.txt"), slurp(dir.path / "before.txt"));
    EXPECT_FALSE(slurp(dir.path / "before.txt").empty());
    // Still in raw mode after fg: the keys act at once.
    t.key("Up");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.020"));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kMain));

    t.key("C-c");
    ASSERT_TRUE(t.wait_row(25, kQuit));
    t.type("n");
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.key("C-\\");
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kQuit));
    t.type("y");
    ASSERT_TRUE(t.wait_for("READY$"));
    t.type("echo \"status=$?\"; stty -a > after.txt; echo FINISHED");
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("FINISHED"));
    EXPECT_TRUE(t.wait_for("status=0"));
    EXPECT_EQ(slurp(dir.path / "after.txt"), slurp(dir.path / "before.txt"));
}

// Under an interactive shell, a storm of stops from outside in increment mode: darock
// stops once, one fg brings the whole screen back in raw mode, and after the quit the
// modes are as darock found them.
TEST(TerminalE2E, StopSignalStormUnderAShellNeedsOneFg) {
    REQUIRE_TMUX();
    TempDir dir;
    write_site(dir);
    Tmux t(80, 25, {"bash", "--norc", "--noprofile", "-i"}, dir.path.string(),
           {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PS1=READY$ "});
    ASSERT_TRUE(t.wait_for("READY$"));
    t.type(std::string("stty -a > before.txt; ") + DAROCK_BINARY + " site.dat");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("i");
    ASSERT_TRUE(t.wait_row(25, kIncr));
    t.type("f");
    t.key("Up");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.010"));
    auto before_stop = padded(t.capture());
    int pid = child_of(t.pane_pid());
    ASSERT_GT(pid, 0);

    const char* steps[] = {"   1.020", "   1.030", "   1.040"};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 50; ++i) ASSERT_EQ(kill(pid, SIGTSTP), 0);
        ASSERT_TRUE(wait_state(pid, true)) << "round " << round;
        ASSERT_TRUE(t.wait_for("Stopped")) << "round " << round;
        // The shell's screen meanwhile, cleared.
        t.type("clear; fg");
        t.key("Enter");
        ASSERT_TRUE(t.wait_row(25, kIncr)) << "round " << round;
        ASSERT_TRUE(t.wait_row(4, "+------------")) << "round " << round;
        t.key("Up");
        ASSERT_TRUE(wait_cell(t, 7, tower_col(1), steps[round])) << "round " << round;
        EXPECT_EQ(state_of(pid), 'S') << "round " << round;
    }
    t.key("Down");
    t.key("Down");
    t.key("Down");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.010"));
    auto after = padded(t.capture());
    for (int y = 0; y < 25; ++y) EXPECT_EQ(after[y], before_stop[y]) << "row " << y + 1;
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kQuit));
    t.type("y");
    ASSERT_TRUE(t.wait_for("READY$"));
    t.type("echo \"status=$?\"; stty -a > after.txt; echo FINISHED");
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("FINISHED"));
    EXPECT_TRUE(t.wait_for("status=0"));
    EXPECT_FALSE(slurp(dir.path / "before.txt").empty());
    EXPECT_EQ(slurp(dir.path / "after.txt"), slurp(dir.path / "before.txt"));
}

// The same storm where no shell keeps jobs (the kernel does not stop an orphaned process
// group), then a continue: darock goes on, the screen whole, and quits leaving the modes
// as it found them.
TEST(TerminalE2E, StopSignalStormWithoutJobControlLeavesTheTerminalAsItWas) {
    REQUIRE_TMUX();
    TempDir dir;
    write_site(dir);
    Tmux t(80, 25, wrapped("site.dat"), dir.path.string(),
           {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("i");
    ASSERT_TRUE(t.wait_row(25, kIncr));
    t.type("f");
    t.key("Up");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.010"));
    auto before_storm = padded(t.capture());
    int pid = child_of(t.pane_pid());
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    t.key("Up");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.020"));
    t.key("Down");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.010"));
    auto after = padded(t.capture());
    for (int y = 0; y < 25; ++y) EXPECT_EQ(after[y], before_storm[y]) << "row " << y + 1;
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kQuit));
    t.type("y");
    ASSERT_TRUE(t.wait_for("FINISHED"));
    EXPECT_TRUE(t.wait_for("status=0"));
    EXPECT_FALSE(slurp(dir.path / "before.txt").empty());
    EXPECT_EQ(slurp(dir.path / "after.txt"), slurp(dir.path / "before.txt"));
}

std::string pane_tty(Tmux& t) {
    std::string s = run_command(t.tmux_args({"display-message", "-p", "#{pane_tty}"})).out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Starts darock as this process's own child on the terminal `tty` (a pane that holds it
// with a sleeping program), so that waitpid tells exactly how it ended: tmux's own report
// of a pane's end loses the signal now and then.
pid_t start_on(const std::string& tty, const std::string& cwd) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int fd = open(tty.c_str(), O_RDWR);
        if (fd < 0) _exit(126);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        setenv("TERM", "xterm-256color", 1);
        execl(DAROCK_BINARY, DAROCK_BINARY, "site.dat", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The signal that ends darock is the one its parent sees, and the terminal has the modes
// darock found.
class EndingSignalE2E : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalE2E, EndsDarockByTheSignalItself) {
    REQUIRE_TMUX();
    TempDir dir;
    write_site(dir);
    Tmux t(80, 25, {"sleep", "600"}, dir.path.string());
    const std::string tty = pane_tty(t);
    ASSERT_FALSE(tty.empty());
    std::string before = run_command({"stty", "-a", "-F", tty}).out;
    ASSERT_FALSE(before.empty());
    pid_t pid = start_on(tty, dir.path.string());
    ASSERT_GT(pid, 0);
    struct Reaper {
        pid_t pid;
        bool reaped = false;
        ~Reaper() {
            if (reaped) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("i");
    ASSERT_TRUE(t.wait_row(25, kIncr));
    ASSERT_NE(run_command({"stty", "-a", "-F", tty}).out, before);  // raw now
    ASSERT_EQ(kill(pid, GetParam()), 0);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    reaper.reaped = true;
    ASSERT_TRUE(WIFSIGNALED(st)) << "exited with status " << WEXITSTATUS(st);
    EXPECT_EQ(WTERMSIG(st), GetParam());
    EXPECT_EQ(run_command({"stty", "-a", "-F", tty}).out, before);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalE2E,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

// Each step of increment mode rings the terminal's bell once, when the step is done, and the
// changed cells go out as well: what the program wrote to the terminal, as tmux saw it.
TEST(TerminalE2E, IncrementStepRingsTheBellOnce) {
    REQUIRE_TMUX();
    TempDir dir;
    write_site(dir);
    Tmux t(80, 25, {DAROCK_BINARY, "site.dat"}, dir.path.string(),
           {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("i");
    ASSERT_TRUE(t.wait_row(25, kIncr));
    t.type("f");
    stable_screen(t);
    const std::string log = dir / "pane.bytes";
    run_command(t.tmux_args({"pipe-pane", "-o", "cat >> '" + log + "'"}));
    const char* shows[] = {"   1.010", "   1.020"};
    for (const char* value : shows) {
        const size_t before = slurp(log).size();
        send_bytes(t, {0x1b, '[', 'A'});
        ASSERT_TRUE(wait_cell(t, 7, tower_col(1), value)) << value;
        stable_screen(t);
        const std::string sent = slurp(log).substr(before);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1) << value;
        EXPECT_GT(sent.size(), 1u) << value;  // the changed cells went out too
    }
}

// A terminal of 256 colours without blink shows a blinking cell with a bright background
// and underlined. The cells with the same colours that do not blink keep their normal
// background, before and after the blinking one was drawn.
TEST(TerminalE2E, BlinkAsBrightBackgroundStaysOnTheBlinkingCells) {
    REQUIRE_TMUX();
    TempDir dir;
    write_site(dir);
    testing::spit(
        dir / "noblink.src",
        "darock-noblink|xterm with 256 colours and no blink,\n\tblink@, use=xterm-256color,\n");
    ASSERT_EQ(run_command({"tic", "-x", "-o", dir / "terminfo", dir / "noblink.src"}).status, 0);
    Tmux t(80, 25, {DAROCK_BINARY, "site.dat"}, dir.path.string(),
           {"TERMINFO=" + dir / "terminfo", "TERM=darock-noblink", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(t.wait_row(25, kMain));
    // Looks of the rows: "{fg/bg flags}" before each run of cells that look alike, once
    // `ready` holds for them (at most 10 s).
    auto looks = [&](auto ready) {
        std::vector<std::string> rows;
        for (int i = 0; i < 500; ++i) {
            rows.clear();
            std::istringstream in(t.capture_looks());
            for (std::string row; std::getline(in, row);) rows.push_back(row);
            rows.resize(25);
            if (ready(rows)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return rows;
    };
    auto has = [](const std::string& row, const std::string& text) {
        return row.find(text) != std::string::npos;
    };
    const std::string field1 = "  1.000 ", phase1 = "    0.0 ";
    auto start = looks([&](const auto& r) { return has(r[6], field1); });
    EXPECT_TRUE(has(start[6], "{0/7}" + field1)) << start[6];

    t.type("i");  // tower 1's field and phase blink
    ASSERT_TRUE(t.wait_row(25, kIncr));
    looks([&](const auto& r) { return has(r[8], "u}" + phase1); });
    t.type("f");  // the field alone blinks
    auto incr = looks([&](const auto& r) { return !has(r[8], "u}" + phase1); });
    EXPECT_TRUE(has(incr[6], "{0/15u}" + field1)) << incr[6];
    EXPECT_TRUE(has(incr[8], "{0/7}" + phase1)) << incr[8];
    EXPECT_FALSE(has(incr[24], "/15")) << incr[24];

    t.type("q");
    ASSERT_TRUE(t.wait_row(25, kMain));
    auto after = looks([&](const auto& r) { return !has(r[6], "u}" + field1); });
    EXPECT_TRUE(has(after[6], "{0/7}" + field1)) << after[6];
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(after[row].find("/15"), std::string::npos) << row + 1 << ": " << after[row];
}

// A terminal that cannot place the cursor is refused at start, with the reason.
TEST(TerminalE2E, DumbTerminalIsRefused) {
    REQUIRE_TMUX();
    TempDir dir;
    Tmux t(80, 25, wrapped(""), dir.path.string(), {"TERM=dumb"});
    ASSERT_TRUE(t.wait_for("FINISHED"));
    EXPECT_TRUE(t.wait_for("status=1"));
    EXPECT_TRUE(t.wait_for("darock: the terminal type \"dumb\" cannot place the cursor"));
    EXPECT_EQ(slurp(dir.path / "after.txt"), slurp(dir.path / "before.txt"));
}

// The pattern view under the C locale: every cell shows the ASCII stand-in of what it
// shows in a UTF-8 locale, so the curve is there, drawn in # ' and . characters.
TEST(TerminalE2E, CLocaleDrawsThePatternInAscii) {
    REQUIRE_TMUX();
    TempDir dir;
    write_site(dir);
    auto pattern_screen = [&](const std::string& locale) {
        Tmux t(80, 25, {DAROCK_BINARY, "site.dat"}, dir.path.string(),
               {"TERM=xterm-256color", "LANG=" + locale, "LC_ALL=" + locale});
        if (!t.wait_row(25, kMain)) return std::vector<std::string>{"no main prompt"};
        t.type("p");
        if (!t.wait_row(25, "PATTERN VIEW")) return std::vector<std::string>{"no pattern view"};
        if (!t.wait_for("ADJ. NULLS")) return std::vector<std::string>{"no nulls table"};
        return stable_screen(t, locale == "C");
    };
    auto utf8 = pattern_screen("C.UTF-8");
    auto ascii = pattern_screen("C");
    utf8.resize(25);
    ASSERT_EQ(utf8[0].find("HORIZONTAL PATTERN"), 1u) << utf8[0];
    ASSERT_EQ(ascii.size(), 25u) << ascii[0];

    // Each character of the UTF-8 screen, through the code page, to its stand-in.
    auto decode_utf8 = [](const std::string& s) {
        std::vector<char32_t> out;
        for (size_t i = 0; i < s.size();) {
            auto b = static_cast<unsigned char>(s[i]);
            int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t cp = n == 1 ? b : b & (0x7F >> n);
            for (int k = 1; k < n && i + k < s.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            out.push_back(cp);
            i += static_cast<size_t>(n);
        }
        return out;
    };
    int curve = 0;
    for (int y = 0; y < 25; ++y) {
        std::string expected;
        for (char32_t cp : decode_utf8(utf8[y])) {
            int b = unicode_to_cp437(cp);
            expected += b < 0 ? '?' : cp437_ascii(static_cast<uint8_t>(b));
        }
        expected.resize(80, ' ');
        EXPECT_EQ(ascii[y], expected) << "row " << y + 1;
        for (int x = 0; x < 48; ++x)
            if (y >= 1 && y <= 22 &&
                (ascii[y][x] == '#' || ascii[y][x] == '\'' || ascii[y][x] == '.'))
                ++curve;
    }
    // The plot area (columns 1 to 48) holds the two patterns, drawn on top of each other.
    EXPECT_GT(curve, 40);
}

}  // namespace
}  // namespace darock::e2e

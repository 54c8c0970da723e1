#!/usr/bin/env python3
"""Terminal measurements of darock, each against a yardstick measured in the same run.

darock runs in a pseudo-terminal of 80 x 25 that this script owns (start-up, latency,
idle CPU, memory) and in a private tmux server (bytes of one increment step against the
lower bound worked out from the screens before and after the step). The yardsticks are
the two helper programs built beside this script: key_echo (writes every key straight
back) and bare_curses (draws one screen with ncursesw and waits).

Usage: pty_bench.py --darock BIN --echo BIN --bare BIN [--recalc BIN] [--quick]
Prints a Markdown table; exits non-zero when a measurement could not be made.
"""

import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

COLS, ROWS = 80, 25
TERM = "xterm-256color"

# A complete array of 6 towers and 10 monitoring points in the array data file's layout:
# location, the two counts, then per quantity one line per tower or point, then flags.
TOWERS = [  # field ratio, phase, azimuth, spacing
    (1.000, 0.0, 0.0, 0.0),
    (0.850, -95.0, 15.0, 90.0),
    (0.920, 140.5, 15.0, 180.0),
    (0.610, 45.0, 105.0, 90.0),
    (0.555, -60.0, 105.0, 127.3),
    (0.300, 171.0, 60.0, 215.0),
]
MPS = [  # azimuth, field mV/m
    (10.0, 12.5), (35.0, 8.2), (72.5, 40.0), (110.0, 3.3), (150.0, 25.0),
    (195.0, 6.6), (230.0, 18.0), (270.0, 2.1), (300.0, 55.5), (340.0, 9.9),
]


def array_file_text():
    lines = ["Bench site, 6 towers and 10 monitoring points".ljust(57), "%2d" % len(TOWERS),
             "%2d" % len(MPS)]
    lines += ["%6.3f" % t[0] for t in TOWERS]
    for i in (1, 2, 3):
        lines += ["%6.1f" % t[i] for t in TOWERS]
    lines += ["%2u" % 0 for _ in TOWERS]
    lines += ["%6.1f" % m[0] for m in MPS]
    lines += ["%6.2f" % m[1] for m in MPS]
    lines += ["%2u" % 0 for _ in MPS]
    return "".join(l + "\r\n" for l in lines)


# ---------------------------------------------------------------------------------------
# A program in a pty of our own.

class PtyProc:
    def __init__(self, argv, cwd):
        self.t_spawn = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
                env = dict(os.environ)
                env["TERM"] = TERM
                env.pop("LINES", None)
                env.pop("COLUMNS", None)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.total = 0

    def read_settled(self, settle=0.05, timeout=10.0, need=None):
        """Reads until no byte has come for `settle` s (and `need` was seen, if given).
        Returns (bytes, time of the first byte, time of the last byte)."""
        data = bytearray()
        first = last = None
        deadline = time.perf_counter() + timeout
        while True:
            now = time.perf_counter()
            if now > deadline:
                break
            wait = settle if data and (need is None or need in data) else deadline - now
            r, _, _ = select.select([self.fd], [], [], max(0.0, min(wait, deadline - now)))
            if not r:
                if data and (need is None or need in data):
                    break
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            t = time.perf_counter()
            if first is None:
                first = t
            last = t
            data += chunk
        self.total += len(data)
        return bytes(data), first, last

    def send(self, b):
        t = time.perf_counter()
        os.write(self.fd, b)
        return t

    def cpu_ticks(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime

    def peak_rss_kib(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def private_kib(self):
        """Memory of the process's own (not shared with other programs): private pages."""
        total = 0
        with open("/proc/%d/smaps_rollup" % self.pid) as f:
            for line in f:
                if line.startswith(("Private_Clean:", "Private_Dirty:")):
                    total += int(line.split()[1])
        return total

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)


def key_seq(cap):
    """The bytes the terminal sends for a key capability (kcuu1 ...) under TERM."""
    out = subprocess.run(["tput", "-T", TERM, cap], capture_output=True).stdout
    return out


# ---------------------------------------------------------------------------------------
# darock's own steps, driven in the pty: wait until it has drawn and blocks again.

MAIN_PROMPT = b"<Q>uit"


def darock_loaded(darock, cwd):
    """Starts darock, loads the 6-tower file through the Files menu, and returns the
    process at the main prompt with the time and bytes of its first frame."""
    p = PtyProc([darock], cwd)
    frame, _, last = p.read_settled(settle=0.3, need=MAIN_PROMPT)
    first_frame = (last - p.t_spawn, frame)
    for keys in (b"F", b"2", b"bench.dat\r", b"\r"):
        p.send(keys)
        p.read_settled(settle=0.15)
    return p, first_frame


def startup_times(argv, cwd, need, runs):
    times, frames = [], []
    for _ in range(runs):
        p = PtyProc(argv, cwd)
        data, _, last = p.read_settled(settle=0.3, need=need)
        if need not in data:
            p.kill()
            raise RuntimeError("%s drew no complete frame" % argv[0])
        times.append(last - p.t_spawn)
        frames.append(data)
        p.kill()
    return statistics.median(times), frames[0]


def key_latency(p, key, samples, settle=0.04):
    lat = []
    for _ in range(samples):
        t = p.send(key)
        data, _, last = p.read_settled(settle=settle, timeout=5)
        if not data:
            raise RuntimeError("no answer to a key")
        lat.append(last - t)
    return statistics.median(lat), lat


# ---------------------------------------------------------------------------------------
# The screen in tmux, cell by cell, for the lower bound of one step.

SGR_RE = re.compile(r"\x1b\[([0-9;]*)m")


def parse_capture(text):
    """capture-pane -p -e output -> 25 rows of 80 (char, attrs) cells."""
    rows = []
    state = {}
    for line in text.split("\n")[:ROWS]:
        cells = []
        i = 0
        while i < len(line):
            m = SGR_RE.match(line, i)
            if m:
                apply_sgr(state, m.group(1))
                i = m.end()
                continue
            cells.append((line[i], tuple(sorted(state.items(), key=lambda kv: str(kv[0])))))
            i += 1
        while len(cells) < COLS:
            cells.append((" ", ()))
        rows.append(cells[:COLS])
    while len(rows) < ROWS:
        rows.append([(" ", ())] * COLS)
    return rows


def apply_sgr(state, params):
    ps = [int(x) if x else 0 for x in params.split(";")] if params else [0]
    i = 0
    while i < len(ps):
        v = ps[i]
        if v == 0:
            state.clear()
        elif v in (1, 2, 3, 4, 5, 7, 8, 9):
            state[v] = True
        elif v in (22, 23, 24, 25, 27, 28, 29):
            state.pop(v - 20, None)
            if v == 22:
                state.pop(2, None)
        elif 30 <= v <= 37 or 90 <= v <= 97:
            state["fg"] = v
        elif v == 39:
            state.pop("fg", None)
        elif 40 <= v <= 47 or 100 <= v <= 107:
            state["bg"] = v
        elif v == 49:
            state.pop("bg", None)
        elif v in (38, 48) and i + 2 < len(ps) and ps[i + 1] == 5:
            state["fg" if v == 38 else "bg"] = "%d;5;%d" % (v, ps[i + 2])
            i += 2
        i += 1


def sgr_cost(a, b):
    """Fewest bytes of one SGR sequence that turns look a into look b."""
    if a == b:
        return 0
    da, db = dict(a), dict(b)
    diff = []
    for k in set(da) | set(db):
        if da.get(k) == db.get(k):
            continue
        if k in ("fg", "bg"):
            diff.append(str(db[k]) if k in db else ("39" if k == "fg" else "49"))
        else:
            diff.append(str(k) if k in db else str(20 + k if k != 1 else 22))
    fresh = ["0"] + [str(v) if k in ("fg", "bg") else str(k) for k, v in db.items()]
    best = min(len(";".join(diff)), len(";".join(fresh)))
    return 3 + best  # ESC [ ... m


def move_cost(fr, fc, tr, tc):
    """Fewest bytes of one cursor movement from (fr, fc) to (tr, tc), 0-based."""
    if (fr, fc) == (tr, tc):
        return 0
    opts = [len("\x1b[%d;%dH" % (tr + 1, tc + 1))]
    if fr == tr:
        n = tc - fc
        opts.append(len("\x1b[%dG" % (tc + 1)))
        if n > 0:
            opts.append(len("\x1b[C") if n == 1 else len("\x1b[%dC" % n))
        else:
            opts.append(-n)  # backspaces
    if tc == 0:
        opts.append(1 + (tr - fr if tr > fr else 99))  # CR and line feeds
    if fc == tc:
        n = tr - fr
        opts.append(n if n > 0 else 3 + len(str(-n)))  # line feeds, or CUU
    return min(opts)


def lower_bound(before, after, cursor_before, cursor_after, bell):
    """Bytes of the changed cells (UTF-8), the attribute changes between them and the
    cursor moves to reach them and to leave the cursor where the program puts it. Gaps
    of unchanged cells may be written over instead of jumped, when that is cheaper."""
    r, c = cursor_before
    look = ()  # ncurses ends every update with the attributes reset
    total = 1 if bell else 0
    changed = [(y, x) for y in range(ROWS) for x in range(COLS) if before[y][x] != after[y][x]]
    for (y, x) in changed:
        jump = move_cost(r, c, y, x)
        if y == r and x > c:
            gap = after[y][c:x]
            over, lk = 0, look
            for ch, at in gap:
                over += sgr_cost(lk, at) + len(ch.encode())
                lk = at
            if over < jump:
                jump, look = over, lk
        ch, at = after[y][x]
        total += jump + sgr_cost(look, at) + len(ch.encode())
        look = at
        r, c = y, x + 1
    total += sgr_cost(look, ())
    total += move_cost(r, c, cursor_after[0], cursor_after[1])
    return total, len(changed)


class TmuxRun:
    runs = 0

    def __init__(self, argv, cwd, log):
        # A server of its own each time: the last one may still be ending.
        TmuxRun.runs += 1
        self.sock = "darock-bench-%d-%d" % (os.getpid(), TmuxRun.runs)
        self.t(["-f", "/dev/null", "new-session", "-d", "-x", str(COLS), "-y", str(ROWS),
                "-c", cwd, "env", "TERM=" + TERM] + argv)
        self.log = log
        self.t(["pipe-pane", "-o", "cat >> '%s'" % log])

    def t(self, args):
        return subprocess.run(["tmux", "-L", self.sock] + args, capture_output=True,
                              text=True).stdout

    def size(self):
        try:
            return os.path.getsize(self.log)
        except OSError:
            return 0

    def settle(self, quiet=0.3, timeout=10):
        deadline = time.time() + timeout
        last, since = -1, time.time()
        while time.time() < deadline:
            s = self.size()
            if s != last:
                last, since = s, time.time()
            elif time.time() - since >= quiet:
                return s
            time.sleep(0.02)
        return self.size()

    def capture(self):
        return parse_capture(self.t(["capture-pane", "-p", "-e"]))

    def cursor(self):
        x, y = self.t(["display-message", "-p", "#{cursor_x} #{cursor_y}"]).split()
        return int(y), int(x)

    def close(self):
        self.t(["kill-server"])


def step_bytes(darock, cwd):
    log = os.path.join(cwd, "pane.bytes")
    tm = TmuxRun([darock], cwd, log)
    try:
        tm.settle()
        for keys in (["F"], ["2"], ["-l", "bench.dat"], ["Enter"], ["Enter"], ["I"], ["F"]):
            tm.t(["send-keys"] + keys)
            tm.settle(quiet=0.2)
        results = []
        for _ in range(3):
            s0 = tm.settle(quiet=0.2)
            before, cb = tm.capture(), tm.cursor()
            tm.t(["send-keys", "Up"])
            s1 = tm.settle(quiet=0.3)
            after, ca = tm.capture(), tm.cursor()
            with open(log, "rb") as f:
                f.seek(s0)
                sent = f.read(s1 - s0)
            lb, cells = lower_bound(before, after, cb, ca, b"\x07" in sent)
            results.append((len(sent), lb, cells, sent))
        return results
    finally:
        tm.close()


# ---------------------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--darock", required=True)
    ap.add_argument("--echo", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--recalc", help="the Google Benchmark binary of the recalculation")
    ap.add_argument("--quick", action="store_true", help="fewer samples, 2 s idle")
    ap.add_argument("--show-bytes", action="store_true", help="print one step's bytes")
    a = ap.parse_args()
    for k in ("darock", "echo", "bare", "recalc"):
        if getattr(a, k):
            setattr(a, k, os.path.abspath(getattr(a, k)))
    samples = 30 if a.quick else 200
    idle_s = 2 if a.quick else 10
    runs = 5 if a.quick else 15

    work = tempfile.mkdtemp(prefix="darock-bench-")
    rows = []  # (measurement, darock, yardstick, ratio, goal, met)
    try:
        with open(os.path.join(work, "bench.dat"), "w", newline="") as f:
            f.write(array_file_text())

        # 3. Start-up to the first complete frame.
        t_bare, _ = startup_times([a.bare], work, b"<Q>uit", runs)
        t_dar, frame = startup_times([a.darock], work, MAIN_PROMPT, runs)
        rows.append(("Start-up to first full frame", "%.1f ms" % (t_dar * 1e3),
                     "%.1f ms (bare ncurses)" % (t_bare * 1e3), t_dar / t_bare, 2.0))

        # 1b. Bytes of the first frame against a plain cat of the screen's text.
        tm = TmuxRun([a.darock], work, os.path.join(work, "first.bytes"))
        try:
            tm.settle()
            text = tm.t(["capture-pane", "-p"]).split("\n")[:ROWS]
        finally:
            tm.close()
        cat_bytes = sum(len(l.ljust(COLS).encode()) + 1 for l in text)
        rows.append(("Bytes of the first full frame", "%d B" % len(frame),
                     "%d B (cat of the 80x25 text)" % cat_bytes, len(frame) / cat_bytes, None))

        # 1. Bytes of one increment step (Up, field, tower 1, 10 MPs) vs the lower bound.
        steps = step_bytes(a.darock, work)
        sent, lb, cells, raw = steps[-1]
        rows.append(("Bytes of one increment step (%d cells changed)" % cells, "%d B" % sent,
                     "%d B (lower bound)" % lb, sent / lb, 1.2))
        if a.show_bytes:
            print("one step:", repr(raw), file=sys.stderr)

        # 2. Key to screen for one increment step, against the echo program.
        up = key_seq("kcuu1") or b"\x1bOA"
        e = PtyProc([a.echo], work)
        e.read_settled(need=b"READY")
        key_latency(e, b"x", 5)
        t_echo, _ = key_latency(e, b"x", samples)
        e.send(b"\x04")
        e.kill()

        p, _ = darock_loaded(a.darock, work)
        try:
            # 4a. Idle at the main prompt.
            c0 = p.cpu_ticks()
            p.read_settled(settle=idle_s, timeout=idle_s + 1)
            idle_ticks = p.cpu_ticks() - c0
            p.send(b"I")
            p.read_settled(settle=0.15)
            p.send(b"F")
            p.read_settled(settle=0.15)
            key_latency(p, up, 5)
            t_dar_key, _ = key_latency(p, up, samples)
            rss_dar = p.peak_rss_kib()
            priv_dar = p.private_kib()
        finally:
            p.kill()
        rows.append(("Key to screen, one increment step", "%.0f us" % (t_dar_key * 1e6),
                     "%.0f us (key echo)" % (t_echo * 1e6), t_dar_key / t_echo, 1.7))
        rows.append(("CPU while idle %d s at the main prompt" % idle_s,
                     "%d ticks" % idle_ticks, "0 ticks", None, 0))

        # 4b. Peak memory against the bare ncurses program.
        b = PtyProc([a.bare], work)
        b.read_settled(settle=0.3, need=b"<Q>uit")
        rss_bare = b.peak_rss_kib()
        priv_bare = b.private_kib()
        b.kill()
        rows.append(("Peak RSS", "%d KiB" % rss_dar, "%d KiB (bare ncurses)" % rss_bare,
                     rss_dar / rss_bare, 2.0))
        rows.append(("Private memory at the end", "%d KiB" % priv_dar,
                     "%d KiB (bare ncurses)" % priv_bare, priv_dar / priv_bare, None))

        # 5. The recalculation itself.
        if a.recalc:
            out = subprocess.run([a.recalc, "--benchmark_format=csv"], capture_output=True,
                                 text=True).stdout
            for line in out.splitlines():
                if line.startswith('"') and "," in line:
                    f = line.split(",")
                    rows.append(("Recalculation %s" % f[0].strip('"'),
                                 "%.0f ns" % float(f[3]), "", None, None))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("| Measurement | darock | Yardstick | Ratio | Goal |")
    print("|---|---|---|---|---|")
    failed = False
    for name, dar, yard, ratio, goal in rows:
        if goal == 0:
            ok = dar.startswith("0 ")
            gtxt = "0 ticks"
        elif goal is None:
            ok, gtxt = True, "-"
        else:
            ok = ratio is not None and ratio <= goal
            gtxt = "<= %.1fx" % goal
        failed |= not ok
        rtxt = "%.2fx" % ratio if ratio is not None else "-"
        verdict = "" if goal is None else (" met" if ok else " NOT MET")
        print("| %s | %s | %s | %s | %s%s |" % (name, dar, yard or "-", rtxt, gtxt, verdict))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

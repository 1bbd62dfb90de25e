#!/usr/bin/env bash
# Measures the real Linux program on a private X server (openbox unless --wm none) with a
# PulseAudio null sink, so the audio stream is open as on a desktop, and prints:
#   - exec to first frame on screen: median of 10 starts, found by reading one skin pixel back
#     from the X server in a tight loop (XGetImage through ctypes; its resolution is printed);
#   - idle frames: RenderFrame / PresentFrame / draw-signal / window-procedure counts over 10 s,
#     counted with gdb breakpoints (the debugger slows each hit a little);
#   - CPU while idle (window shimmering, stream open) and while a sound plays in a loop of Play
#     clicks, each over 30 s from /proc/PID/stat utime + stime, with the share of each thread;
#   - peak memory (VmHWM) before the first save.
# Not a test: it reports figures and judges nothing. Needs the packages of tools/install-deps.sh
# and gdb for the frame counts (skipped without it).
# Usage: tools/measure-linux.sh [--wm none|openbox] [path/to/plinkbox]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wm=openbox
if [ "${1:-}" = "--wm" ]; then wm=$2; shift 2; fi
program=${1:-$root/build/linux-release/ports/linux/plinkbox}
[ -x "$program" ] || { echo "measure-linux: no program at $program (build linux-release)" >&2; exit 1; }

exec python3 - "$root" "$program" "$wm" <<'EOF'
import ctypes, os, re, statistics, subprocess, sys, time

root, program, wm = sys.argv[1:4]
sys.path.insert(0, os.path.join(root, "tests", "e2e", "linux"))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
from harness import Desktop, Program, load_skin, wait_for
from facts import NEXT, PLAY, PROBE, WINDOW_X, WINDOW_Y
TICK = os.sysconf("SC_CLK_TCK")


class PixelReader:
    """Reads one root-window pixel from the X server per call."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        self.root = self.x11.XDefaultRootWindow(self.display)

    def pixel(self, x, y):
        image = self.x11.XGetImage(self.display, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)
        value = self.x11.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x11.XDestroyImage(image)
        return value


def cpu_ticks(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def thread_ticks(pid):
    shares = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        text = open("/proc/%d/task/%s/stat" % (pid, tid)).read()
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        shares["%s %s" % (tid, name)] = int(fields[11]) + int(fields[12])
    return shares


def cpu_over(pid, seconds, action=None, every=None):
    threads, start, began = thread_ticks(pid), cpu_ticks(pid), time.monotonic()
    next_action = began
    while time.monotonic() - began < seconds:
        if action and time.monotonic() >= next_action:
            action()
            next_action += every
        time.sleep(0.05)
    used, elapsed = cpu_ticks(pid) - start, time.monotonic() - began
    after = thread_ticks(pid)
    per_thread = ", ".join("%s %.2f %%" % (name, 100.0 * (after[name] - threads.get(name, 0)) / TICK / elapsed)
                           for name in sorted(after))
    return 100.0 * used / TICK / elapsed, per_thread


def first_frame_times(desktop, runs=10):
    reader = PixelReader(desktop.display)
    skin = load_skin().pixel(*PROBE)
    want = (skin[0] << 16) | (skin[1] << 8) | skin[2]
    x, y = WINDOW_X + PROBE[0], WINDOW_Y + PROBE[1]
    times, polls = [], []
    for _ in range(runs):
        check_first = reader.pixel(x, y)
        assert check_first != want, "the probe pixel shows the skin before the program starts"
        began = time.monotonic()
        process = desktop.spawn([program], env=desktop.program_env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        count = 0
        while reader.pixel(x, y) != want:
            count += 1
            if time.monotonic() - began > 20:
                raise SystemExit("measure-linux: the first frame never came")
        times.append(time.monotonic() - began)
        polls.append(times[-1] / max(count, 1))
        process.terminate()
        process.wait()
        wait_for("the window to go", lambda: reader.pixel(x, y) != want)
    return times, statistics.median(polls)


def count_frames(pid, seconds=10):
    points = ["RenderFrame", "PresentFrame", "'(anonymous namespace)::OnDraw'", "MainWindowProcedure"]
    args = ["timeout", "-s", "INT", str(seconds + 2), "gdb", "-p", str(pid), "-batch", "-nx"]
    for i, point in enumerate(points, 1):
        args += ["-ex", "break " + point, "-ex", "ignore %d 100000000" % i]
    args += ["-ex", "python import time; began = time.monotonic()", "-ex", "continue",
             "-ex", "python print('elapsed %.3f' % (time.monotonic() - began))",
             "-ex", "info breakpoints"]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    elapsed, hits, current = None, {}, None
    for line in out.splitlines():
        where = re.match(r"\d+ .* in (.+?)\(.*\) at ", line)
        if line.startswith("elapsed "):
            elapsed = float(line.split()[1])
        elif where:
            current = where.group(1).split("::")[-1]
            hits[current] = 0
        elif "already hit" in line and current:
            hits[current] = int(line.split("hit")[1].split()[0])
    return elapsed, hits


with Desktop(wm=wm, audio="pulse") as desktop:
    print("Plinkbox on Xvfb, window manager: %s, audio: PulseAudio null sink" % wm)
    times, poll = first_frame_times(desktop)
    print("exec to first frame: median %.1f ms (min %.1f, max %.1f, %d runs; one pixel read "
          "every %.2f ms)" % (1000 * statistics.median(times), 1000 * min(times),
                              1000 * max(times), len(times), 1000 * poll))

    app = Program(desktop, program)
    pid = app.process.pid
    app.click(*NEXT)
    time.sleep(2)
    if subprocess.run(["which", "gdb"], stdout=subprocess.DEVNULL).returncode == 0:
        elapsed, hits = count_frames(pid)
        if elapsed:
            print("idle frames over %.1f s: %s; %.1f RenderFrame/s" % (
                elapsed, ", ".join("%s %d" % item for item in sorted(hits.items())),
                hits.get("RenderFrame", 0) / elapsed))
        time.sleep(1)
    else:
        print("idle frames: not counted (gdb missing)")

    idle, threads = cpu_over(pid, 30)
    print("CPU idle (shimmering, stream open), 30 s: %.2f %% of one core [goal <= 0.8 %%]" % idle)
    print("    by thread: " + threads)
    playing, threads = cpu_over(pid, 30, action=lambda: app.click(*PLAY), every=1.1)
    print("CPU playing (Play every 1.1 s), 30 s: %.2f %% of one core [goal <= 1.2 %%]" % playing)
    print("    by thread: " + threads)
    status = open("/proc/%d/status" % pid).read()
    hwm = next(line.split()[1] for line in status.splitlines() if line.startswith("VmHWM:"))
    print("peak memory before the first save: VmHWM %.1f MB [goal <= 30 MB]" % (int(hwm) / 1024))
EOF

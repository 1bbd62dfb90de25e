#!/usr/bin/env python3
"""Measures Plinkbox and, interleaved in the same run, a peer program a Linux user might pick
instead (sfxr-qt, black-box: started, clicked, listened to), on a private X server with
openbox (unless --wm none) and a null sink of PulseAudio's or (--server pipewire) of PipeWire's
PulseAudio server, as Debian's desktops run them, and prints for each, as medians with
[min-max] over the rounds:
  - exec to the program's own pixels on screen (read back from the X server in a tight loop);
  - CPU while idle (Plinkbox's window shimmering) and while playing (Play every second), from
    each thread's scheduler time (/proc/.../schedstat, in nanoseconds), split by thread with
    each thread's wake-ups (context switches) per second, and the sound server's and the X
    server's CPU during the same windows;
  - click Play while silent -> first sound out of the sink, and click Play while a sound plays
    -> the restart heard, by the wall clock (tools/click_to_sound.py): from the click's sending
    through XTest to the arrival of the monitor's recorder's read that holds the sound's first
    frame (the restarted sound's), as median, p90 and [min-max] over every click, and for
    click -> sound Plinkbox's median over the peer's;
  - peak memory (VmHWM).
With --scale N on X11 the program runs with GDK_SCALE=N, N screen pixels a window pixel.
With --wayland the program is a client of weston (nested in the private X server as one
window, its X11 backend, GDK_BACKEND=wayland, no window manager), at --scale N screen pixels
a point and with weston's --renderer pixman (software, the default) or gl; the compositor's
CPU is reported beside the X server's, which now only shows weston's output. Exec to first
pixels is n/a there: weston places the window where it likes, so no one pixel can be watched
for it. The peer is not run on Wayland.
With --suspend-on-idle the sound server also suspends a sink no stream plays to for 5 s, as a
desktop's PulseAudio does (module-suspend-on-idle in its default.pa; PipeWire's session
manager does the same): a corked stream then costs the server nothing. The idle window then
begins 6 s later, after the sink had the chance to suspend.
Not a test: it reports figures and judges nothing. The goals are printed beside them.
--clicks N sets the clicks of each kind a round (3); --recorder-latency MS the recorder's
fragment (20, as the tests' recorder). It is part of the figures: it caps the null sink's block
(on PipeWire the graph's quantum, the program's stream's too), and PipeWire's PulseAudio server
passes a recording on a whole fragment at a time. Compare figures taken with the same fragment.
Usage: tools/measure-linux.sh [--server pulseaudio|pipewire] [--wm none|openbox] [--rounds N]
                              [--seconds S] [--clicks N] [--recorder-latency MS] [--no-peer]
                              [--scale N] [--wayland [--renderer pixman|gl]]
                              [--suspend-on-idle]
                              [path/to/plinkbox]
"""

import argparse
import contextlib
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "linux"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import (Program, WaylandProgram, Weston, heard_as, load_skin,  # noqa: E402
                     wait_for)
from facts import NEXT, PLAY, PROBE, SAMPLE_RATE, WINDOW_X, WINDOW_Y  # noqa: E402
from sound_servers import desktop_class, server_processes  # noqa: E402
from click_to_sound import Sender, StampedRecording, first_loud, spread  # noqa: E402

PEER = "sfxr-qt"


def options():
    parser = argparse.ArgumentParser(prog="tools/measure-linux.sh",
                                     description="Measures Plinkbox beside a peer program.")
    parser.add_argument("--server", default="pulseaudio", choices=("pulseaudio", "pipewire"))
    parser.add_argument("--wm", default="openbox", choices=("none", "openbox"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--clicks", type=int, default=3)
    parser.add_argument("--recorder-latency", type=int, default=20)
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--wayland", action="store_true")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--renderer", default="pixman", choices=("pixman", "gl"))
    parser.add_argument("--suspend-on-idle", action="store_true")
    parser.add_argument("program", nargs="?",
                        default=os.path.join(ROOT, "build", "linux-release", "ports", "linux",
                                             "plinkbox"))
    args = parser.parse_args()
    args.program = os.path.realpath(args.program)
    if not (os.path.isfile(args.program) and os.access(args.program, os.X_OK)):
        raise SystemExit("measure-linux: no program at %s (build linux-release)" % args.program)
    args.peer = None if args.no_peer or args.wayland else PEER
    if args.wayland:
        args.wm = "none"
    if args.peer and shutil.which(args.peer) is None:
        print("measure-linux: %s is not installed (apt-get install %s): the peer is skipped"
              % (args.peer, args.peer), flush=True)
        args.peer = None
    return args


class PixelReader:
    """Reads one root-window pixel from the X server per call."""

    def __init__(self, display):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.display = x11.XOpenDisplay(display.encode())
        self.root = x11.XDefaultRootWindow(self.display)

    def pixel(self, x, y):
        image = self.x11.XGetImage(self.display, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)
        value = self.x11.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x11.XDestroyImage(image)
        return value


def task_name(pid, tid):
    text = open("/proc/%d/task/%s/stat" % (pid, tid)).read()
    return text[text.index("(") + 1:text.rindex(")")]


def task_seconds(pid, tid):
    """The thread's time on a CPU, in seconds, from the scheduler's own nanosecond count:
    the tick-sampled utime + stime is only 10 ms fine and is biased for a thread that wakes in
    step with the tick."""
    return int(open("/proc/%d/task/%s/schedstat" % (pid, tid)).read().split()[0]) / 1e9


def cpu_seconds(pid):
    """The process's time on a CPU, summed over its live threads."""
    total = 0.0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            total += task_seconds(pid, tid)
        except OSError:
            pass
    return total


def group_seconds(pids):
    """The time on a CPU of a part made of several processes (PipeWire's sound server is three)."""
    return sum(cpu_seconds(pid) for pid in pids)


def switches(pid, tid):
    total = 0
    for line in open("/proc/%d/task/%s/status" % (pid, tid)):
        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
            total += int(line.split()[1])
    return total


def threads(pid):
    """{label: (seconds on a CPU, context switches)}; the thread whose id is the process's is "main"."""
    found = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            name, used = task_name(pid, tid), task_seconds(pid, tid)
            label = "main" if int(tid) == pid else name
            n = 2
            while label in found:
                label, n = "%s#%d" % (label.split("#")[0], n), n + 1
            found[label] = (used, switches(pid, tid))
        except OSError:
            pass
    return found


def cpu_window(pid, others, length, action=None, every=None):
    """CPU % of one core over `length` s for the program, per thread (with wake-ups a second),
    and for each of `others` (each a list of pids)."""
    before, before_others = threads(pid), {k: group_seconds(v) for k, v in others.items()}
    start, began = cpu_seconds(pid), time.monotonic()
    next_action = began
    while time.monotonic() - began < length:
        if action and time.monotonic() >= next_action:
            action()
            next_action += every
        time.sleep(0.02)
    elapsed = time.monotonic() - began
    used = cpu_seconds(pid) - start
    after = threads(pid)
    split = {k: (100.0 * (after[k][0] - before.get(k, (0, 0))[0]) / elapsed,
                 (after[k][1] - before.get(k, (0, 0))[1]) / elapsed) for k in after}
    rest = {k: 100.0 * (group_seconds(v) - before_others[k]) / elapsed for k, v in others.items()}
    return 100.0 * used / elapsed, split, rest


class Subject:
    """One program as the measurements drive it."""

    def __init__(self, name, argv, probe, want, play):
        self.name, self.argv, self.probe, self.want, self.play = name, argv, probe, want, play
        self.figures = {}

    def add(self, key, value):
        self.figures.setdefault(key, []).append(value)


def first_frame(desktop, reader, subject):
    x, y = subject.probe
    assert not subject.want(reader.pixel(x, y)), "the probe shows the program before it starts"
    began = time.monotonic()
    process = desktop.spawn(subject.argv, env=desktop.program_env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    while not subject.want(reader.pixel(x, y)):
        if time.monotonic() - began > 20:
            raise SystemExit("measure-linux: %s never showed its window" % subject.name)
    took = time.monotonic() - began
    process.terminate()
    process.wait()
    wait_for("the window to go", lambda: not subject.want(reader.pixel(x, y)))
    return took


def find_again(recording, pattern, start):
    for i in range(start, len(recording) - len(pattern)):
        if all(heard_as(recording[i + j], pattern[j]) or recording[i + j] == pattern[j]
               for j in range(len(pattern))):
            return i
    return None


def latencies(desktop, subject, clicks, recorder_latency):
    """Click-to-sound while silent (each click after 2 s of quiet), then restart latencies:
    {kind: [ms]} by the wall clock."""
    found = {"silent": [], "restart": []}
    recorder = StampedRecording(desktop.base_env(), latency_ms=recorder_latency)
    sent = []
    try:
        time.sleep(0.5)
        for _ in range(clicks):
            for kind, pause in (("silent", 2.0), ("restart", 0.5)):
                time.sleep(pause)
                sent.append((kind, subject.play()))
        time.sleep(2.0)
    finally:
        recorder.stop()
    recording = recorder.left()
    pattern = None
    for (kind, moment), following in zip(sent, sent[1:] + [(None, time.monotonic())]):
        at, ends = recorder.frames_at(moment), recorder.frames_at(following[1])
        if kind == "silent":
            heard = first_loud(recording, at)
            pattern = None
            if heard is not None and heard < ends + SAMPLE_RATE:
                pattern = recording[heard:heard + 64]
        else:
            heard = find_again(recording, pattern, at) if pattern else None
        if heard is not None:
            found[kind].append(1000.0 * (recorder.arrival(heard) - moment))
    return found


def summary(values, unit):
    if not values:
        return "n/a"
    return "%.*f%s [%.*f-%.*f]" % (2 if unit == " %" else 0, statistics.median(values), unit,
                                   2 if unit == " %" else 0, min(values),
                                   2 if unit == " %" else 0, max(values))


def scaled_outline():
    """The window's device pixels at the scale, from the core's own shape test (the helper the
    end-to-end tests build beside the program)."""
    helper = os.path.join(os.path.dirname(program), "..", "..", "tests", "e2e", "linux",
                          "plinkbox-shape-mask")
    rows = subprocess.run([helper, str(96 * scale)], stdout=subprocess.PIPE,
                          check=True).stdout.decode().split()
    return {(x, y) for y, row in enumerate(rows) for x, c in enumerate(row) if c == "1"}


def scaled_skin_pixel(desktop):
    """The skin's pixel under the probe at the scale, from its drawing rendered at that size."""
    if scale == 1:
        return load_skin().pixel(*PROBE)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(desktop.dir, "skin-scaled.bmp")
    subprocess.run([os.path.join(root, "tools", "render-skin.sh"),
                    os.path.join(root, "data", "skin", "skin.svg"), str(400 * scale),
                    str(273 * scale), path], check=True)
    return load_skin(path).pixel(scale * PROBE[0], scale * PROBE[1])


def start_wayland(desktop, weston, outline, sender):
    """Plinkbox on weston, a click at a window pixel that returns when it was sent, and the
    pointer parked off the window after each click so that no tooltip comes up while the CPU
    is counted."""
    app = WaylandProgram(desktop, weston, program, outline, scale=scale)
    ox, oy = app.origin()

    def click(x, y):
        desktop.xdotool("mousemove", ox + scale * x, oy + scale * y)
        sent = sender.click()
        weston.park_pointer()
        return sent
    return app.process, click


def start_x11(desktop, sender):
    """Plinkbox on the X server, and a click at a window pixel that returns when it was sent,
    once no tooltip of the program's lies under the pointer (one would take the click)."""
    app = Program(desktop, program)

    def click(x, y):
        ox, oy = app.origin()
        desktop.xdotool("mousemove", ox + scale * x, oy + scale * y)
        wait_for("the pointer clear of the program's tooltips",
                 lambda: not app.tooltip_at(ox + scale * x, oy + scale * y))
        return sender.click()
    return app.process, click



def main():
    global program, scale
    args = options()
    program, wm, rounds, seconds, peer = args.program, args.wm, args.rounds, args.seconds, args.peer
    wayland, scale, renderer, suspend = args.wayland, args.scale, args.renderer, args.suspend_on_idle
    modules = ["module-suspend-on-idle timeout=5"] if suspend else []
    with desktop_class(args.server)(wm=wm, audio="pulse", pulse_modules=modules) as desktop, \
            contextlib.ExitStack() as stack:
        reader = PixelReader(desktop.display)
        sender = Sender(desktop.display)
        xserver = next(p.pid for p in desktop.processes if p.args[0] == "Xvfb")
        others = {"sound server": [p.pid for p in server_processes(desktop)],
                  "X server": [xserver]}
        if wayland:
            # Where the window is comes from its outline.
            outline = scaled_outline()
            size = (1024, 768) if scale == 1 else (640 * scale, 500 * scale)
            weston = stack.enter_context(Weston(desktop, *size, scale=scale, renderer=renderer))
            others["compositor"] = [weston.process.pid]
        skin = scaled_skin_pixel(desktop)
        if scale != 1 and not wayland:
            os.environ["GDK_SCALE"] = str(scale)  # the program's environment starts from this
        skin_value = (skin[0] << 16) | (skin[1] << 8) | skin[2]
        root_value = reader.pixel(5, 5)

        subjects = []
        plink = Subject("Plinkbox", [program],
                        (scale * (WINDOW_X + PROBE[0]), scale * (WINDOW_Y + PROBE[1])),
                        lambda v: v == skin_value, None)
        subjects.append(plink)
        if peer:
            # Its window is placed by the window manager; a point well inside wherever it lands.
            subjects.append(Subject(peer, [peer], (640, 600), lambda v: v != root_value, None))

        quiet = {}  # the servers with no program running: what they cost on nobody's behalf
        for round_number in range(rounds):
            began = {label: group_seconds(pids) for label, pids in others.items()}
            start = time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - start
            for label, pids in others.items():
                quiet.setdefault(label, []).append(
                    100.0 * (group_seconds(pids) - began[label]) / elapsed)
            for subject in subjects:
                if not wayland:
                    for _ in range(3):
                        subject.add("first frame", 1000.0 * first_frame(desktop, reader, subject))
                if subject is plink:
                    process, click = (start_wayland(desktop, weston, outline, sender) if wayland
                                      else start_x11(desktop, sender))
                    subject.play = lambda: click(*PLAY)
                    click(*NEXT)
                else:
                    process = desktop.spawn(subject.argv, env=desktop.program_env(),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    window = desktop.wait_window(wm_class=peer, timeout=20)
                    time.sleep(1.0)

                    def press(window=window):
                        desktop.focus(window)
                        return sender.key("Return")
                    subject.play = press
                time.sleep(8.0 if suspend else 2.0)
                idle, split, rest = cpu_window(process.pid, others, seconds)
                subject.add("idle", idle)
                for label, (share, wakeups) in split.items():
                    subject.add("idle thread " + label, share)
                    subject.add("idle wakeups " + label, wakeups)
                for label, share in rest.items():
                    subject.add("idle " + label, share)
                playing, split, rest = cpu_window(process.pid, others, seconds, subject.play, 1.0)
                subject.add("playing", playing)
                for label, (share, wakeups) in split.items():
                    subject.add("playing thread " + label, share)
                    subject.add("playing wakeups " + label, wakeups)
                for label, share in rest.items():
                    subject.add("playing " + label, share)
                time.sleep(1.5)
                for kind, values in latencies(desktop, subject, args.clicks,
                                              args.recorder_latency).items():
                    for value in values:
                        subject.add(kind, value)
                status = open("/proc/%d/status" % process.pid).read()
                hwm = next(l.split()[1] for l in status.splitlines() if l.startswith("VmHWM:"))
                subject.add("peak RSS", int(hwm) / 1024)
                process.terminate()
                process.wait(10)
                time.sleep(0.5)
            print("round %d of %d done" % (round_number + 1, rounds), file=sys.stderr)

        if wayland:
            where = "weston %s on Xvfb at scale %d" % (renderer, scale)
        else:
            where = "Xvfb + %s%s" % (wm, " at GDK_SCALE=%d" % scale if scale != 1 else "")
        server_name = "PipeWire" if args.server == "pipewire" else "PulseAudio"
        print("%s + %s null sink%s; %d interleaved rounds, CPU windows of %.0f s; %d clicks of "
              "each kind a round, recorder fragment %d ms" % (
                  where, server_name, ", suspended after 5 s unused" if suspend else "", rounds,
                  seconds, args.clicks, args.recorder_latency))
        rows = [
            ("exec -> own pixels on screen", "first frame", " ms", "<= 60 ms"),
            ("idle CPU, the process", "idle", " %", "<= 0.6 %"),
            ("idle CPU, the sound server", "idle sound server", " %", "<= 0.3 %"),
            ("idle CPU, the X server", "idle X server", " %", ""),
        ] + ([("idle CPU, the compositor", "idle compositor", " %", "")] if wayland else []) + [
            ("playing CPU, the process", "playing", " %", "<= 1.0 %"),
            ("playing CPU, the sound server", "playing sound server", " %", ""),
            ("click Play while silent -> sound", "silent", " ms",
             "median <= 15 ms, p90 <= 25 ms, <= 0.6x the peer's"),
            ("click Play while playing -> restart", "restart", " ms", "median <= 200 ms"),
            ("peak RSS", "peak RSS", " MB", "<= 30 MB"),
        ]
        print("| figure | " + " | ".join(s.name for s in subjects) + " | goal |")
        print("|---|" + "---|" * len(subjects) + "---|")
        for title, key, unit, goal in rows:
            show = spread if key in ("silent", "restart") else summary
            print("| %s | %s | %s |" % (title, " | ".join(show(s.figures.get(key, []), unit)
                                                         for s in subjects), goal))
        if len(subjects) > 1 and plink.figures.get("silent") and \
                subjects[1].figures.get("silent"):
            print("click -> sound, Plinkbox's median over %s's: %.2f" % (
                subjects[1].name, statistics.median(plink.figures["silent"]) /
                statistics.median(subjects[1].figures["silent"])))
        print("with no program running: " + ", ".join(
            "%s %s" % (label, summary(values, " %")) for label, values in quiet.items()))
        for s in subjects:
            for phase in ("idle", "playing"):
                parts = []
                for key in sorted(s.figures):
                    if key.startswith(phase + " thread "):
                        label = key[len(phase + " thread "):]
                        share = statistics.median(s.figures[key])
                        wakeups = statistics.median(s.figures.get(phase + " wakeups " + label, [0]))
                        if share >= 0.01 or wakeups >= 1:
                            parts.append("%s %.2f %% (%.0f wake-ups/s)" % (label, share, wakeups))
                print("%s %s, by thread (medians): %s" % (s.name, phase, ", ".join(parts)))


if __name__ == "__main__":
    main()

"""Measures the Windows program under Wine and, interleaved in the same run, the floor (a bare
Win32 window that animates at 20 frames a second, tools/floor) and the Linux program, on one
private X server with openbox and one private PulseAudio server with a null sink, which Wine's
PulseAudio driver plays to. Prints, as medians with [min-max] over the rounds:
  - click Play while silent -> first sound, and click Play while the sound plays -> the restart
    heard, by the wall clock as tools/measure_linux.py times them (tools/click_to_sound.py): from
    the click's sending through XTest to the arrival of the monitor's recorder's read that holds
    the sound's first frame, as median, p90 and [min-max] over every click;
  - CPU while idle (the window shimmering, nothing playing) and while playing (Play every
    second), from each thread's scheduler time (/proc/.../schedstat), split by thread with each
    thread's wake-ups (context switches) a second, and wineserver's, the sound server's and the X
    server's CPU in the same windows, all as tools/measure_linux.py counts them;
  - how often the UI loop wakes while idle: from strace of the UI thread alone, in a window of
    its own after the CPU's (strace slows what it watches): under Wine the replies that end a
    blocking wait (the 16-byte wake-up a thread reads from its wait pipe), beside the thread's
    requests to wineserver a second. Under Wine a context switch is also counted for every
    wineserver round trip, so the two figures differ there; on Linux they are the same thing.
The floor plays too: a click on it starts a sine through a shared-mode WASAPI client of the
program's kind (event-driven, and a second floor woken by a 20 ms timeout instead), measured
as the program's playing window is.
Every figure is Wine's: Wine's user32, its X11 driver, wineserver and its PulseAudio driver are
in each of them. Not a test: it judges nothing. Launched by tools/measure-windows.sh.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The Linux measuring's CPU windows and figures, one way for both. It imports the Linux tests'
# harness under the name "harness", which the Windows tests' harness also has: it goes first,
# and the name is then given to the Windows one.
from measure_linux import cpu_window, find_again, summary  # noqa: E402
from click_to_sound import Sender, StampedRecording, first_loud, spread  # noqa: E402
sys.modules.pop("harness")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "windows"))
from harness import Session  # noqa: E402
from desktop import stop_process, wait_for  # noqa: E402
from facts import CLOSE, NEXT, PLAY, SAMPLE_RATE, SCREEN_H, SCREEN_W, WINDOW_CLASS  # noqa: E402
from sound_server import SoundServer  # noqa: E402


STRACE_SECONDS = 4
sender = None  # the clicks' XTest sender on the session's X server, made by main()
kWidth, kHeight = 400, 300  # the floor's window


RESTART_AFTER = 0.5  # s from the click on Play to the click that restarts the sound


def window_figures(pid, helpers, seconds, action=None):
    """The process's CPU, by thread with wake-ups a second, and the helpers', over `seconds`,
    with `action` once a second if given."""
    total, split, rest = cpu_window(pid, helpers, seconds, action, 1.0 if action else None)
    figures = {"process": total, "threads": split}
    figures.update(rest)
    return figures


class Subject:
    """One program measured: how to start it, and what kind it is: "program" (a Plinkbox, which
    plays a sound at each click of Play) or "floor" (which plays a sine from a click on it on)."""

    def __init__(self, label, start, kind):
        self.label, self.start, self.kind = label, start, kind


# A Wine thread's blocking wait ends with a 16-byte reply read from its wait pipe; its requests
# to wineserver are writes of 64 bytes or more to its request pipe.
WINE_WAKE = re.compile(r"^read\(\d+, .*, 16\) = 16$")
WINE_REQUEST = re.compile(r"^writev?\((\d+), ")


def loop_wakes(tid, seconds):
    """(wake-ups of a Wine thread's loop a second, its wineserver requests a second), from strace
    of that thread alone over `seconds`."""
    out = "/tmp/measure-windows-strace-%d.txt" % tid
    argv = ["strace", "-qq", "-e", "trace=read,write,writev", "-p", str(tid), "-o", out]
    tracer = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)  # the window over which the calls are counted
    tracer.terminate()
    tracer.wait()
    try:
        lines = [line.strip() for line in open(out)]
        os.unlink(out)
    except OSError:
        return None, None
    wakes = sum(1 for line in lines if WINE_WAKE.match(line))
    # The request pipe is the fd most written to with whole requests (64 bytes or more).
    requests = {}
    for line in lines:
        found = WINE_REQUEST.match(line)
        if found and re.search(r"= (\d+)$", line) and int(line.rsplit("= ", 1)[1]) >= 64:
            requests[found.group(1)] = requests.get(found.group(1), 0) + 1
    busiest = max(requests.values()) if requests else 0
    return wakes / seconds, busiest / seconds


def wine_pid(session, name):
    """The process of the session's prefix whose name is `name` (a pattern of pgrep's; Wine names
    a Windows process after its exe, cut to 15 characters)."""
    def find():
        out = subprocess.run(["pgrep", "-x", name], stdout=subprocess.PIPE).stdout.split()
        mine = [int(p) for p in out
                if environ_of(int(p)).get("WINEPREFIX") == session.env["WINEPREFIX"]]
        return mine[0] if mine else None
    return wait_for(name, find, timeout=30)


def environ_of(pid):
    try:
        raw = open("/proc/%d/environ" % pid, "rb").read()
    except OSError:
        return {}
    pairs = [item.split(b"=", 1) for item in raw.split(b"\0") if b"=" in item]
    return {k.decode(errors="replace"): v.decode(errors="replace") for k, v in pairs}


def start_wine(session, exe, title, arguments=()):
    process = session.spawn(["wine", exe] + list(arguments),
                            "measure-%s.log" % os.path.basename(exe))
    window = wait_for(title, lambda: session.windows_named("^%s$" % title), timeout=30)[0]
    return process, window, wine_pid(session, re.escape(os.path.basename(exe)[:15]))


def start_linux(session, program):
    env = dict(session.env)
    env["GSETTINGS_BACKEND"] = "memory"
    process = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_for("the Linux program's window", lambda: session.run(
        ["xdotool", "search", "--onlyvisible", "--class", WINDOW_CLASS],
        check_rc=False).decode().split(), timeout=30)[0]
    return process, window, process.pid


def origin(session, window):
    out = session.run(["xdotool", "getwindowgeometry", "--shell", window]).decode()
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def click(session, window, point):
    """A click on the window's `point`; returns when it was sent."""
    x, y = origin(session, window)
    session.xdotool("mousemove", x + point[0], y + point[1])
    return sender.click()


def latencies(session, window, recording):
    """Click Play while silent -> the sound's first frame, then Play again while it plays -> the
    restarted sound's first frame: {kind: ms} by the wall clock. Nothing is read from the
    recording until both clicks are sent: the recorder's thread stamps each read as it
    arrives, and a main thread busy with the data could hold it up."""
    found = {}
    sent = click(session, window, PLAY)
    time.sleep(RESTART_AFTER)
    again_sent = click(session, window, PLAY)
    at, again_at = recording.frames_at(sent), recording.frames_at(again_sent)
    recording.wait_past(again_at + SAMPLE_RATE // 2)
    left = recording.left()
    heard = first_loud(left, at)
    if heard is None or heard >= again_at:
        print("the Play from silence was not heard before the next click", flush=True)
        return found
    found["latency"] = 1000.0 * (recording.arrival(heard) - sent)
    again = find_again(left, left[heard:heard + 64], again_at)
    if again is not None:
        found["restart"] = 1000.0 * (recording.arrival(again) - again_sent)
    return found


def measure(session, subject, seconds, helpers, recording, clicks):
    process, window, pid = subject.start()
    figures = {}
    try:
        # Away from the window: a pointer resting on a control keeps its tooltip's timers
        # running (under Wine some 100 more wake-ups a second while the tip shows).
        session.xdotool("mousemove", SCREEN_W - 1, SCREEN_H - 1)
        time.sleep(3)  # start-up done, the silent ring played out and the device asleep
        figures["idle"] = window_figures(pid, helpers, seconds)
        # On Linux a context switch of the UI thread is a wake-up of its loop: nothing to add.
        if subject.kind != "linux":
            figures["loop"] = loop_wakes(pid, STRACE_SECONDS)
        if subject.kind == "floor":
            click(session, window, (kWidth // 2, kHeight // 2))
            time.sleep(1)  # the client made and started
            figures["playing"] = window_figures(pid, helpers, seconds)
        if subject.kind in ("program", "linux"):
            click(session, window, NEXT)
            for _ in range(clicks):
                time.sleep(2.5)  # the sound over and the device asleep again
                for kind, value in latencies(session, window, recording).items():
                    figures.setdefault(kind, []).append(value)
            time.sleep(2.5)
            figures["playing"] = window_figures(pid, helpers, seconds,
                                                lambda: click(session, window, PLAY))
        if subject.kind != "floor":
            click(session, window, CLOSE)
        else:
            session.xdotool("windowclose", window)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            pass
    finally:
        stop_process(process)
    return figures


def report(subjects, results):
    print()
    print("| figure | " + " | ".join(s.label for s in subjects) + " |")
    print("|---" * (len(subjects) + 1) + "|")

    def row(title, pick, unit=" %"):
        cells = [summary([v for r in results[s.label] for v in pick(r)], unit) for s in subjects]
        print("| %s | %s |" % (title, " | ".join(cells)))
    def timed(title, kind):
        cells = [spread([v for r in results[s.label] for v in r.get(kind, [])]) for s in subjects]
        print("| %s | %s |" % (title, " | ".join(cells)))
    timed("click Play while silent -> sound", "latency")
    timed("click Play while playing -> restart", "restart")
    row("idle, the process", lambda r: [r["idle"]["process"]])
    row("idle, wineserver", lambda r: [r["idle"]["wineserver"]])
    row("idle, the sound server", lambda r: [r["idle"]["sound server"]])
    row("idle, the X server", lambda r: [r["idle"]["X server"]])
    row("playing, the process", lambda r: [r["playing"]["process"]] if "playing" in r else [])
    row("playing, the sound server",
        lambda r: [r["playing"]["sound server"]] if "playing" in r else [])
    row("UI thread idle context switches", lambda r: [r["idle"]["threads"]["main"][1]], "/s")
    row("UI loop idle wake-ups (strace)",
        lambda r: [r["loop"][0]] if r.get("loop", (None,))[0] is not None else [], "/s")
    row("UI thread idle wineserver requests (strace)",
        lambda r: [r["loop"][1]] if r.get("loop", (None,))[0] is not None else [], "/s")
    for phase in ("idle", "playing"):
        print()
        print("%s, by thread (median %% of a core, wake-ups a second):" % phase)
        for s in subjects:
            names = sorted({n for r in results[s.label] if phase in r
                            for n in r[phase]["threads"]})
            parts = []
            for n in names:
                cpu = [r[phase]["threads"][n][0] for r in results[s.label]
                       if phase in r and n in r[phase]["threads"]]
                wakes = [r[phase]["threads"][n][1] for r in results[s.label]
                         if phase in r and n in r[phase]["threads"]]
                if statistics.median(cpu) >= 0.01 or statistics.median(wakes) >= 1:
                    parts.append("%s %.2f %% %.0f/s" % (n, statistics.median(cpu),
                                                        statistics.median(wakes)))
            if parts:
                print("  %s: %s" % (s.label, "; ".join(parts)))
    print()
    print("The main thread is the UI thread; under Wine each figure but the Linux program's is "
          "Wine's.")


def main():
    parser = argparse.ArgumentParser(prog="measure-windows.sh")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--clicks", type=int, default=3, help="clicks of each kind a round")
    parser.add_argument("--floor", default=os.path.join(
        ROOT, "build", "windows-release", "tools", "floor", "plinkbox-floor.exe"))
    parser.add_argument("--linux", default=os.path.join(
        ROOT, "build", "linux-release", "ports", "linux", "plinkbox"),
        help="the Linux program, or '' for none")
    parser.add_argument("programs", nargs="*", help="plinkbox.exe builds (label=path allowed)",
                        default=[os.path.join(ROOT, "build", "windows-release", "ports",
                                              "windows", "plinkbox.exe")])
    args = parser.parse_args()
    exes = []
    for item in args.programs:
        label, _, path = item.rpartition("=")
        exes.append((label or "Windows program", os.path.abspath(path)))
    session = Session(exes[0][1])
    server = SoundServer(session)
    recording = None
    try:
        server.start()
        session.set_registry(r"HKCU\Software\Wine\Drivers", "Audio", "pulse")
        session.use_window_manager(True)
        global sender
        sender = Sender(session.env["DISPLAY"])
        recording = StampedRecording(session.env)
        xvfb = session.helpers[0]
        helpers = {"wineserver": [wine_pid(session, "wineserver(32|64)?")],
                   "sound server": [server.process.pid], "X server": [xvfb.pid]}
        subjects = [Subject(label, lambda p=path: start_wine(session, p, "Plinkbox"), "program")
                    for label, path in exes]
        if os.path.isfile(args.floor):
            subjects.append(Subject("floor (window; WASAPI sine, event)", lambda: start_wine(
                session, args.floor, "Plinkbox floor"), "floor"))
            subjects.append(Subject("floor (window; WASAPI sine, 20 ms timer)", lambda: start_wine(
                session, args.floor, "Plinkbox floor", ["--timer"]), "floor"))
        if args.linux and os.path.isfile(args.linux):
            subjects.append(Subject("Linux program", lambda: start_linux(session, args.linux),
                                    "linux"))
        results = {s.label: [] for s in subjects}
        print("%d rounds of %.0f s windows; every figure but the Linux program's is Wine's"
              % (args.rounds, args.seconds), flush=True)
        for n in range(args.rounds):
            for s in subjects:
                figures = measure(session, s, args.seconds, helpers, recording, args.clicks)
                results[s.label].append(figures)
                print("round %d, %s: idle %.2f %%, UI %.0f switches/s, loop %s wake-ups/s%s%s" % (
                    n + 1, s.label, figures["idle"]["process"],
                    figures["idle"]["threads"]["main"][1],
                    "%.0f" % figures["loop"][0] if figures.get("loop", (None,))[0] is not None
                    else "n/a",
                    ", playing %.2f %%" % figures["playing"]["process"]
                    if "playing" in figures else "",
                    ", latency %s ms" % ", ".join("%.0f" % v for v in figures["latency"])
                    if "latency" in figures else ""), flush=True)
            # The table so far after every round: a run cut short still says what it found.
            report(subjects, results)
            sys.stdout.flush()
    finally:
        if recording is not None:
            recording.stop()
        server.stop()
        session.close()


if __name__ == "__main__":
    main()

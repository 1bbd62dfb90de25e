#!/usr/bin/env python3
"""The window as a screen reader finds it over AT-SPI (the bus a desktop session runs, made
private here), on X11 and on weston: the controls and the screen with their names, roles and
actions, a reader's click on Next! making a sound whose code the screen's name then gives (the
code Ctrl+C copies), the announcements, Tab and Enter with the focus ring drawn only once Tab
was pressed, F1's list of keys, and the trace standing still while the desktop asks for less
motion, followed while the program runs, with the idle program's wake-ups counted.

Usage: accessibility_e2e.py --program PATH [--audio disk|pulse] x11|wayland|still|orca
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (Program, TestFailure, Weston, WaylandProgram, check,  # noqa: E402
                     load_skin, require_tools, trace_pixels, wait_for)
from facts import WINDOW_X, WINDOW_Y  # noqa: E402
from codes_e2e import clipboard, put_on_clipboard  # noqa: E402
from desktops_e2e import reference_outline  # noqa: E402
from plinkbox_e2e import run_on_desktop, save_as, wait_new_trace  # noqa: E402

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_reader.py")
# Debian's pyatspi is for the system's python, whatever python runs the tests.
SYSTEM_PYTHON = "/usr/bin/python3"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# The parts as the core gives them: name, key, box (left, top, right, bottom) in window pixels.
BUTTONS = [("Next!", "N", (306, 30, 400, 91)), ("Play", "Space", (306, 130, 400, 227)),
           ("save...", "Ctrl+S", (307, 232, 392, 255)), ("Close", "Esc", (373, 11, 391, 27))]
SCREEN_BOX = (30, 25, 291, 226)
RING = (255, 214, 0)  # the focus ring's colour
RING_INSET = 2        # window pixels inside a control's box


class ReaderBus:
    """A session bus of the test's own with AT-SPI's bus launched on it, as a desktop session
    has them, and the reader that reads the program's tree through it."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.address = None
        self.pid = None

    def __enter__(self):
        require_tools("the accessibility scenarios", ["dbus-daemon", BUS_LAUNCHER, SYSTEM_PYTHON])
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=self.desktop.base_env(), check=True,
                             stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                             timeout=30).stdout.decode().split()
        self.address, self.pid = out[0], int(out[1])
        self.desktop.spawn([BUS_LAUNCHER, "--launch-immediately"], env=self.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("AT-SPI's bus", lambda: self.reader("tree", "nothing", check_rc=False)[0] == 0)
        return self

    def __exit__(self, *exc):
        if self.pid:
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        return False

    def env(self):
        env = self.desktop.base_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        env.pop("NO_AT_BRIDGE", None)
        return env

    def program_env(self):
        """What the program needs beside its desktop's environment to join the bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "NO_AT_BRIDGE": "0"}

    def reader(self, *args, check_rc=True):
        result = subprocess.run([SYSTEM_PYTHON, READER] + list(args), env=self.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        if check_rc:
            check(result.returncode == 0, "the reader failed (%s): %s" % (
                " ".join(args), result.stderr.decode(errors="replace")))
        return result.returncode, result.stdout.decode()

    def tree(self):
        return json.loads(self.reader("tree", "plinkbox")[1])

    def press(self, name):
        self.reader("press", "plinkbox", name)

    def listen(self):
        return Listener(self)


class Listener:
    """The events a screen reader speaks from, as they come."""

    def __init__(self, bus):
        self.path = os.path.join(bus.desktop.dir, "events-%d.jsonl" % time.monotonic_ns())
        self.process = bus.desktop.spawn([SYSTEM_PYTHON, READER, "listen", "plinkbox", self.path],
                                         env=bus.env(), stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        wait_for("the reader listening", lambda: self.events())

    def events(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def wait(self, kind, data=None, source=None, after=0):
        """The first event of `kind` (with `data` and from `source`, if given) after the first
        `after` events."""
        def found():
            for event in self.events()[after:]:
                if isinstance(event, dict) and event["type"] == kind and (
                        data is None or event["data"] == data) and (
                        source is None or event["source"] == source):
                    return event
            return None
        try:
            return wait_for("the reader to hear %s %r" % (kind, data or source), found)
        except TestFailure:
            heard = [e for e in self.events() if isinstance(e, dict)][-8:]
            raise TestFailure("the reader did not hear %s %r; it heard %s" % (
                kind, data or source, heard))

    def said(self, text, after=0):
        return self.wait("object:announcement", data=text, after=after)

    def count(self):
        return len(self.events())


# ---- the tree ------------------------------------------------------------------------------

def frame_of(tree):
    check(tree is not None, "the program is not on AT-SPI's bus")
    frames = [c for c in tree["children"] if c["role"] == "frame"]
    check(frames, "no frame in %s" % json.dumps(tree)[:300])
    return frames[0]


def parts(bus):
    return frame_of(bus.tree())["children"]


def part(bus, name_start):
    for child in parts(bus):
        if child["name"].startswith(name_start):
            return child
    raise TestFailure("no part named %s... in the tree" % name_start)


def screen_name(bus):
    return parts(bus)[4]["name"]


def check_tree(bus, origin, scale=1, extents=True):
    """The four buttons with their click actions and keys, then the screen, each where it is
    drawn, in the screen's own pixels."""
    frame = wait_for("the window's parts in the tree",
                     lambda: (lambda f: f if len(f["children"]) == 5 else None)(
                         frame_of(bus.tree())))
    check(frame["name"] == "Plinkbox", "the frame is named %r" % frame["name"])
    children = frame["children"]
    for child, (name, key, box) in zip(children, BUTTONS):
        check(child["role"] == "push button", "%s is a %s" % (name, child["role"]))
        check(child["name"] == name, "a button is named %r, not %r" % (child["name"], name))
        check(child["description"] == key, "%s's description is %r" % (name, child["description"]))
        check(child["actions"] == [["click", key]], "%s's actions: %s" % (name, child["actions"]))
        check({"enabled", "focusable", "showing", "visible"} <= set(child["states"]),
              "%s's states: %s" % (name, child["states"]))
        if extents:
            want = [(origin[0] + box[0]) * scale, (origin[1] + box[1]) * scale,
                    (box[2] - box[0]) * scale, (box[3] - box[1]) * scale]
            check(child["extents"] == want, "%s lies at %s, not %s" % (name, child["extents"],
                                                                       want))
    screen = children[4]
    check(screen["role"] == "image", "the screen is a %s" % screen["role"])
    check(screen["actions"] == [], "the screen has actions %s" % screen["actions"])
    if extents:
        want = [origin[0] + SCREEN_BOX[0], origin[1] + SCREEN_BOX[1],
                SCREEN_BOX[2] - SCREEN_BOX[0], SCREEN_BOX[3] - SCREEN_BOX[1]]
        check(screen["extents"] == [v * scale for v in want],
              "the screen lies at %s" % screen["extents"])
    return children


def focused(bus):
    return [c["name"] for c in parts(bus) if "focused" in c["states"]]


# ---- the ring ------------------------------------------------------------------------------

def ring_box(box):
    return (box[0] + RING_INSET, box[1] + RING_INSET, box[2] - RING_INSET, box[3] - RING_INSET)


def ring_drawn(frame, box):
    """Whether the ring of control box `box` is on `frame`: its four corners and its sides'
    middles in the ring's colour."""
    left, top, right, bottom = ring_box(box)
    points = [(left, top), (right - 1, top), (left, bottom - 1), (right - 1, bottom - 1),
              ((left + right) // 2, top), (left, (top + bottom) // 2)]
    return all(frame.pixel(x, y) == RING for x, y in points)


def controls_as_skin(frame, skin):
    """Every pixel of the controls' column and the close box as the skin has it (but for the
    corner below save..., where the window's outline curves away)."""
    return [(x, y) for y in range(8, 256) for x in range(300, 398 if y < 246 else 392)
            if frame.pixel(x, y) != skin.pixel(x, y)]


# ---- scenarios -----------------------------------------------------------------------------

def scenario_x11(desktop, binary):
    require_tools("the X11 accessibility scenario", ["xclip"])
    skin = load_skin()
    with ReaderBus(desktop) as bus:
        program = Program(desktop, binary, extra_env=bus.program_env())
        origin = program.origin()
        check(origin == (WINDOW_X, WINDOW_Y), "the window opened at %s" % (origin,))
        check_tree(bus, origin)
        check(screen_name(bus) == "No sound yet", "the first screen is %r" % screen_name(bus))
        check(focused(bus) == [], "a part is focused at start: %s" % focused(bus))
        listener = bus.listen()

        # The reader's click on Next! makes a sound, which the screen's name gives and the
        # reader hears; its code is what Ctrl+C copies.
        bus.press("Next!")
        wait_new_trace(program, skin, set())
        code = wait_for("the screen's name to follow", lambda: (
            lambda n: n[len("Sound "):] if n.startswith("Sound ") else None)(screen_name(bus)))
        check(part(bus, "Sound")["description"] == "1 of 1",
              "the screen's description is %r" % part(bus, "Sound")["description"])
        listener.said("Sound 1 of 1, " + code)
        listener.wait("object:property-change:accessible-name", data="Sound " + code)
        # What Orca 43 speaks instead: a new description of what it has as focused, here the
        # window.
        listener.wait("object:property-change:accessible-description",
                      data="Sound 1 of 1, " + code, source="Plinkbox")
        check(focused(bus) == [], "the reader's click moved the focus: %s" % focused(bus))
        mark = listener.count()
        desktop.keys(program.window, "ctrl+c")
        listener.said("Code %s copied" % code, after=mark)
        listener.wait("object:property-change:accessible-description", data="Code %s copied" % code,
                      source="Plinkbox", after=mark)
        check(clipboard(desktop) == code, "Ctrl+C copied %r, the screen says %r" % (
            clipboard(desktop), code))

        # Keys that are not Tab leave every pixel as it was: no ring yet.
        desktop.keys(program.window, "space")
        frame = program.frame()
        wrong = controls_as_skin(frame, skin)
        check(not wrong, "before Tab the controls are not the skin's: %s" % wrong[:8])

        # Tab shows the ring on Next!, and the reader hears the focus move; Tab again moves
        # both on; Shift+Tab comes back.
        mark = listener.count()
        desktop.keys(program.window, "Tab")
        wait_for("the ring on Next!", lambda: ring_drawn(program.frame(), BUTTONS[0][2]))
        listener.wait("object:state-changed:focused", source="Next!", after=mark)
        check(focused(bus) == ["Next!"], "focused after Tab: %s" % focused(bus))
        desktop.keys(program.window, "Tab")
        wait_for("the ring on Play", lambda: ring_drawn(program.frame(), BUTTONS[1][2]))
        frame = program.frame()
        check(not ring_drawn(frame, BUTTONS[0][2]), "Next!'s ring stayed after the focus left")
        left = [(x, y) for x, y in controls_as_skin(frame, skin)
                if not (BUTTONS[1][2][0] <= x < BUTTONS[1][2][2] and
                        BUTTONS[1][2][1] <= y < BUTTONS[1][2][3])]
        check(not left, "outside Play's ring the controls are not the skin's: %s" % left[:5])
        check(focused(bus) == ["Play"], "focused after a second Tab: %s" % focused(bus))
        desktop.keys(program.window, "shift+Tab")
        wait_for("the ring back on Next!", lambda: ring_drawn(program.frame(), BUTTONS[0][2]))

        # Enter presses Next!: a second sound, named and said.
        mark = listener.count()
        desktop.keys(program.window, "Return")
        second = wait_for("the second sound's name", lambda: (
            lambda n: n[len("Sound "):] if n.startswith("Sound ") and n != "Sound " + code
            else None)(screen_name(bus)))
        listener.said("Sound 2 of 2, " + second, after=mark)
        listener.wait("object:property-change:accessible-description",
                      data="Sound 2 of 2, " + second, source="Next!", after=mark)
        check(focused(bus) == ["Next!"], "Enter moved the focus: %s" % focused(bus))

        # Steps through the history and pastes are said.
        mark = listener.count()
        desktop.keys(program.window, "BackSpace")
        listener.said("Sound 1 of 2, " + code, after=mark)
        put_on_clipboard(desktop, "not a code")
        mark = listener.count()
        desktop.keys(program.window, "ctrl+v")
        listener.said("The clipboard holds no sound code", after=mark)
        put_on_clipboard(desktop, second)
        mark = listener.count()
        desktop.keys(program.window, "ctrl+v")
        listener.said("Code pasted, sound 3 of 3, " + second, after=mark)

        # Shift+Tab from Next! goes round to Close.
        desktop.keys(program.window, "shift+Tab")
        wait_for("the ring on Close", lambda: ring_drawn(program.frame(), BUTTONS[3][2]))
        check(focused(bus) == ["Close"], "focused after Shift+Tab: %s" % focused(bus))

        # A save is said with its file's name.
        target = os.path.join(desktop.dir, "spoken.wav")
        mark = listener.count()
        save_as(desktop, program, target)
        listener.said("Saved as spoken.wav", after=mark)
        check(os.path.exists(target), "the save wrote nothing")

        # F1: an alert named for the list, with the keys as its text and an OK button.
        desktop.keys(program.window, "F1")

        def keys_alert():
            alerts = [c for c in bus.tree()["children"] if c["role"] == "alert"]
            return alerts[0] if alerts else None
        alert = wait_for("the list of keys", keys_alert)
        check(alert["name"] == "Plinkbox keys", "the alert is named %r" % alert["name"])
        texts, buttons = [], []

        def walk(item):
            if item["role"] == "label":
                texts.append(item["name"] + item.get("text", ""))
            if item["role"] == "push button":
                buttons.append(item["name"])
            for child in item["children"]:
                walk(child)
        walk(alert)
        said = "\n".join(texts)
        for line in ("N: Next!", "Tab, Shift+Tab", "Enter: press", "F1: this list of keys"):
            check(line in said, "the list of keys lacks %r: %r" % (line, said))
        check(any(b.replace("_", "") == "OK" for b in buttons), "no OK button: %s" % buttons)
        boxes = wait_for("the list's window, of its title",
                         lambda: desktop.find_windows(name="Plinkbox keys"))
        desktop.keys(boxes[0], "Return")
        wait_for("the list to close", lambda: keys_alert() is None)

        bus.press("Close")
        check(program.wait_exit() == 0, "the reader's click on Close did not end the program")


def xsettings(desktop, path, animations):
    with open(path, "w") as f:
        f.write("Gtk/EnableAnimations %d\n" % (1 if animations else 0))


def main_thread_figures(pid, seconds):
    """Wake-ups a second of the main thread and of the whole process, and its CPU share, over
    `seconds`."""
    def switches(task):
        total = 0
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
        return total

    def everything():
        tasks = os.listdir("/proc/%d/task" % pid)
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return switches(str(pid)), sum(switches(t) for t in tasks), int(fields[11]) + int(
            fields[12])
    main0, all0, cpu0 = everything()
    start = time.monotonic()
    time.sleep(seconds)
    main1, all1, cpu1 = everything()
    took = time.monotonic() - start
    ticks = os.sysconf("SC_CLK_TCK")
    return ((main1 - main0) / took, (all1 - all0) / took, 100.0 * (cpu1 - cpu0) / ticks / took)


def still_for(program, skin, seconds):
    """Whether the trace showed the same pixels, colours too, for `seconds`."""
    first = program.frame()
    trace = trace_pixels(first, skin)
    time.sleep(seconds)
    later = program.frame()
    return all(first.pixel(x, y) == later.pixel(x, y) for x, y in trace)


def scenario_still(desktop, binary):
    require_tools("the reduced-motion scenario", ["xsettingsd"])
    skin = load_skin()
    # An XSETTINGS manager, as a GNOME session's settings daemon is, says whether to animate.
    config = os.path.join(desktop.dir, "xsettingsd.conf")
    xsettings(desktop, config, False)
    daemon = desktop.spawn(["xsettingsd", "-c", config], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    program = Program(desktop, binary)
    desktop.keys(program.window, "n")
    wait_new_trace(program, skin, set())
    check(still_for(program, skin, 1.0), "the trace moved while the desktop asks for less motion")
    main, every, cpu = main_thread_figures(program.process.pid, 5.0)
    print("[info] still, idle: main thread %.1f wake-ups/s, whole process %.1f/s, CPU %.2f %%" %
          (main, every, cpu))
    check(main <= 2.0, "the still program's main thread woke %.1f times a second" % main)
    # The same trace survives a Tab: the ring is drawn alone.
    desktop.keys(program.window, "Tab")
    wait_for("the ring on Next!", lambda: ring_drawn(program.frame(), BUTTONS[0][2]))
    check(still_for(program, skin, 0.5), "the trace moved after Tab")

    # The setting changed while the program runs: the shimmer comes back, and goes again.
    xsettings(desktop, config, True)
    daemon.send_signal(signal.SIGHUP)
    wait_for("the trace moving again", lambda: not still_for(program, skin, 0.3))
    main, every, cpu = main_thread_figures(program.process.pid, 5.0)
    print("[info] moving, idle: main thread %.1f wake-ups/s, whole process %.1f/s, CPU %.2f %%" %
          (main, every, cpu))
    xsettings(desktop, config, False)
    daemon.send_signal(signal.SIGHUP)
    wait_for("the trace still again", lambda: still_for(program, skin, 0.6))
    desktop.keys(program.window, "Escape")
    check(program.wait_exit() == 0, "Esc did not close the program")
    desktop.processes.remove(daemon)
    daemon.terminate()
    daemon.wait(10)

    # Without a settings daemon GTK reads the user's settings.ini, as GNOME's "Reduce
    # animation" leaves it.
    folder = os.path.join(desktop.home, ".config", "gtk-3.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-enable-animations=false\n")
    program = Program(desktop, binary)
    desktop.keys(program.window, "n")
    wait_new_trace(program, skin, set())
    check(still_for(program, skin, 1.0), "the trace moved with settings.ini asking for less")
    desktop.keys(program.window, "Escape")
    check(program.wait_exit() == 0, "Esc did not close the program")


def scenario_wayland(desktop, binary):
    outline = reference_outline(desktop, binary)
    with ReaderBus(desktop) as bus, Weston(desktop, 1024, 768) as weston:
        program = WaylandProgram(desktop, weston, binary, outline, extra_env=bus.program_env())
        check_tree(bus, (0, 0), extents=False)
        listener = bus.listen()
        bus.press("Next!")
        code = wait_for("the screen's name to follow", lambda: (
            lambda n: n[len("Sound "):] if n.startswith("Sound ") else None)(screen_name(bus)))
        listener.said("Sound 1 of 1, " + code)
        ox, oy = program.origin()
        # weston gives the keyboard to the window clicked; the lights between Next! and Play
        # are no control, and a press there only starts a move that the release ends.
        desktop.xdotool("mousemove", ox + 350, oy + 110, "click", 1)
        weston.park_pointer()
        mark = listener.count()
        desktop.xdotool("key", "Tab")
        listener.wait("object:state-changed:focused", source="Next!", after=mark)
        wait_for("the ring on Next!", lambda: ring_drawn(program.frame(), BUTTONS[0][2]))
        desktop.xdotool("key", "Return")
        listener.said("Sound 2 of 2, " + screen_name(bus)[len("Sound "):], after=mark)
        bus.press("Close")
        check(program.wait_exit() == 0, "the reader's click on Close did not end the program")


def scenario_orca(desktop, binary):
    """What Orca says, from its debug log's speech (no speech server runs here, and Orca logs
    what it would have said all the same). Orca writes its log out as it ends, so the program is
    driven first, each step waited for in the tree, and what Orca said is read at the end."""
    require_tools("the Orca scenario", ["orca"])
    with ReaderBus(desktop) as bus:
        log = os.path.join(desktop.dir, "orca-debug.out")
        env = bus.env()
        # No speech server here: Orca's try to start one fails at once, and it goes on silent.
        env["SPEECHD_CMD"] = "/bin/false"
        orca = desktop.spawn(["orca", "--debug-file=" + log], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Orca is up once it takes part on the bus as an application.
        wait_for("Orca on the bus", lambda: '"orca"' in bus.reader("tree", "orca")[1])
        program = Program(desktop, binary, extra_env=bus.program_env())
        desktop.focus(program.window)
        listener = bus.listen()

        def sound(other=None):
            return wait_for("a new sound's name", lambda: (
                lambda n: n[len("Sound "):] if n.startswith("Sound ") and n != "Sound %s" % other
                else None)(screen_name(bus)))
        desktop.keys(program.window, "n")
        code = sound()
        desktop.keys(program.window, "Tab")
        wait_for("the focus on Next!", lambda: focused(bus) == ["Next!"])
        mark = listener.count()
        desktop.keys(program.window, "ctrl+c")
        listener.said("Code %s copied" % code, after=mark)
        desktop.keys(program.window, "Return")
        second = sound(code)
        mark = listener.count()
        desktop.keys(program.window, "BackSpace")
        listener.said("Sound 1 of 2, " + code, after=mark)
        time.sleep(1.0)  # Orca's turn to speak the last of them
        desktop.keys(program.window, "Escape")
        check(program.wait_exit() == 0, "Esc did not close the program")
        orca.terminate()
        orca.wait(30)
        with open(log, errors="replace") as f:
            spoken = [line.split("SPEECH OUTPUT: ", 1)[1].split("'")[1]
                      for line in f if "SPEECH OUTPUT: '" in line]
        wanted = ["Sound 1 of 1, " + code, "Next! push button.", "Code %s copied" % code,
                  "Sound 2 of 2, " + second, "Sound 1 of 2, " + code]
        # In this order, whatever else it said between (the keys' names).
        said = iter(spoken)
        missing = [text for text in wanted if not any(text == s for s in said)]
        check(not missing, "Orca did not say %s in order; it said %s" % (missing, spoken))
        print("[info] Orca said: " + " | ".join(spoken))


SCENARIOS = {"x11": scenario_x11, "still": scenario_still, "wayland": scenario_wayland,
             "orca": scenario_orca}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    # The sound output the program runs with: SDL's file, or a PulseAudio server of the test's
    # own, as a desktop has (for the idle figures of a desktop's program).
    parser.add_argument("--audio", choices=("disk", "pulse"), default="disk")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    if run_on_desktop("accessibility-" + args.scenario, "none", SCENARIOS[args.scenario],
                      args.audio, args.program):
        return 1
    print("passed (accessibility, %s)" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The real Linux program on the Wayland compositors of the big desktops, each nested in the
test's X server: mutter (GNOME), KWin (KDE) and sway (wlroots, and its XWayland), with the
checks the weston
scenarios make: the outline and a transparent outside, from the first frame; the skin; the
trace changing; the controls; the keys; the save dialog on the screen and saving; Play heard;
the drag. On mutter at twice the scale too, where the dialog must keep to the monitor.

Usage: compositors_e2e.py --program PATH [--shape-mask PATH] COMPOSITOR
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (TestFailure, WaylandProgram, check, load_skin,  # noqa: E402
                     read_wav, trace_pixels, wait_for)
from plinkbox_e2e import (CLOSE, NEXT, PLAY, SAVE, Capture, printed,  # noqa: E402
                          run_on_desktop, skin_mismatches)
from desktops_e2e import check_outline_on_wayland, new_trace, reference_outline  # noqa: E402
from compositors import COMPOSITORS, Mutter, Sway  # noqa: E402

LIGHT = 600  # the sum of a dialog pixel's channels at least: GTK's dialogs are light grey


def chooser_box(compositor, program, window):
    """The light pixels of the chooser beside the main window, as (left, top, right, bottom),
    once it has shown and settled."""
    s = program.scale

    def shown():
        compositor.park_pointer()
        shot = compositor.screenshot()
        light = [(x, y) for x, y in compositor.painted(shot, exclude=[window])
                 if sum(shot.pixel(x, y)) >= LIGHT]
        return light if len(light) > 20000 * s * s else None
    wait_for("the save chooser", shown)
    time.sleep(0.5)  # its first frames settle: size and place come from the compositor
    light = shown() or []
    return (min(x for x, _ in light), min(y for _, y in light), max(x for x, _ in light),
            max(y for _, y in light))


def save_through_chooser(desktop, compositor, program, path):
    s = program.scale
    ox, oy = program.origin()
    window = (ox, oy, 400 * s, 300 * s)
    program.click(SAVE[0] * s, SAVE[1] * s)
    left, top, right, bottom = chooser_box(compositor, program, window)
    # mutter puts it at the output's top left corner; one too large for the output is cut at
    # the right or the bottom there, and at every edge where it is centred.
    check(right < compositor.width - 1 and bottom < compositor.height - 1,
          "the chooser (%d..%d, %d..%d) does not fit the %dx%d output"
          % (left, right, top, bottom, compositor.width, compositor.height))
    # The chooser has the keyboard; the keys go to the compositor's window under the pointer.
    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", 15, path)
    for _ in range(3):
        desktop.xdotool("key", "Return")
        try:
            wait_for("the file " + path + ".wav", lambda: os.path.exists(path + ".wav") and
                     os.path.getsize(path + ".wav") == 88244, timeout=3)
            break
        except TestFailure:
            pass
    else:
        raise TestFailure("saving through the chooser made no file")
    wait_for("the chooser to close", lambda: not compositor.painted(
        compositor.screenshot(), exclude=[window]))
    return read_wav(path + ".wav")


def check_silent_exit(program):
    check(program.wait_exit() == 0, "the program did not exit with code 0")
    check(printed(program) == b"", "the program printed:\n" + printed(program).decode(
        errors="replace"))


def scenario_compositor(desktop, binary, kind):
    outline = reference_outline(desktop, binary)
    skin = load_skin()
    with COMPOSITORS[kind](desktop, 1024, 768) as compositor:
        program = WaylandProgram(desktop, compositor, binary, outline)
        check_outline_on_wayland(compositor, program)
        frame = program.frame()
        check(not skin_mismatches(frame, skin), "the first picture is not the skin")
        check(all(y == 135 for _, y in trace_pixels(frame, skin)), "the first trace is not flat")

        program.click(*NEXT)
        wait_for("a new trace on the screen", lambda: new_trace(program.frame(), skin))
        first = program.frame()
        trace = trace_pixels(first, skin)
        wait_for("the trace to shimmer", lambda: any(
            first.pixel(x, y) != program.frame().pixel(x, y) for x, y in trace))

        # N, with the pointer resting on the set: the keyboard follows it in.
        ox, oy = program.origin()
        desktop.xdotool("mousemove", ox + 150, oy + 135)
        desktop.xdotool("key", "n")
        wait_for("a new sound by key", lambda: trace_pixels(program.frame(), skin) not in (
            trace, set()) and new_trace(program.frame(), skin))

        saved = save_through_chooser(desktop, compositor, program,
                                     os.path.join(desktop.dir, kind))
        capture = Capture(desktop)
        program.click(*PLAY)
        # Waits for the whole sound in the recording, however late a loaded machine brings it.
        capture.wait_sound(saved, "the saved sound to be heard after Play")
        capture.finish()

        before = program.origin()
        desktop.drag(before[0] + 150, before[1] + 135, 40, 25)
        after = (before[0] + 40, before[1] + 25)
        wait_for("the window to follow the drag", lambda: program.origin() == after)

        program.click(*CLOSE)
        check_silent_exit(program)


class XwaylandProgram(WaylandProgram):
    """The program as an X11 client of sway's XWayland, run as sway's user (XWayland lets no
    other in) from a copy in that user's runtime folder, with SDL's disk driver writing there."""

    def __init__(self, desktop, sway, binary, outline):
        self.weston, self.outline, self.scale = sway, outline, 1
        self.left = min(x for x, _ in outline)
        self.top = min(y for x, y in outline if x == self.left)
        copy = os.path.join(sway.runtime, "plinkbox")
        shutil.copy(binary, copy)
        sway.give(copy)
        display = sway.xwayland_display()
        # XWayland's own pointer starts at its screen's centre, where sway opens the window,
        # over the screen's tooltip: the window would take it as the pointer come in, with no
        # Wayland pointer there to leave again. It rests in the corner, as sway's does.
        subprocess.run(sway.as_user(["xdotool", "mousemove", str(sway.width - 1),
                                     str(sway.height - 1)]), check=True,
                       env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display})
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "DISPLAY": display, "HOME": sway.runtime,
               "XDG_RUNTIME_DIR": sway.runtime, "GDK_BACKEND": "x11",
               "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1", "GTK_USE_PORTAL": "0",
               "SDL_AUDIODRIVER": "disk",
               "SDL_DISKAUDIOFILE": os.path.join(sway.runtime, "capture.raw")}
        self._start(desktop, sway.as_user([copy]), env, cwd=sway.runtime)
        self.first_shot = wait_for("the window on sway's XWayland", self._shot_with_window,
                                   timeout=20)

    def click(self, x, y):
        """A click at window pixel (x, y), reached as a hand moves a mouse there: a last step
        after the pointer has come in. XWayland 22.1 keeps the relative motion of a pointer that
        jumped out of its window in one move (sway sends it with the leave; the frame that would
        apply it comes after the leave and is dropped); when the pointer next jumps in with no
        motion after the enter, XWayland puts the next press where that jump went, outside the
        window, and no X client gets it (xev's window alike: sway sends every press)."""
        ox, oy = self.origin()
        self.xdotool("mousemove", ox + x - 1, oy + y, "mousemove", ox + x, oy + y, "click", 1)


def scenario_sway_xwayland(desktop, binary):
    """On sway's XWayland: the outline with nothing painted around it (XWayland shows a
    shaped window's whole rectangle, so the outside must be clear), a click answered, the
    trace changing, and a later click, on the close cross, closing the program."""
    outline = reference_outline(desktop, binary)
    skin = load_skin()
    with Sway(desktop, 1024, 768, xwayland=True) as sway:
        program = XwaylandProgram(desktop, sway, binary, outline)
        check_outline_on_wayland(sway, program)
        check(not skin_mismatches(program.frame(), skin), "the first picture is not the skin")
        program.click(*NEXT)
        wait_for("a new trace on the screen", lambda: new_trace(program.frame(), skin))
        first = program.frame()
        trace = trace_pixels(first, skin)
        wait_for("the trace to shimmer", lambda: any(
            first.pixel(x, y) != program.frame().pixel(x, y) for x, y in trace))
        # The pointer has left the window for every screenshot since the first click.
        program.click(*CLOSE)
        check_silent_exit(program)


def scenario_mutter_scaled(desktop, binary, shape_mask):
    """mutter's monitor at twice the scale: the picture at its pixels, and the chooser kept to
    the monitor's 1024 x 768 points."""
    from scales_e2e import Scaled
    scaled = Scaled(desktop, shape_mask, 2)
    with Mutter(desktop, 2048, 1536, scale=2) as compositor:
        program = WaylandProgram(desktop, compositor, binary, scaled.outline, scale=2)

        def picture_right():
            ox, oy = program.origin()
            painted = set(compositor.painted(compositor.screenshot()))
            return painted == {(ox + x, oy + y) for x, y in scaled.outline}
        wait_for("the outline at twice the scale", picture_right)
        program.click(NEXT[0] * 2, NEXT[1] * 2)
        wait_for("a new trace", lambda: len(scaled.trace(program.frame())) > 1200)
        sound = save_through_chooser(desktop, compositor, program,
                                     os.path.join(desktop.dir, "mutter-2"))
        frame = program.frame()
        scaled.check_trace(frame, sound)
        program.click(CLOSE[0] * 2, CLOSE[1] * 2)
        check_silent_exit(program)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--shape-mask", help="the core's shape helper, for mutter-2")
    parser.add_argument("compositor",
                        choices=sorted(COMPOSITORS) + ["mutter-2", "sway-xwayland"])
    args = parser.parse_args()
    if args.compositor == "mutter-2":
        mask = os.path.abspath(args.shape_mask)
        failed = run_on_desktop("mutter-2", "none", lambda d, b: scenario_mutter_scaled(
            d, b, mask), "disk", args.program, screen=(2048, 1600))
    elif args.compositor == "sway-xwayland":
        failed = run_on_desktop("sway-xwayland", "none", scenario_sway_xwayland, "disk",
                                args.program)
    else:
        failed = run_on_desktop(args.compositor, "none", lambda d, b: scenario_compositor(
            d, b, args.compositor), "pulse", args.program)
    if failed:
        return 1
    print("passed (%s)" % args.compositor)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""End-to-end scenarios of the real Linux program on the desktops people run beyond plain X11:
a real Wayland compositor (weston), a compositing manager on X11 and the window's own icon.
Screens of more than one pixel a point are scales_e2e.py's.

Usage: desktops_e2e.py --program PATH [--wm none|openbox] SCENARIO
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (REPO, ROOT_COLOUR, WESTON_BACKGROUND, Program,  # noqa: E402
                     TestFailure, WaylandProgram, Weston, check, load_skin,
                     read_wav, require_tools, trace_pixels, wait_for)
from plinkbox_e2e import (CLOSE, NEXT, PLAY, SAVE, TRACE_BOTTOM, TRACE_LEFT,  # noqa: E402
                          TRACE_RIGHT, TRACE_TOP, Capture, printed, run_on_desktop,
                          skin_mismatches)


def reference_outline(desktop, binary):
    """The window pixels the program paints on plain X11 at scale 1, where the shape is known
    to be exact: the outline every other desktop and scale must reproduce."""
    program = Program(desktop, binary)
    frame = program.frame()
    outline = {(x, y) for y in range(300) for x in range(400) if frame.pixel(x, y) != ROOT_COLOUR}
    program.click(*CLOSE)
    check(program.wait_exit() == 0, "the reference run did not exit with code 0")
    return outline


def new_trace(frame, skin):
    return sum(y != 135 for _, y in trace_pixels(frame, skin)) > 200


def check_silent_output(program):
    check(program.wait_exit() == 0, "the program did not exit with code 0")
    check(printed(program) == b"", "the program printed:\n" + printed(program).decode(errors="replace"))


# ---- Wayland -----------------------------------------------------------------------------

def open_chooser_on_wayland(weston, program, fits=True):
    """Clicks save... and checks that the chooser, once it has appeared beside the main window,
    lies wholly on the output (unless `fits` is false: an output smaller than the chooser's
    least size)."""
    scale = program.scale
    ox, oy = program.origin()  # found from the screen, so before the chooser is on it
    window = [(ox, oy, 400 * scale, 300 * scale)]
    program.click(SAVE[0] * scale, SAVE[1] * scale)

    def chooser_pixels():
        weston.park_pointer()
        found = weston.painted(weston.screenshot(), exclude=window)
        return found if len(found) > 20000 else None
    wait_for("the save chooser on weston", chooser_pixels)
    time.sleep(0.5)  # its first frames settle: size and place come from the compositor
    if not fits:
        return
    weston.park_pointer()
    shot = weston.screenshot()
    # The chooser itself is light; its shadow only darkens the desktop around it.
    shown = [(x, y) for x, y in weston.painted(shot, exclude=window)
             if sum(shot.pixel(x, y)) > sum(WESTON_BACKGROUND) + 96]
    left, right = min(x for x, _ in shown), max(x for x, _ in shown)
    top, bottom = min(y for _, y in shown), max(y for _, y in shown)
    # A chooser larger than the output would be cut by its edges.
    check(left > 0 and top > 0 and right < weston.width - 1 and bottom < weston.height - 1,
          "the chooser (%d..%d, %d..%d) does not fit the %dx%d output"
          % (left, right, top, bottom, weston.width, weston.height))


def save_on_wayland(desktop, weston, program, path, fits=True):
    open_chooser_on_wayland(weston, program, fits)
    # The new window has the keyboard; X sends the keys to weston's window under the pointer.
    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", 15, path)
    for _ in range(3):
        desktop.xdotool("key", "Return")
        try:
            wait_for("the file " + path + ".wav", lambda: os.path.exists(path + ".wav") and
                     os.path.getsize(path + ".wav") == 88244, timeout=3)
            return path + ".wav"
        except TestFailure:
            pass
    raise TestFailure("saving through the chooser on weston made no file")


def check_outline_on_wayland(weston, program):
    """Exactly the outline is painted, and from the first picture on nothing around it: the
    first screenshot that shows anything may catch the compositor mid-way, so the place comes
    from a whole one. A compositor that grows and fades a new window in (mutter) shows copies of
    ours scaled about its centre, their edges blended into the desktop: the first picture judged
    there is the first that shows the program's own pixels, each where it drew it."""
    outline = program.outline
    shots = [program.first_shot]

    def whole_outline():
        weston.park_pointer()
        shot = weston.screenshot()
        if weston.animates_map:  # only there are they looked through again
            shots.append(shot)
        ox, oy = program.origin(shot)
        painted = set(weston.painted(shot))
        expected = {(ox + x, oy + y) for x, y in outline}
        return (painted, expected, (ox, oy)) if painted == expected else None
    try:
        painted, expected, origin = wait_for("the window's whole outline", whole_outline)
    except TestFailure:
        ox, oy = program.origin()
        painted = set(weston.painted(weston.screenshot()))
        expected = {(ox + x, oy + y) for x, y in outline}
        extra, missing = painted - expected, expected - painted
        raise TestFailure("%d pixels painted outside the outline (first %s), %d inside it "
                          "not painted (first %s)" % (len(extra), sorted(extra)[:5],
                                                      len(missing), sorted(missing)[:5]))
    first = program.first_shot
    if weston.animates_map:
        skin = load_skin()
        first = next((shot for shot in shots if shows_skin(shot, origin, outline, skin)), None)
        check(first is not None, "no picture showed the program's own pixels unscaled")
    extra = set(weston.painted(first)) - expected
    check(not extra, "the first frame painted %d pixels outside the outline, first %s"
          % (len(extra), sorted(extra)[:5]))


def shows_skin(shot, origin, outline, skin):
    """Whether every pixel of `outline` at `origin` in `shot`, off the trace's area, is the
    skin's: the program's first picture shown unscaled and opaque. Outside the outline nothing
    is looked at, so a picture that paints there is judged, not passed over."""
    ox, oy = origin
    return all(shot.pixel(ox + x, oy + y) == skin.pixel(x, y) for x, y in outline
               if not (TRACE_LEFT <= x <= TRACE_RIGHT and TRACE_TOP <= y < TRACE_BOTTOM))


def scenario_wayland(desktop, binary, keep_x11):
    outline = reference_outline(desktop, binary)
    skin = load_skin()
    # An output smaller than a remembered or font-made chooser, as a laptop's screen is.
    with Weston(desktop, 1024, 768) as weston:
        program = WaylandProgram(desktop, weston, binary, outline, keep_x11=keep_x11)
        if keep_x11:
            check(not desktop.find_windows(wm_class="plinkboxwc"),
                  "with both displays set the window went to X11, not to Wayland")

        check_outline_on_wayland(weston, program)
        frame = program.frame()
        check(not skin_mismatches(frame, skin), "the first picture is not the skin")
        check(all(y == 135 for _, y in trace_pixels(frame, skin)), "the first trace is not flat")

        # Next!: the screen follows.
        program.click(*NEXT)
        wait_for("a new trace on the screen", lambda: new_trace(program.frame(), skin))
        # Each idle frame draws the trace in new shades.
        first = program.frame()
        trace = trace_pixels(first, skin)
        time.sleep(0.3)
        later = program.frame()
        check(any(first.pixel(x, y) != later.pixel(x, y) for x, y in trace),
              "the trace stands still: the idle frames do not reach the screen")

        # save... through the real chooser, then Play: what is heard is what was saved.
        window = program.origin() + (400, 300)
        saved = read_wav(save_on_wayland(desktop, weston, program, os.path.join(desktop.dir,
                                                                                "wayland")))
        wait_for("the chooser to close", lambda: not weston.painted(
            weston.screenshot(), exclude=[window]))
        capture = Capture(desktop)
        program.click(*PLAY)
        # Waits for the whole sound in the recording, however late a loaded machine brings it.
        capture.wait_sound(saved, "the saved sound to be heard after Play")
        capture.finish()

        # The drag moves the window by the pointer's way.
        before = program.origin()
        desktop.drag(before[0] + 150, before[1] + 135, 40, 25)
        after = (before[0] + 40, before[1] + 25)
        wait_for("the window to follow the drag", lambda: program.origin() == after)
        check(program.running(), "the drag closed the program")

        program.click(*CLOSE)
        check_silent_output(program)


# ---- a compositing manager on X11 ----------------------------------------------------------

def scenario_compositor(desktop, binary):
    """Under a compositing manager the window is drawn off-screen and composed onto the screen:
    the frames the program puts straight onto its window must still show, exactly, in the
    shape, and keep shimmering."""
    require_tools("the compositor scenario", ["xcompmgr"])
    outline = reference_outline(desktop, binary)
    # Off the close box the reference run was closed with: its tooltip would cover the set.
    desktop.xdotool("mousemove", 0, 0)
    desktop.spawn(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The compositor paints the background itself, in its own colour.
    wait_for("the compositor", lambda: desktop.screenshot().pixel(5, 5) != ROOT_COLOUR)
    behind = desktop.screenshot().pixel(5, 5)
    skin = load_skin()
    program = Program(desktop, binary)

    def shape_errors():
        frame = program.frame()
        return [(x, y) for y in range(300) for x in range(400)
                if (frame.pixel(x, y) != behind) != ((x, y) in outline)]

    # The first frame may reach the screen a composition after the window does, and the
    # window's outline before its picture: the picture is judged once the compositor shows it.
    wait_for("the window in its shape", lambda: not shape_errors())
    wrong = []

    def skin_shown():
        wrong[:] = skin_mismatches(program.frame(), skin)
        return not wrong
    try:
        wait_for("the skin in the window", skin_shown)
    except TestFailure:
        raise TestFailure("%d pixels are not the skin's, first %s" % (len(wrong), wrong[:5]))

    program.click(*NEXT)
    wait_for("a new trace", lambda: new_trace(program.frame(), skin))
    first = program.frame()

    def shimmered():
        now = program.frame()
        return any(now.pixel(x, y) != first.pixel(x, y) for x, y in trace_pixels(first, skin))

    wait_for("the trace to shimmer", shimmered)
    errors = shape_errors()
    check(not errors, "%d pixels off the outline after Next!, first %s" % (len(errors), errors[:5]))

    program.click(*CLOSE)
    check_silent_output(program)


# ---- the icon ----------------------------------------------------------------------------

ICON_48 = os.path.join(REPO, "data", "icons", "hicolor", "48x48", "apps", "plinkbox.png")


def window_icons(desktop, window):
    """_NET_WM_ICON as {(width, height): [0xAARRGGBB, ...]}."""
    def read():
        return desktop.run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c",
                            "_NET_WM_ICON"]).decode()
    # The icons are set in the first idle moment after the first frame, so a window that has
    # just appeared may not have them yet.
    try:
        text = wait_for("the window's icon", lambda: "=" in read() and read())
    except TestFailure:
        check(False, "the window has no icon: " + read())
    values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
    icons, i = {}, 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        icons[(w, h)] = values[i + 2:i + 2 + w * h]
        i += 2 + w * h
    return icons


def scenario_icon(desktop, binary):
    """Run from the build tree, with no icon theme holding it, the window has the television."""
    program = Program(desktop, binary)
    icons = window_icons(desktop, program.window)
    check((48, 48) in icons, "no 48x48 icon among %s" % sorted(icons))
    rgba = subprocess.run(["convert", ICON_48, "-depth", "8", "rgba:-"],
                          stdout=subprocess.PIPE, check=True).stdout
    wrong = 0
    for i, argb in enumerate(icons[(48, 48)]):
        r, g, b, a = rgba[4 * i:4 * i + 4]
        alpha = argb >> 24 & 0xFF
        if alpha != a or (a and (argb & 0xFFFFFF) != (r << 16 | g << 8 | b)):
            wrong += 1
    check(wrong == 0, "%d pixels of the 48x48 icon are not the television's" % wrong)
    program.click(*CLOSE)
    check_silent_output(program)


SCENARIOS = {
    "wayland": (lambda d, b: scenario_wayland(d, b, keep_x11=False), "pulse"),
    "wayland-session": (lambda d, b: scenario_wayland(d, b, keep_x11=True), "pulse"),
    "compositor": (scenario_compositor, "disk"),
    "icon": (scenario_icon, "disk"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    function, audio = SCENARIOS[args.scenario]
    if run_on_desktop(args.scenario, args.wm, function, audio, args.program):
        return 1
    print("passed (%s, %s)" % (args.scenario, args.wm))
    return 0


if __name__ == "__main__":
    sys.exit(main())

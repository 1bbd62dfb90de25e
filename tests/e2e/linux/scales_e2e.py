#!/usr/bin/env python3
"""The real Linux program on screens of two and three device pixels to a window pixel: on X11
(GDK_SCALE) and on Wayland (weston's output scale, through the program's own subsurface). The
picture is made at the screen's own pixels: its outline is the window's shape at that scale, as
the core's shape test tells it; the skin is the skin's drawing rendered at that size; the trace
runs through the saved sound's sample points at s times their coordinates, with a pen s pixels
wide; the controls answer at s times their places.

Usage: scales_e2e.py --program PATH --shape-mask PATH [--wm none|openbox] SCENARIO
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (REPO, ROOT_COLOUR, WESTON_BACKGROUND, Image, Program,  # noqa: E402
                     TestFailure, WaylandProgram, Weston, check, load_skin, read_wav,
                     require_tools, wait_for)
from plinkbox_e2e import (CHOOSER, CLOSE, NEXT, choose_path,  # noqa: E402
                          press_in, printed, run_on_desktop, wait_dialog, wait_no_dialog)
from desktops_e2e import save_on_wayland  # noqa: E402
from facts import (FILE_SCALE, TRACE_BOTTOM, TRACE_LEFT, TRACE_POINTS,  # noqa: E402
                   TRACE_RIGHT, TRACE_STRIDE, TRACE_TOP, TRACE_X0, TRACE_X_STEP,
                   TRACE_Y_SCALE, ZERO_Y)

SKIN_SVG = os.path.join(REPO, "data", "skin", "skin.svg")
RENDER_SKIN = os.path.join(REPO, "tools", "render-skin.sh")
# Room for a window three times 400 x 300 at three times (100, 100), and on Wayland for the
# file chooser beside it: 640 x 480 points at three pixels a point.
LARGE_SCREEN = (1920, 1536)


def trace_colour(pixel):
    """The trace's and the baseline's colours: red 0..10, green 50..106, blue 0..30."""
    r, g, b = pixel
    return r <= 10 and 50 <= g <= 106 and b <= 30


class Scaled:
    """What a picture at `scale` must be: the outline from the core, the skin from its drawing."""

    def __init__(self, desktop, shape_mask, scale):
        self.scale = scale
        rows = subprocess.run([shape_mask, str(96 * scale)], stdout=subprocess.PIPE,
                              check=True).stdout.decode().split()
        self.width, self.height = len(rows[0]), len(rows)
        check((self.width, self.height) == (400 * scale, 300 * scale),
              "the shape helper drew %dx%d" % (self.width, self.height))
        self.outline = {(x, y) for y, row in enumerate(rows) for x, c in enumerate(row)
                        if c == "1"}
        path = os.path.join(desktop.dir, "skin-%d.bmp" % scale)
        subprocess.run([RENDER_SKIN, SKIN_SVG, str(400 * scale), str(273 * scale), path],
                       check=True)
        self.skin = load_skin(path)
        # Every device pixel the baseline and the trace can reach, the pen's width included.
        s = scale
        self.trace_box = (TRACE_LEFT * s, TRACE_TOP * s, (TRACE_RIGHT + 1) * s, TRACE_BOTTOM * s + s)

    def in_trace_box(self, x, y):
        left, top, right, bottom = self.trace_box
        return left <= x < right and top <= y < bottom

    def check_picture(self, frame, behind):
        """The outline exactly; the skin's drawing everywhere in it but the trace's box, and
        there the skin or the trace's colours."""
        painted = {(x, y) for y in range(self.height) for x in range(self.width)
                   if frame.pixel(x, y) != behind}
        extra, missing = painted - self.outline, self.outline - painted
        check(not extra and not missing,
              "%d pixels painted outside the outline at scale %d (first %s), %d inside it not "
              "painted (first %s)" % (len(extra), self.scale, sorted(extra)[:5], len(missing),
                                      sorted(missing)[:5]))
        wrong = [(x, y) for x, y in self.outline if y < self.skin.height and
                 frame.pixel(x, y) != self.skin.pixel(x, y) and
                 not (self.in_trace_box(x, y) and trace_colour(frame.pixel(x, y)))]
        check(not wrong, "%d pixels at scale %d are not the skin drawn at that size, first %s"
              % (len(wrong), self.scale, sorted(wrong)[:5]))

    def trace(self, frame):
        left, top, right, bottom = self.trace_box
        return {(x, y) for y in range(top, bottom) for x in range(left, right)
                if frame.pixel(x, y) != self.skin.pixel(x, y)}

    def check_trace(self, frame, sound):
        """Each sample point the trace joins is a pen-wide square of the trace's colours at s
        times its place. The file keeps trunc(x * 32765) of a sample x, so its row is one of
        the rows the values either side give."""
        s, off = self.scale, []
        for i in range(TRACE_POINTS):
            x = 45 if i == 0 else int(i * TRACE_X_STEP + TRACE_X0)
            value = sound[TRACE_STRIDE * i]
            rows = {int((value + d) / FILE_SCALE * TRACE_Y_SCALE + ZERO_Y) for d in (-1, 0, 1)}
            if not any(all(trace_colour(frame.pixel(x * s + dx, y * s + dy))
                           for dx in range(s) for dy in range(s)) for y in rows):
                off.append((i, x, sorted(rows)))
        check(not off, "%d of the trace's points at scale %d are not drawn at s times their "
              "place, first (point, x, rows) %s" % (len(off), s, off[:5]))
        away = sum(1 for i in range(TRACE_POINTS)
                   if int(sound[TRACE_STRIDE * i] / FILE_SCALE * TRACE_Y_SCALE + ZERO_Y) != ZERO_Y)
        check(away > 200, "the sound's trace lies almost wholly on the zero line")


# GDK's Wayland backend loads the chooser's pointers at the theme's size times the scale and
# warns when the theme has none that many times larger: Adwaita has 64 where 24 x 3 is asked.
GDK_CURSOR_WARNING = re.compile(rb"^\(plinkbox:\d+\): Gdk-WARNING \*\*: [0-9:.]+: "
                                rb"\S+gdkcursor-wayland\.c:\d+ cursor image size \(\d+x\d+\) "
                                rb"not an integermultiple of scale \(3\)$")


def check_silent_exit(program):
    check(program.wait_exit() == 0, "the program did not exit with code 0")
    said = b"\n".join(line for line in printed(program).splitlines()
                      if line.strip() and not GDK_CURSOR_WARNING.match(line))
    check(said == b"", "the program printed:\n" + said.decode(errors="replace"))


def wait_whole_picture(scaled, frame_now, behind, what):
    """Waits for a frame with the outline and the skin exactly (a loaded machine may show the
    window before its first frame or its shape); fails with what the last frame showed."""
    def whole():
        try:
            scaled.check_picture(frame_now(), behind)
            return True
        except TestFailure:
            return None
    try:
        wait_for(what, whole)
    except TestFailure:
        scaled.check_picture(frame_now(), behind)


def wait_shimmer(frame_now, scaled, first):
    trace = scaled.trace(first)

    def shimmered():
        now = frame_now()
        return any(now.pixel(x, y) != first.pixel(x, y) for x, y in trace)
    wait_for("the trace to shimmer at scale %d" % scaled.scale, shimmered)


# ---- X11 ---------------------------------------------------------------------------------

def scenario_x11(desktop, binary, shape_mask, scale):
    s = scale
    scaled = Scaled(desktop, shape_mask, s)
    program = Program(desktop, binary, extra_env={"GDK_SCALE": str(s)})
    ox, oy, width, height = desktop.geometry(program.window)
    check((width, height) == (400 * s, 300 * s), "the window is %dx%d, not %dx%d"
          % (width, height, 400 * s, 300 * s))

    def frame():
        ox, oy = program.origin()
        shot = desktop.screenshot()
        rows = [shot.data[3 * ((oy + y) * shot.width + ox):3 * ((oy + y) * shot.width + ox +
                                                                 scaled.width)]
                for y in range(scaled.height)]
        return Image(scaled.width, scaled.height, b"".join(rows))

    wait_whole_picture(scaled, frame, ROOT_COLOUR, "the picture at scale %d" % s)
    program.click(NEXT[0] * s, NEXT[1] * s)
    wait_for("a new trace", lambda: len(scaled.trace(frame())) > 300 * s * s)

    # The sound as saved, to find its points on the screen.
    path = os.path.join(desktop.dir, "scaled.wav")
    press_in(program, "ctrl+s")
    if s == 2:
        chooser = wait_dialog(desktop, CHOOSER)
        screen = desktop.screenshot()

        def fits():
            x, y, w, h = desktop.geometry(chooser)
            return x >= 0 and y >= 0 and x + w <= screen.width and y + h <= screen.height
        # A size set at map time arrives with a later configure.
        try:
            wait_for("the chooser to fit the screen", fits)
        except TestFailure:
            x, y, w, h = desktop.geometry(chooser)
            raise TestFailure("the chooser at (%d, %d) %dx%d does not fit the %dx%d screen"
                              % (x, y, w, h, screen.width, screen.height))
    choose_path(desktop, path)
    wait_no_dialog(desktop)
    wait_for("the saved file", lambda: os.path.exists(path) and os.path.getsize(path) == 88244)
    sound = read_wav(path)
    # The closed chooser left the pointer over the screen, whose tip would cover the picture;
    # its place is painted again by the X server first, then by the program.
    shot = desktop.screenshot()
    desktop.xdotool("mousemove", shot.width - 1, shot.height - 1)
    wait_whole_picture(scaled, frame, ROOT_COLOUR, "the picture after the chooser")
    first = frame()
    scaled.check_picture(first, ROOT_COLOUR)
    scaled.check_trace(first, sound)
    wait_shimmer(frame, scaled, first)

    if s == 2:
        # The window sits on whole window pixels, so the drag is by an even number of pixels.
        before = program.origin()
        desktop.drag(before[0] + 300, before[1] + 270, 40, 26)
        after = (before[0] + 40, before[1] + 26)
        wait_for("the window to follow the drag", lambda: program.origin() == after)

    program.click(CLOSE[0] * s, CLOSE[1] * s)
    check_silent_exit(program)


# ---- Wayland -----------------------------------------------------------------------------

def scenario_wayland(desktop, binary, shape_mask, scale):
    s = scale
    scaled = Scaled(desktop, shape_mask, s)
    # An output of 640 x 480 or 960 x 720 points; the rows below it let the pointer come in
    # from outside.
    with Weston(desktop, 1920, 1440, scale=s) as weston:
        program = WaylandProgram(desktop, weston, binary, scaled.outline, scale=s)

        # The first frames are made before the compositor has said which output the window
        # is on, so at scale 1; the sharp one follows.
        wait_whole_picture(scaled, program.frame, WESTON_BACKGROUND, "the picture at scale %d" % s)

        program.click(NEXT[0] * s, NEXT[1] * s)
        wait_for("a new trace", lambda: len(scaled.trace(program.frame())) > 300 * s * s)
        window = program.origin() + (scaled.width, scaled.height)
        # At three times, 640 x 480 points are fewer than the chooser needs, as on a real
        # screen of 1920 x 1440 pixels.
        sound = read_wav(save_on_wayland(desktop, weston, program,
                                         os.path.join(desktop.dir, "scaled"), fits=s == 2))
        wait_for("the chooser to close", lambda: not weston.painted(
            weston.screenshot(), exclude=[window]))
        first = program.frame()
        scaled.check_picture(first, WESTON_BACKGROUND)
        scaled.check_trace(first, sound)
        wait_shimmer(program.frame, scaled, first)
        program.click(CLOSE[0] * s, CLOSE[1] * s)
        check_silent_exit(program)


SCENARIOS = {
    "x11-2": lambda d, b, m: scenario_x11(d, b, m, 2),
    "x11-3": lambda d, b, m: scenario_x11(d, b, m, 3),
    "wayland-2": lambda d, b, m: scenario_wayland(d, b, m, 2),
    "wayland-3": lambda d, b, m: scenario_wayland(d, b, m, 3),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--shape-mask", required=True)
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    require_tools("the scale scenarios", ["rsvg-convert", "convert"])
    function = SCENARIOS[args.scenario]
    shape_mask = os.path.abspath(args.shape_mask)
    if run_on_desktop(args.scenario, args.wm, lambda d, b: function(d, b, shape_mask), "disk",
                      args.program, screen=LARGE_SCREEN):
        return 1
    print("passed (%s, %s)" % (args.scenario, args.wm))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""plinkbox.exe under Wine at 96, 120, 144 and 192 dots per inch (HKCU\\Control Panel\\Desktop
LogPixels, read when the wineserver starts), on a move to monitors of other scales (told to the
window as the system tells it), and on a Russian keyboard layout.

Wine stretches no program that is not DPI-aware, so what shows is what the program draws: the
window 400 x 300 times dpi / 96, its outline against the core's shape at that scale, the skin
against its drawing rendered at that size, the trace drawn and shimmering, each control
answering at its scaled place and the set moving from elsewhere. On a Russian layout beside a US
one, with the Russian one active, the letter keys still do what they do on the US one.

Usage: dpi_suite.py [--only TEXT] <path-to-plinkbox.exe>
Prints one line per check and a last line "N passed, N failed"; exits non-zero on a failure.
"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness import Program, Session  # noqa: E402
from desktop import Image, TestFailure, check, load_skin, wait_for  # noqa: E402
from facts import CLOSE, NEXT, REPO, ROOT_COLOUR, SAVE, SAVE_DIALOG_TITLE, TRACE_BOX  # noqa: E402
from keyboard import Keyboard  # noqa: E402
from suite import Report, build_tool  # noqa: E402

SKIN_SVG = os.path.join(REPO, "data", "skin", "skin.svg")
RENDER_SKIN = os.path.join(REPO, "tools", "render-skin.sh")
DIALOG = "^" + SAVE_DIALOG_TITLE.replace(".", "\\.") + "$"


def scaled(length, dpi):
    return length * dpi // 96


def trace_colour(p):
    return p[0] <= 10 and 50 <= p[1] <= 106 and p[2] <= 30


class ScaledPicture:
    """The core's outline and the skin's drawing at `dpi`, to judge a screenshot against."""

    def __init__(self, session, dpi):
        self.dpi = dpi
        rows = session.wine_output([build_tool(session, os.path.join(
            "tests", "e2e", "windows", "plinkbox-shape-mask.exe")), str(dpi)]).split()
        self.width, self.height = scaled(400, dpi), scaled(300, dpi)
        check(len(rows) == self.height and all(len(r) == self.width for r in rows),
              "bad shape mask at %d dpi" % dpi)
        inside = [[c == "1" for c in row] for row in rows]
        path = os.path.join(session.dir, "skin-%d.bmp" % dpi)
        subprocess.run([RENDER_SKIN, SKIN_SVG, str(scaled(400, dpi)), str(scaled(273, dpi)),
                        path], check=True)
        self.skin = load_skin(path)
        left, top, right, bottom = (scaled(v, dpi) for v in TRACE_BOX)
        pen = max(1, (dpi + 48) // 96)
        self.trace_box = (left, top, right + pen, bottom + pen)
        # GDI rasterises a region's edges its own way: judge only pixels whose 5 x 5
        # neighbourhood lies all inside or all outside.
        self.fixed, self.edge = [], 0
        for y in range(self.height):
            for x in range(self.width):
                near = {inside[v][u] for v in range(max(0, y - 2), min(self.height, y + 3))
                        for u in range(max(0, x - 2), min(self.width, x + 3))}
                on_rim = x < 2 or y < 2 or x >= self.width - 2 or y >= self.height - 2
                if len(near) > 1 or (on_rim and inside[y][x]):
                    self.edge += 1
                    continue
                if not inside[y][x]:
                    self.fixed.append((x, y, tuple(ROOT_COLOUR)))
                elif not self.in_trace_box(x, y):
                    self.fixed.append((x, y, self.skin.pixel(x, y)))

    def in_trace_box(self, x, y):
        left, top, right, bottom = self.trace_box
        return left <= x < right and top <= y < bottom

    def frame(self, session, program):
        ox, oy = program.origin()
        shot = session.screenshot()
        rows = [shot.data[3 * ((oy + y) * shot.width + ox):3 * ((oy + y) * shot.width + ox +
                                                                 self.width)]
                for y in range(self.height)]
        return Image(self.width, self.height, b"".join(rows))

    def problems(self, frame):
        wrong = ["(%d,%d) shows %s, not %s" % (x, y, frame.pixel(x, y), want)
                 for x, y, want in self.fixed if frame.pixel(x, y) != want]
        return wrong

    def trace(self, frame):
        left, top, right, bottom = self.trace_box
        return {(x, y) for y in range(top, bottom) for x in range(left, right)
                if frame.pixel(x, y) != self.skin.pixel(x, y)}


PICTURES = {}


def picture_at(session, dpi):
    """The ScaledPicture at `dpi`, made once: judging each pixel's neighbourhood takes a while."""
    if dpi not in PICTURES:
        PICTURES[dpi] = ScaledPicture(session, dpi)
    return PICTURES[dpi]


def set_dpi(session, dpi):
    """LogPixels for the prefix's user, taken in by a new wineserver."""
    check(session.run_wine(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v",
                            "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]) == 0,
          "could not set LogPixels")
    # The session's wineserver is not one of its helpers: it is stopped and waited for with
    # Wine's own commands, and the new one returns once it takes clients.
    session.run_wine(["wineserver", "-k"])
    session.run_wine(["wineserver", "-w"])
    check(session.run_wine(["wineserver", "-p"]) == 0, "the wineserver did not start")


def scenario_dpi(session, report, dpi):
    name = "%d dpi" % dpi
    set_dpi(session, dpi)
    picture = picture_at(session, dpi)
    s = lambda v: scaled(v, dpi)  # noqa: E731
    program = Program(session, "dpi-%d.log" % dpi)
    try:
        def size():
            out = session.run(["xwininfo", "-id", program.window]).decode()
            got = [int(line.split(":")[1]) for line in out.splitlines()
                   if line.strip().startswith(("Width:", "Height:"))]
            check(got == [picture.width, picture.height], "the window is %s, not %dx%d"
                  % (got, picture.width, picture.height))
        report.case(name, "window %dx%d" % (picture.width, picture.height), size)

        def outline_and_skin():
            last = []

            def good():
                nonlocal last
                last = picture.problems(picture.frame(session, program))
                return not last
            try:
                wait_for("a correct frame", good, timeout=30, interval=0.3)
            except TestFailure:
                check(False, "%d wrong pixels, e.g. %s" % (len(last), "; ".join(last[:3])))
        if report.case(name, "outline against the scaled region, skin as drawn at that size",
                       outline_and_skin):
            report.figure("%s: %d pixels along the outline's edge left unjudged" %
                          (name, picture.edge))

        def next_and_shimmer():
            # A pointer resting on Next! brings up its tooltip below it, over the set's skin,
            # which this frame judges. Having clicked, a person moves the pointer off to watch
            # the new sound: to the desktop beside the set, where no tip shows (the screen's own
            # would cover the trace).
            ox, oy = program.origin()
            program.xdotool("mousemove", ox + s(NEXT[0]), oy + s(NEXT[1]), "click", 1,
                            "mousemove", ox + picture.width + 40, oy + s(NEXT[1]))
            first = wait_for("the new sound's trace", lambda: (lambda f: f if len(
                picture.trace(f)) > 300 * dpi * dpi // 9216 else None)(
                    picture.frame(session, program)), timeout=10, interval=0.3)
            # A tip that was already on its way when the pointer left fades out a moment later:
            # the frame is judged once the system's own windows have left it, and fails if the
            # program's pixels stay wrong.
            last = []

            def right(frame):
                last[:] = picture.problems(frame)
                return not last and len(picture.trace(frame)) > 300 * dpi * dpi // 9216

            try:
                first = wait_for("the frame with the new sound", lambda: (
                    lambda f: f if right(f) else None)(picture.frame(session, program)),
                    timeout=10, interval=0.3)
            except TestFailure:
                check(False, "the frame with the new sound is wrong: %d pixels, e.g. %s"
                      % (len(last), "; ".join(sorted(last)[:3])))
            wrong = [p for p in picture.trace(first) if not trace_colour(first.pixel(*p))]
            check(not wrong, "%d pixels in the trace's box are neither skin nor trace, e.g. %s"
                  % (len(wrong), wrong[:3]))
            trace = picture.trace(first)
            wait_for("the trace to shimmer", lambda: any(
                picture.frame(session, program).pixel(x, y) != first.pixel(x, y)
                for x, y in trace), timeout=5, interval=0.3)
        report.case(name, "Next! at (%d, %d): a trace, shimmering" % (s(NEXT[0]), s(NEXT[1])),
                    next_and_shimmer)

        def moves():
            before = program.origin()
            program.drag(s(150), s(135), 40, 30)
            wait_for("the window to move", lambda: program.origin() == (before[0] + 40,
                                                                       before[1] + 30))
        report.case(name, "a press on the screen at (%d, %d) moves the set" % (s(150), s(135)),
                    moves)

        def save_dialog():
            program.click(s(SAVE[0]), s(SAVE[1]))
            wait_for("the save dialog", lambda: len(session.windows_named(DIALOG)) == 1)
            time.sleep(0.5)
            session.xdotool("key", "Escape")
            wait_for("the dialog to close", lambda: not session.windows_named(DIALOG))
        report.case(name, "save... at (%d, %d) opens the dialog" % (s(SAVE[0]), s(SAVE[1])),
                    save_dialog)

        def close():
            program.click(s(CLOSE[0]), s(CLOSE[1]))
            code = program.wait_exit()
            check(code == 0, "exit code %d" % code)
        report.case(name, "the cross at (%d, %d) closes" % (s(CLOSE[0]), s(CLOSE[1])), close)
    finally:
        program.stop()


def window_rect(session, program):
    """The window's (left, top, right, bottom) on the screen."""
    out = session.run(["xwininfo", "-id", program.window]).decode()
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            values[key] = int(value)
    left, top = values["Absolute upper-left X"], values["Absolute upper-left Y"]
    return left, top, left + values["Width"], top + values["Height"]


def wait_correct_frame(session, program, picture, what):
    """The frame once it is the outline and skin at the picture's scale with a trace drawn in
    the trace's colours; fails with the pixels still wrong."""
    last = []

    def right(frame):
        last[:] = picture.problems(frame)
        if last:
            return False
        trace = picture.trace(frame)
        wrong = [p for p in trace if not trace_colour(frame.pixel(*p))]
        last[:] = ["(%d,%d) in the trace's box shows %s" % (x, y, frame.pixel(x, y))
                   for x, y in wrong]
        return not wrong and len(trace) > 300 * picture.dpi * picture.dpi // 9216
    try:
        return wait_for(what, lambda: (lambda f: f if right(f) else None)(
            picture.frame(session, program)), timeout=30, interval=0.3)
    except TestFailure:
        check(False, "%s: %d wrong pixels, e.g. %s" % (what, len(last), "; ".join(last[:3])))


# Each move to a monitor of another scale: its DPI, and where the system's suggested rectangle
# lies from the window's corner. Up, then down past the first scale: the skin drawn for 144 and
# the one for 120, the pen 2 pixels wide and then 1.
DPI_CHANGES = ((144, 30, 20), (120, -20, 50))


def scenario_dpi_change(session, report):
    """The window told, as the system tells it on a move to a monitor of another scale, that
    it is now at another DPI (Wine itself has one at a time): the suggested rectangle taken, the
    outline and skin at the new scale, the trace drawn there and shimmering, the controls
    answering at their new places."""
    name = "DPI change"
    helper = build_tool(session, os.path.join("tests", "e2e", "windows",
                                              "plinkbox-dpi-change.exe"))
    start = picture_at(session, 96)
    program = Program(session, "dpi-change.log")
    try:
        shot = session.screenshot()
        corner = (shot.width - 1, shot.height - 1)  # where no window of the program lies

        def next_at_96():
            ox, oy = program.origin()
            check(window_rect(session, program) == (ox, oy, ox + 400, oy + 300),
                  "the window does not start at 400 x 300")
            program.xdotool("mousemove", ox + NEXT[0], oy + NEXT[1], "click", 1,
                            "mousemove", *corner)
            wait_correct_frame(session, program, start, "a new sound at 96 dpi")
        if not report.case(name, "at 96 dpi a new sound", next_at_96):
            return

        for dpi, dx, dy in DPI_CHANGES:
            picture = picture_at(session, dpi)
            s = lambda v, dpi=dpi: scaled(v, dpi)  # noqa: E731

            def change(dpi=dpi, dx=dx, dy=dy):
                left, top, _, _ = window_rect(session, program)
                wanted = (left + dx, top + dy, left + dx + scaled(400, dpi),
                          top + dy + scaled(300, dpi))
                session.wine_output([helper, str(dpi)] + [str(v) for v in wanted])
                got = window_rect(session, program)
                check(got == wanted, "the window lies at %s, not at the suggested %s"
                      % (got, wanted))
            if not report.case(name, "to %d dpi: the suggested rectangle taken" % dpi, change):
                return

            def picture_and_shimmer(picture=picture, dpi=dpi):
                first = wait_correct_frame(session, program, picture,
                                           "the frame at %d dpi" % dpi)
                trace = picture.trace(first)
                wait_for("the trace to shimmer", lambda: any(
                    picture.frame(session, program).pixel(x, y) != first.pixel(x, y)
                    for x, y in trace), timeout=5, interval=0.3)
            report.case(name, "at %d dpi: outline, skin and trace at that scale, shimmering"
                        % dpi, picture_and_shimmer)

            if dpi == DPI_CHANGES[0][0]:
                def next_scaled(picture=picture, s=s):
                    before = picture.trace(picture.frame(session, program))
                    ox, oy = program.origin()
                    program.xdotool("mousemove", ox + s(NEXT[0]), oy + s(NEXT[1]), "click", 1,
                                    "mousemove", *corner)
                    wait_for("another sound's trace", lambda: picture.trace(
                        picture.frame(session, program)) not in (before, set()), timeout=10,
                        interval=0.3)
                    wait_correct_frame(session, program, picture, "the new sound's frame")
                report.case(name, "at %d dpi: Next! at (%d, %d)" % (dpi, s(NEXT[0]), s(NEXT[1])),
                            next_scaled)
            else:
                def close_scaled(s=s):
                    program.click(s(CLOSE[0]), s(CLOSE[1]))
                    code = program.wait_exit()
                    check(code == 0, "exit code %d" % code)
                report.case(name, "at %d dpi: the cross at (%d, %d) closes"
                            % (dpi, s(CLOSE[0]), s(CLOSE[1])), close_scaled)
    finally:
        program.stop()


def scenario_russian(session, report):
    name = "Russian layout"
    session.run(["setxkbmap", "-layout", "us,ru"])
    keyboard = Keyboard(session.env["DISPLAY"])
    picture = picture_at(session, 96)
    program = Program(session, "russian.log")
    try:
        ox, oy = program.origin()
        session.xdotool("mousemove", ox + 150, oy + 135)
        session.xdotool("windowfocus", "--sync", program.window)
        keyboard.lock_group(1)

        def next_by_key():
            keyboard.press("n")
            wait_for("the new sound's trace", lambda: len(
                picture.trace(picture.frame(session, program))) > 300, timeout=10)
        report.case(name, "N makes a new sound with the Russian group active", next_by_key)

        def save_by_key():
            keyboard.press("s", ctrl=True)
            wait_for("the save dialog", lambda: len(session.windows_named(DIALOG)) == 1)
            time.sleep(0.5)
            session.xdotool("key", "Escape")
            wait_for("the dialog to close", lambda: not session.windows_named(DIALOG))
        report.case(name, "Ctrl+S opens the save dialog", save_by_key)

        def close_by_key():
            session.xdotool("windowfocus", "--sync", program.window)
            keyboard.lock_group(1)
            keyboard.press("q", ctrl=True)
            check(program.wait_exit() == 0, "Ctrl+Q did not close the program with code 0")
        report.case(name, "Ctrl+Q closes", close_by_key)
    finally:
        program.stop()
        keyboard.close()
        session.run(["setxkbmap", "-layout", "us"])


def main():
    parser = argparse.ArgumentParser(prog="dpi_suite.py")
    parser.add_argument("exe", help="plinkbox.exe of the windows-release build")
    parser.add_argument("--only", metavar="TEXT", default="")
    args = parser.parse_args()
    started = time.monotonic()
    report = Report()
    session = None
    try:
        session = Session(args.exe)
        session.use_window_manager(False)
        session.use_audio("")
        if args.only in "Russian layout":
            scenario_russian(session, report)
        # At the prefix's first scale, 96 dpi, before the scenarios below change it.
        if args.only in "DPI change":
            scenario_dpi_change(session, report)
        for dpi in (96, 120, 144, 192):
            if args.only in "%d dpi" % dpi:
                scenario_dpi(session, report, dpi)
    except TestFailure as failure:
        report.failed += 1
        print("[FAIL] set-up: %s" % failure, flush=True)
    finally:
        if session is not None:
            session.close()
    print("%d passed, %d failed (%.0f s)" % (report.passed, report.failed,
                                             time.monotonic() - started))
    return 0 if report.failed == 0 and report.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())

"""End-to-end tests of plinkbox.exe under Wine: the shaped window and its picture, the controls
and their edges, the save dialog's paths and errors, the sound as the audio system hears it, and
the program without an audio device; and, through WineDriver, the scenarios both systems share
(scenarios.py). CTest runs each scenario on its own (--scenario, on a copy of one prefix made
with --make-prefix); run.sh runs them in one session. Prints "N passed, N failed".

Usage: suite.py [--host-sound-check PATH] [--only TEXT | --scenario NAME]
                [--prefix-template DIR | --make-prefix DIR] PLINKBOX_EXE
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Program, Session  # noqa: E402
from desktop import (Report, TestFailure, check, file_bytes, heard_as, load_skin,  # noqa: E402
                     read_wav, wait_for, wait_new_frames, wait_replaced, wait_whole_file)
import accessibility_suite  # noqa: E402
import codes_suite  # noqa: E402
import scenarios  # noqa: E402
from facts import (CLOSE, EXPORT_LIMIT, FILE_SCALE, MOVES, NEXT, OPEN_ERROR_CAPTION,  # noqa: E402
                   OPEN_ERROR_TEXT, PLAY, REPO, ROOT_COLOUR, SAMPLES, SAVE, SAVE_DIALOG_TITLE,
                   SAVE_KEYS, TRACE_BOX, TRACE_LEFT, TRACE_POINTS, TRACE_RIGHT, TRACE_STRIDE,
                   TRACE_X0, TRACE_X_STEP, TRACE_Y_SCALE, WINDOW_H, WINDOW_W, WINDOW_X, WINDOW_Y,
                   ZERO_Y)

DIALOG = "^" + re.escape(SAVE_DIALOG_TITLE) + "$"
ERROR_BOX = "^" + re.escape(OPEN_ERROR_CAPTION) + "$"
# Wine's message box log writes the line break as the two characters backslash and n.
ERROR_TEXT = OPEN_ERROR_TEXT.replace("\n", "\\n")
TRACE_END = int(TRACE_POINTS * TRACE_X_STEP + TRACE_X0) + 1  # past the last point's column
HOST_SOUND_CHECK = os.path.join(REPO, "build", "linux-release", "tools", "sound-check",
                                "plinkbox-sound-check")


# ---- what the screen must show --------------------------------------------------------------

def build_tool(session, path):
    """A helper program of the Windows build, found by its place beside the program's own folder
    (the build tree holds the program in ports/windows)."""
    tool = os.path.normpath(os.path.join(os.path.dirname(session.exe), "..", "..", path))
    check(os.path.isfile(tool), "%s is missing (build windows-release)" % tool)
    return tool


class Picture:
    """The core's window shape and the skin, to judge screenshots against."""

    def __init__(self, session):
        out = session.wine_output([build_tool(
            session, os.path.join("tests", "e2e", "windows", "plinkbox-shape-mask.exe"))]).split()
        check(len(out) == WINDOW_H and all(len(row) == WINDOW_W for row in out), "bad shape mask")
        self.inside = [[c == "1" for c in row] for row in out]
        # Wine rasterises region edges its own way (as GDI does): judge only pixels whose 5 x 5
        # neighbourhood is all inside or all outside, and count the edge ones as a figure.
        self.clear = [[self._clear(x, y) for x in range(WINDOW_W)] for y in range(WINDOW_H)]
        self.skin = load_skin()
        # The pixels judged in every frame, with what each must show: outside, the background;
        # inside, away from the trace, the skin as it is.
        self.fixed = []
        for y in range(WINDOW_H):
            for x in range(WINDOW_W):
                if not self.clear[y][x]:
                    continue
                if not self.inside[y][x]:
                    self.fixed.append((x, y, bytes(ROOT_COLOUR)))
                elif not self.in_trace_box(x, y):
                    self.fixed.append((x, y, bytes(self.skin.pixel(x, y))))
        self.trace_area = [(x, y) for y in range(TRACE_BOX[1], TRACE_BOX[3])
                           for x in range(TRACE_BOX[0], TRACE_BOX[2]) if self.clear[y][x]]

    def _clear(self, x, y):
        # Beyond the window's rectangle is outside too.
        if x < 2 or y < 2 or x > WINDOW_W - 3 or y > WINDOW_H - 3:
            return not self.inside[y][x] and all(
                not self.inside[v][u] for v in range(max(0, y - 2), min(WINDOW_H, y + 3))
                for u in range(max(0, x - 2), min(WINDOW_W, x + 3)))
        value = self.inside[y][x]
        return all(self.inside[v][u] == value for v in range(y - 2, y + 3)
                   for u in range(x - 2, x + 3))

    @staticmethod
    def in_trace_box(x, y):
        return TRACE_BOX[0] <= x < TRACE_BOX[2] and TRACE_BOX[1] <= y < TRACE_BOX[3]

    @staticmethod
    def trace_colour(p):
        return p[0] <= 10 and 50 <= p[1] <= 106 and p[2] <= 30

    def problems(self, image, origin, flat):
        """What is wrong with the window as shown: shape, skin and, if `flat`, a silent trace."""
        ox, oy = origin
        data, width = image.data, image.width
        wrong = []
        for x, y, expected in self.fixed:
            i = 3 * ((oy + y) * width + ox + x)
            if data[i:i + 3] != expected:
                wrong.append("(%d,%d) shows %s, not %s" % (x, y, tuple(data[i:i + 3]),
                                                          tuple(expected)))
        if flat:
            for x, y in self.trace_area:
                shown = image.pixel(ox + x, oy + y)
                on_line = y == ZERO_Y and TRACE_LEFT <= x < TRACE_RIGHT
                if on_line and not self.trace_colour(shown):
                    wrong.append("(%d,%d) shows %s, not the flat trace" % (x, y, shown))
                elif not on_line and shown != self.skin.pixel(x, y):
                    wrong.append("(%d,%d) shows %s off a flat trace" % (x, y, shown))
        return wrong

    def edge_differences(self, image, origin):
        ox, oy = origin
        return sum(1 for y in range(WINDOW_H) for x in range(WINDOW_W) if not self.clear[y][x] and
                   self.inside[y][x] == (image.pixel(ox + x, oy + y) == ROOT_COLOUR))

    def trace_misses(self, image, origin, samples):
        """Points of the trace not drawn where the saved samples put them."""
        ox, oy = origin
        misses = []
        # The last point is the last segment's end, which LineTo leaves out.
        for i in range(1, TRACE_POINTS):
            w = samples[TRACE_STRIDE * i]
            # The file keeps trunc(x * FILE_SCALE): x lies between these two.
            low = (w - (1 if w <= 0 else 0)) / FILE_SCALE
            high = (w + (1 if w >= 0 else 0)) / FILE_SCALE
            x = int(i * TRACE_X_STEP + TRACE_X0)
            ys = {int(low * TRACE_Y_SCALE + ZERO_Y), int(high * TRACE_Y_SCALE + ZERO_Y)}
            if not any(self.trace_colour(image.pixel(ox + x, oy + y)) and
                       image.pixel(ox + x, oy + y) != self.skin.pixel(x, y) for y in ys):
                misses.append("point %d at (%d, %s)" % (i, x, sorted(ys)))
        return misses


def expect_no_problems(problems):
    check(not problems, "%d wrong pixels, e.g. %s" % (len(problems), "; ".join(problems[:3])))


def wait_for_picture(session, program, picture, flat):
    """Polls until the window shows a correct frame; fails with what was wrong last time."""
    last = []

    def good():
        nonlocal last
        image = session.screenshot()
        last = picture.problems(image, program.origin(), flat)
        return image if not last else None
    try:
        return wait_for("a correct frame", good, interval=0.2)
    except TestFailure:
        expect_no_problems(last)


def wait_for_new_sound(session, program, picture):
    """After a Next! click: the frame shows a trace that is no longer flat."""
    def drawn():
        image = session.screenshot()
        origin = program.origin()
        if picture.problems(image, origin, flat=False):
            return None
        ox, oy = origin
        off_zero = sum(1 for y in range(TRACE_BOX[1], TRACE_BOX[3]) if y != ZERO_Y
                       for x in range(TRACE_X0, TRACE_END)
                       if picture.trace_colour(image.pixel(ox + x, oy + y))
                       and image.pixel(ox + x, oy + y) != picture.skin.pixel(x, y))
        return image if off_zero > 100 else None
    return wait_for("the new sound's trace", drawn, interval=0.2)


# ---- dialogs and files ----------------------------------------------------------------------

def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wait_dialog_focus(session):
    """Waits for the one save dialog to have the keyboard: Wine shows it a moment before it
    gives it the focus, and keys sent in between go to the main window. Now and then, after an
    earlier dialog, Wine activates it without moving the X focus, which no window manager then
    moves either: after a second the dialog is given the focus, as a person would click it."""
    seen = []
    started = time.monotonic()

    def focused():
        dialogs = session.windows_named(DIALOG)
        focus = session.run(["xdotool", "getwindowfocus"]).decode().strip()
        seen[:] = [dialogs, focus]
        if len(dialogs) != 1:
            return False
        if focus != dialogs[0] and time.monotonic() - started > 1:
            session.run(["xdotool", "windowfocus", dialogs[0]], check_rc=False)
            return False
        return focus == dialogs[0]
    try:
        wait_for("the save dialog to have the keyboard", focused, interval=0.1)
    except TestFailure:
        raise TestFailure("the save dialog never had the keyboard (dialogs %s, the focus on %s)"
                          % tuple(seen))


def wait_frames(session, program, what):
    """Waits for the program to draw two new frames: it has taken everything sent before."""
    def look():
        image, (ox, oy) = session.screenshot(), program.origin()
        return b"".join(image.data[3 * ((oy + y) * image.width + ox + TRACE_BOX[0]):
                                   3 * ((oy + y) * image.width + ox + TRACE_BOX[2])]
                        for y in range(TRACE_BOX[1], TRACE_BOX[3]))
    wait_new_frames(what, look)


def open_save_dialog(session, program):
    program.click(*SAVE)
    wait_dialog_focus(session)


def wait_dialogs(session, count, what):
    wait_for(what, lambda: len(session.windows_named(DIALOG)) == count)


def check_made_sound(samples):
    check(any(samples), "the file holds only silence")
    check(samples[-1] == 0, "the last sample is %d, not faded to 0" % samples[-1])
    loud = max(abs(s) for s in samples)
    check(loud <= EXPORT_LIMIT, "a sample reaches %d, beyond 0.42 of full scale" % loud)


# ---- scenarios ------------------------------------------------------------------------------

def scenario_window(session, report, picture, name, managed):
    program = Program(session, "window-%s.log" % ("openbox" if managed else "bare"))
    try:
        report.case(name, "opens at (100, 100)",
                    lambda: check(program.origin() == (WINDOW_X, WINDOW_Y),
                                  "window at %s" % (program.origin(),)))
        shown = {}

        def first_frame():
            shown["image"] = wait_for_picture(session, program, picture, flat=True)
        if report.case(name, "shape, skin and a flat trace before any sound", first_frame):
            report.figure("%s: %d pixels along the shape's edge differ from the core's model" %
                          (name, picture.edge_differences(shown["image"], program.origin())))
        if not managed:
            before = program.cpu_seconds()
            time.sleep(3)
            report.figure("%s: idle CPU %.1f %% of one core over 3 s" %
                          (name, 100 * (program.cpu_seconds() - before) / 3))

        def close():
            program.click(*CLOSE)
            code = program.wait_exit()
            check(code == 0, "exit code %d" % code)
        report.case(name, "(380, 20) closes with exit code 0", close)
    finally:
        program.stop()


def scenario_moves(session, report, picture, name, moves=MOVES):
    program = Program(session, "moves-%s.log" % name.replace(" ", "-"))
    try:
        if not report.case(name, "first frame", lambda: wait_for_picture(
                session, program, picture, flat=True)):
            return
        for (x, y), (dx, dy), where in moves:
            def move():
                ox, oy = program.origin()
                program.drag(x, y, dx, dy)
                wait_for("the window at (%d, %d)" % (ox + dx, oy + dy),
                         lambda: program.origin() == (ox + dx, oy + dy))
                check(program.running(), "the program ended")
                check(not session.windows_named(DIALOG), "a save dialog opened")
                # Still the silent sound of start-up: no Next! happened.
                wait_for_picture(session, program, picture, flat=True)
            report.case(name, "press at (%d, %d), %s, drags by (%d, %d) and does nothing else"
                        % (x, y, where, dx, dy), move)

        def close():
            program.click(*CLOSE)
            check(program.wait_exit() == 0, "nonzero exit code")
        report.case(name, "closes after the moves", close)
    finally:
        program.stop()


# A point of the set's front panel: a press there moves the window.
PANEL = (150, 250)
# Taps as a touchpad sends them (a few milliseconds down) and a press held without moving:
# (how long the button stays down, in seconds, how many of them).
TAPS = ((0.001, 6), (0.005, 6), (0.012, 4), (0.3, 2))


def scenario_taps(session, report, picture, name):
    """A press on the panel that does not move is no move: after a tap or a still press the
    window stays where it was, follows no pointer, and the keys still reach the program."""
    program = Program(session, "taps-%s.log" % name.split(",")[-1].strip().replace(" ", "-"))
    try:
        if not report.case(name, "first frame", lambda: wait_for_picture(
                session, program, picture, flat=True)):
            return
        for hold, count in TAPS:
            def taps():
                for tap in range(count):
                    ox, oy = program.origin()
                    # One xdotool, so the press is as short as asked.
                    session.xdotool("mousemove", ox + PANEL[0], oy + PANEL[1], "mousedown", "1",
                                    "sleep", "%g" % hold, "mouseup", "1")
                    # A window whose move began follows the pointer from here.
                    session.xdotool("mousemove", ox + PANEL[0] + 60, oy + PANEL[1] + 40)
                    time.sleep(0.3)
                    session.xdotool("mousemove", ox + PANEL[0] - 30, oy + PANEL[1] - 50)
                    time.sleep(0.3)
                    check(program.origin() == (ox, oy), "after tap %d the window moved from %s to "
                          "%s" % (tap + 1, (ox, oy), program.origin()))
            report.case(name, "%d presses of %g ms on the panel move nothing"
                        % (count, hold * 1000), taps)

        def keys_reach_it():
            press(session, program, "n")
            wait_for_new_sound(session, program, picture)
        report.case(name, "after them N still makes a new sound", keys_reach_it)

        def drag_still_moves():
            ox, oy = program.origin()
            program.drag(PANEL[0], PANEL[1], 40, 30)
            wait_for("the window at (%d, %d)" % (ox + 40, oy + 30),
                     lambda: program.origin() == (ox + 40, oy + 30))
        report.case(name, "a drag from the panel moves the window by the drag", drag_still_moves)

        def close():
            program.click(*CLOSE)
            check(program.wait_exit() == 0, "nonzero exit code")
        report.case(name, "closes after them", close)
    finally:
        program.stop()


def scenario_next_and_save(session, report, picture, name):
    out = tempfile.mkdtemp(dir=session.dir, prefix="out")
    program = Program(session, "save.log")
    try:
        def save_silence():
            wait_for_picture(session, program, picture, flat=True)
            open_save_dialog(session, program)
            session.type_text(windows_path(os.path.join(out, "silence.wav")))
            session.xdotool("key", "Return")
            wait_dialogs(session, 0, "the dialog to close")
            path = os.path.join(out, "silence.wav")
            wait_for(path, lambda: os.path.exists(path))
            samples = read_wav(path)
            check(not any(samples), "a save before any sound holds non-zero samples")
        if not report.case(name, "a save before any sound writes header and silence",
                           save_silence):
            return

        state = {}

        def next_sound():
            program.click(*NEXT)
            state["image"] = wait_for_new_sound(session, program, picture)
            state["origin"] = program.origin()
        if not report.case(name, "(350, 60) makes a new sound and redraws", next_sound):
            return

        first = os.path.join(out, "first.wav")

        def typed_name():
            open_save_dialog(session, program)
            session.xdotool("key", "ctrl+a")
            session.type_text(windows_path(os.path.join(out, "first")))
            session.xdotool("key", "Return")
            wait_dialogs(session, 0, "the dialog to close")
            wait_for(first, lambda: os.path.exists(first))
            samples = read_wav(first)
            check_made_sound(samples)
            misses = picture.trace_misses(state["image"], state["origin"], samples)
            check(not misses, "the trace is not the saved sound: %d of %d points off, e.g. %s" %
                  (len(misses), TRACE_POINTS - 1, ", ".join(misses[:3])))
            check(sorted(os.listdir(out)) == ["first.wav", "silence.wav"],
                  "the folder holds %s" % sorted(os.listdir(out)))
        if not report.case(name, "a name typed without extension gets .wav; file is the trace's "
                           "sound", typed_name):
            return
        original = file_bytes(first)

        def answer_no():
            open_save_dialog(session, program)  # offers first.wav, the last path
            session.xdotool("key", "Return")
            wait_dialogs(session, 2, "the overwrite question")
            session.xdotool("key", "n")
            wait_dialogs(session, 1, "the question to close, the dialog staying")
            session.xdotool("key", "Escape")
            wait_dialogs(session, 0, "the dialog to close")
            wait_frames(session, program, "the program back in its loop")
            check(file_bytes(first) == original, "the file changed after answering No")
            check(sorted(os.listdir(out)) == ["first.wav", "silence.wav"],
                  "the folder holds %s" % sorted(os.listdir(out)))
        report.case(name, "the second save offers the last path and asks; No keeps the file",
                    answer_no)

        def answer_yes():
            old_samples = read_wav(first)
            program.click(*NEXT)

            def changed():
                image = wait_for_new_sound(session, program, picture)
                return image if picture.trace_misses(image, program.origin(), old_samples) \
                    else None
            image = wait_for("a trace that is not the first sound's", changed)
            origin = program.origin()
            open_save_dialog(session, program)
            session.xdotool("key", "Return")
            wait_dialogs(session, 2, "the overwrite question")
            session.xdotool("key", "y")
            wait_dialogs(session, 0, "both to close")
            wait_replaced(first, original)
            samples = read_wav(first)
            check_made_sound(samples)
            misses = picture.trace_misses(image, origin, samples)
            check(not misses, "the replaced file is not the new trace's sound: %d points off"
                  % len(misses))
            check(sorted(os.listdir(out)) == ["first.wav", "silence.wav"],
                  "the folder holds %s" % sorted(os.listdir(out)))
        report.case(name, "Yes replaces the file with the new sound", answer_yes)

        def extension_kept():
            open_save_dialog(session, program)
            session.xdotool("key", "ctrl+a")
            session.type_text(windows_path(os.path.join(out, "second.wav")))
            session.xdotool("key", "Return")
            wait_dialogs(session, 0, "the dialog to close")
            path = os.path.join(out, "second.wav")
            wait_for(path, lambda: os.path.exists(path))
            check(file_bytes(path) == file_bytes(first), "the same sound saved differently")
            check("second.wav.wav" not in os.listdir(out), "the extension was doubled")

        report.case(name, "a name with .wav keeps it; the same sound saves the same bytes",
                    extension_kept)

        def play_without_device():
            program.click(*PLAY)
            wait_frames(session, program, "frames after Play")
            check(program.running(), "Play ended the program")
            program.click(*CLOSE)
            check(program.wait_exit() == 0, "nonzero exit code")
        report.case(name, "Play with no device changes nothing; close exits 0",
                    play_without_device)
    finally:
        program.stop()


def scenario_save_errors(session, report, picture, name):
    locked = os.path.join(session.dir, "locked")
    if not session.mount_read_only(locked):
        report.case(name, "a folder nobody may write", lambda: check(False, "mount failed"))
        return
    target = os.path.join(locked, "denied")
    program = Program(session, "errors.log")
    try:
        def cancel():
            wait_for_picture(session, program, picture, flat=True)
            open_save_dialog(session, program)
            session.xdotool("key", "Escape")
            wait_dialogs(session, 0, "the dialog to close")
            wait_frames(session, program, "the program back in its loop")
            check(not session.windows_named(ERROR_BOX), "an error box after Cancel")
            check(program.running(), "the program ended")
        report.case(name, "Cancel writes nothing and says nothing", cancel)

        def denied(typed):
            open_save_dialog(session, program)
            if typed:
                session.type_text(windows_path(target))
            session.xdotool("key", "Return")
            wait_for("the error box", lambda: session.windows_named(ERROR_BOX))
            check(not session.windows_named(DIALOG), "the save dialog is still open")
            check(program.log().count(ERROR_TEXT) == (1 if typed else 2),
                  "the box's text is not the one expected: %s" %
                  [line for line in program.log().splitlines() if "msgbox" in line])
            session.xdotool("key", "Return")
            wait_for("the error box to close", lambda: not session.windows_named(ERROR_BOX))
            check(os.listdir(locked) == [], "the folder holds %s" % os.listdir(locked))
            check(program.running(), "the program ended")

        report.case(name, "an unwritable folder: \"Can't open file\" box with the text, no file",
                    lambda: denied(True))
        report.case(name, "the refused path is offered again and refused again",
                    lambda: denied(False))

        names = tempfile.mkdtemp(dir=session.dir, prefix="names")

        def refused(typed, why):
            """A name Windows gives to a device or changes: a box saying why, then the dialog
            again with that name, and no file. Wine's dialog takes a device for a file that is
            there and asks first whether to replace it (Windows' own refuses the name): yes."""
            said = "cannot be a file's name: " + why
            before = program.log().count("cannot be a file's name")
            told = program.log().count(said)
            asked = program.log().count("File already exists")
            open_save_dialog(session, program)
            session.xdotool("key", "ctrl+a")
            session.type_text(windows_path(os.path.join(names, typed)))
            session.xdotool("key", "Return")
            wait_for("the box saying why, or the replace question", lambda: program.log().count(
                "cannot be a file's name") > before or program.log().count(
                "File already exists") > asked)
            if program.log().count("cannot be a file's name") == before:
                session.xdotool("key", "y")
            try:
                wait_for("the box saying why", lambda: program.log().count(said) == told + 1)
            except TestFailure:
                check(False, "the boxes: %s" % [x for x in program.log().splitlines()
                                                 if "msgbox" in x][-3:])
            line = [x for x in program.log().splitlines() if "cannot be a file's name" in x][-1]
            check(typed.split(".")[0] in line, "the box does not name %r: %s" % (typed, line))
            session.xdotool("key", "Return")
            wait_dialog_focus(session)
            session.xdotool("key", "Escape")
            wait_dialogs(session, 0, "the dialog to close")
            check(os.listdir(names) == [], "the folder holds %s" % os.listdir(names))
            check(program.running(), "the program ended")

        for typed, why in (("NUL", "Windows keeps that name for a device"),
                           ("com1.wav", "Windows keeps that name for a device"),
                           ("take.", "Windows drops a dot or a space at the end of a name")):
            report.case(name, "%r is refused with a box saying why, and the dialog comes back"
                        % typed, lambda typed=typed, why=why: refused(typed, why))

        def long_path():
            """Wine's dialog overruns its stack on a path of 260 characters or more (the typed
            characters reach the instruction pointer): the name field takes no more than a path
            of 259 holds. The file is then made under the name as far as it went, or refused if
            ".wav" takes it past 259; either way the program goes on."""
            folder = tempfile.mkdtemp(dir=session.dir, prefix="long")
            typed = windows_path(os.path.join(folder, "x" * 300))
            open_save_dialog(session, program)
            session.xdotool("key", "ctrl+a")
            session.type_text(typed)
            told = program.log().count("cannot be a file's name")

            def made():
                return [f for f in os.listdir(folder) if f.endswith(".wav")]
            session.xdotool("key", "Return")
            wait_for("a file or the box saying why", lambda: made() or
                     program.log().count("cannot be a file's name") > told or
                     not program.running())
            check(program.running(), "the program ended")
            for name in made():
                path = windows_path(os.path.join(folder, name))
                check(len(path) <= 259 and typed.startswith(path[:-len(".wav")]),
                      "made %s (%d characters)" % (path, len(path)))
            if not made():
                session.xdotool("key", "Return")
                wait_dialog_focus(session)
                session.xdotool("key", "Escape")
            wait_dialogs(session, 0, "the dialog to close")
        report.case(name, "a name typed past 259 characters is cut to what a path holds",
                    long_path)

        def still_works():
            program.click(*NEXT)
            wait_for_new_sound(session, program, picture)
            program.click(*CLOSE)
            check(program.wait_exit() == 0, "nonzero exit code")
        report.case(name, "the program goes on after the error, then closes", still_works)
    finally:
        program.stop()


def attributes(session, path):
    """The file's attribute letters as attrib shows them, e.g. "A H"."""
    out = session.wine_output(["cmd", "/c", "attrib", windows_path(path)])
    line = [line for line in out.splitlines() if "Z:" in line][-1]
    return " ".join(line[:line.index("Z:")].split())


def save_over(session, program, path, answer="y"):
    """Types `path` into the save dialog, confirms it and answers the overwrite question."""
    open_save_dialog(session, program)
    session.xdotool("key", "ctrl+a")
    session.type_text(windows_path(path))
    session.xdotool("key", "Return")
    wait_dialogs(session, 2, "the overwrite question")
    session.xdotool("key", answer)


def scenario_save_safety(session, report, picture, name):
    out = tempfile.mkdtemp(dir=session.dir, prefix="safety")
    # +file makes Wine log each CreateFileW with its disposition and flags.
    plain = session.env["WINEDEBUG"]
    session.env["WINEDEBUG"] = plain + ",+file"
    try:
        program = Program(session, "safety.log")
    finally:
        session.env["WINEDEBUG"] = plain
    try:
        def planted():
            wait_for_picture(session, program, picture, flat=True)
            program.click(*NEXT)
            wait_for_new_sound(session, program, picture)
            for planted_name, victim in ((".sy.wav.plinkbox-partial", "victim.txt"),
                                         (".sy.plinkbox-partial", "victim2.txt")):
                with open(os.path.join(out, victim), "w") as f:
                    f.write("not yours")
                os.symlink(victim, os.path.join(out, planted_name))
            open_save_dialog(session, program)
            session.type_text(windows_path(os.path.join(out, "sy")))
            session.xdotool("key", "Return")
            wait_dialogs(session, 0, "the dialog to close")
            target = os.path.join(out, "sy.wav")
            wait_for(target, lambda: os.path.exists(target))
            check(not os.path.islink(target), "sy.wav was made a link")
            check_made_sound(read_wav(target))
            for planted_name, victim in ((".sy.wav.plinkbox-partial", "victim.txt"),
                                         (".sy.plinkbox-partial", "victim2.txt")):
                check(file_bytes(os.path.join(out, victim)) == b"not yours", victim + " changed")
                check(os.readlink(os.path.join(out, planted_name)) == victim,
                      planted_name + " changed")
            check(len(os.listdir(out)) == 5, "the folder holds %s" % sorted(os.listdir(out)))
            # The partial file: created only if new (CREATE_NEW, 1), no reparse point followed.
            opens = [line for line in program.log().splitlines() if "CreateFileW" in line]
            check(not [line for line in opens if "plinkbox-partial" in line],
                  "a planted name was opened")
            creates = [line for line in opens if re.search(r"plinkbox-[a-z0-9]{6}\.partial", line)]
            check(creates, "Wine logged no partial file")
            for line in creates:
                check("creation 1 " in line, "not created with CREATE_NEW:\n" + line)
                flags = int(line.rsplit("attributes ", 1)[1].split()[0], 16)
                check(flags & 0x00200000, "opened without FILE_FLAG_OPEN_REPARSE_POINT:\n" + line)
        report.case(name, "a file planted at the partial's old name is neither written nor "
                    "followed; the partial is CREATE_NEW without following reparse points",
                    planted)

        def hidden():
            path = os.path.join(out, "hidden.wav")
            with open(path, "wb") as f:
                f.write(b"old")
            session.run_wine(["wine", "cmd", "/c", "attrib", "+h", windows_path(path)])
            check("H" in attributes(session, path).split(), "attrib +h did not make it hidden")
            save_over(session, program, path)
            wait_dialogs(session, 0, "both to close")
            wait_replaced(path, b"old")
            check_made_sound(read_wav(path))
            kept = attributes(session, path)
            check("H" in kept.split(), "the replaced file's attributes are %r" % kept)
        report.case(name, "a hidden target stays hidden after it is replaced", hidden)

        def read_only():
            path = os.path.join(out, "read-only.wav")
            with open(path, "wb") as f:
                f.write(b"old")
            session.run_wine(["wine", "cmd", "/c", "attrib", "+r", windows_path(path)])
            check("R" in attributes(session, path).split(), "attrib +r did not make it read-only")
            before = sorted(os.listdir(out))
            boxes = program.log().count(ERROR_TEXT)
            save_over(session, program, path)
            wait_for("the error box", lambda: session.windows_named(ERROR_BOX))
            check(program.log().count(ERROR_TEXT) == boxes + 1, "the box's text is not the one "
                  "expected")
            session.xdotool("key", "Return")
            wait_for("the error box to close", lambda: not session.windows_named(ERROR_BOX))
            check(file_bytes(path) == b"old", "the read-only file was changed")
            check(sorted(os.listdir(out)) == before, "the folder holds %s" % sorted(os.listdir(out)))
            program.click(*CLOSE)
            check(program.wait_exit() == 0, "nonzero exit code")
        report.case(name, "a read-only target gets \"Can't open file\" and stays as it was",
                    read_only)
    finally:
        program.stop()


class Capture:
    """The file Wine's ALSA driver writes what the program plays into: raw s16le stereo from the
    stream's first frame, taken at a sound card's pace. Positions are in frames."""

    def __init__(self, path):
        self.path = path

    def frames(self):
        return os.path.getsize(self.path) // 4 if os.path.exists(self.path) else 0

    def left(self, start):
        """The frames from `start` on, as one channel; fails unless left equals right."""
        with open(self.path, "rb") as f:
            f.seek(4 * start)
            raw = f.read()
        count = len(raw) // 4
        values = struct.unpack("<%dh" % (2 * count), raw[:4 * count])
        left, right = values[0::2], values[1::2]
        if left != right:
            k = next(k for k in range(count) if left[k] != right[k])
            raise TestFailure("frame %d: left %d, right %d" % (start + k, left[k], right[k]))
        return left

    def wait_past(self, start, frames):
        wait_for("the capture to pass %d more frames" % frames,
                 lambda: self.frames() >= start + frames)

    def wait_sound(self, start):
        """Waits until something not silent has been played after `start`."""
        def loud():
            if not os.path.exists(self.path):
                return False
            with open(self.path, "rb") as f:
                f.seek(4 * start)
                chunk = f.read()
            return chunk.count(0) != len(chunk)
        wait_for("the sound to be heard", loud, interval=0.002)


def expect_heard(left, at, samples, count, start):
    """Frames at..at+count are the sound's first `count` samples, each for each."""
    check(at + count <= len(left), "the capture ends inside the sound")
    for i in range(count):
        if not heard_as(left[at + i], samples[i]):
            raise TestFailure("frame %d is %d, sample %d is %d" % (
                start + at + i, left[at + i], i, samples[i]))


def expect_silent(left, begin, end, start, what):
    loud = next((k for k in range(begin, end) if left[k] != 0), None)
    check(loud is None, "frame %d is %d, %s" % (start + (loud or 0), left[loud or 0], what))


def sound_edges(left, samples):
    """Where in the capture the sound's sample 0 lies for its first and for its last loud frame."""
    loud = [k for k, v in enumerate(left) if v != 0]
    check(loud, "nothing was heard")
    first = loud[0] - next(i for i, w in enumerate(samples) if w != 0)
    last = loud[-1] - max(i for i, w in enumerate(samples) if w != 0)
    check(first >= 0, "sound before the sound's start")
    return first, last


def expect_tail(left, end, start):
    """Silence from `end` on, and at least a second of it captured."""
    expect_silent(left, end, len(left), start, "heard after the sound")
    check(len(left) - end >= SAMPLES, "less than a second captured after the sound")


class LateClick(TestFailure):
    """The second click reached the program only after the sound had ended. The capture runs
    at four times real speed, so a stall of a few hundred milliseconds on a busy machine does
    this; it says nothing about the program, and the check is tried again."""


def unless_late(report, name, body, tries=3):
    # A program that ignores the second click is late every time and still fails.
    for attempt in range(1, tries + 1):
        try:
            return body()
        except LateClick as late:
            if attempt == tries:
                raise
            report.figure("%s: try %d: %s; trying again" % (name, attempt, late))


def scenario_play(session, report, picture, name, capture):
    out = tempfile.mkdtemp(dir=session.dir, prefix="played")
    program = Program(session, "play.log")
    sound = {}
    try:
        def stream_open():
            wait_for("the program's stream", lambda: capture.frames() > 0)
            begin, since = capture.frames(), time.monotonic()
            time.sleep(0.5)
            rate = (capture.frames() - begin) / (time.monotonic() - since)
            report.figure("%s: the capture takes %.0f frames a second, %.1f times real time" %
                          (name, rate, rate / 44100))
            left = capture.left(0)
            expect_silent(left, 0, len(left), 0, "before any Play")
        if not report.case(name, "the output stream plays silence from start-up", stream_open):
            return

        def saved():
            wait_for_picture(session, program, picture, flat=True)
            program.click(*NEXT)
            wait_for_new_sound(session, program, picture)
            open_save_dialog(session, program)
            session.type_text(windows_path(os.path.join(out, "played")))
            session.xdotool("key", "Return")
            path = os.path.join(out, "played.wav")
            wait_for(path, lambda: os.path.exists(path))
            wait_dialogs(session, 0, "the dialog to close")
            sound["samples"] = read_wav(path)
            check_made_sound(sound["samples"])
        if not report.case(name, "the sound to play is saved", saved):
            return
        samples = sound["samples"]

        def play_once():
            # Everything so far is silence; the whole capture is judged, from its first frame.
            program.click(*PLAY)
            capture.wait_sound(0)
            first, last = sound_edges(capture.left(0), samples)
            capture.wait_past(first + SAMPLES, 2 * SAMPLES)
            left = capture.left(0)
            expect_silent(left, 0, first, 0, "before the sound")
            expect_heard(left, first, samples, SAMPLES, 0)
            expect_tail(left, first + SAMPLES, 0)
            report.figure("%s: the sound starts at frame %d" % (name, first))
        if not report.case(name, "(350, 180) plays the saved sound once, frame for frame, left "
                           "equal to right, then silence", play_once):
            return

        def interrupted(second_click):
            """Plays, and once the sound is heard clicks again: returns the capture from before
            the Play and how many frames of the sound had been captured at the second click."""
            start = capture.frames()
            program.click(*PLAY)
            capture.wait_sound(start)
            at_click = capture.frames()
            second_click()
            sound_start = sound_edges(capture.left(start), samples)[0]
            # Anything heard after the second click is heard within the next second and a half.
            capture.wait_past(at_click, 3 * SAMPLES)
            return start, capture.left(start), at_click - start - sound_start

        def restart():
            start, left, heard_at_click = interrupted(lambda: session.xdotool("click", "1"))
            first, last = sound_edges(left, samples)
            cut = last - first
            check(cut != 0, "the second Play did not restart the sound")
            if cut >= SAMPLES:
                raise LateClick("the second Play came after the sound had ended (%d frames in)"
                                % heard_at_click)
            expect_silent(left, 0, first, start, "before the sound")
            expect_heard(left, first, samples, cut, start)
            expect_heard(left, last, samples, SAMPLES, start)
            expect_tail(left, last + SAMPLES, start)
            report.figure("%s: restarted after %d frames, clicked %d frames in" %
                          (name, cut, heard_at_click))
        report.case(name, "Play while playing cuts the sound and plays it again from its start",
                    lambda: unless_late(report, name, restart))

        def next_stops():
            ox, oy = program.origin()
            start, left, heard_at_click = interrupted(lambda: session.xdotool(
                "mousemove", ox + NEXT[0], oy + NEXT[1], "click", "1"))
            first, _ = sound_edges(left, samples)
            end = max(k for k, v in enumerate(left) if v != 0) + 1
            last_loud = max(i for i, w in enumerate(samples) if w != 0)
            if end - first > last_loud:
                raise LateClick("the whole sound played (the click came %d frames in)"
                                % heard_at_click)
            expect_silent(left, 0, first, start, "before the sound")
            expect_heard(left, first, samples, end - first, start)
            expect_tail(left, end, start)
            report.figure("%s: Next! stopped it after %d frames, clicked %d frames in" %
                          (name, end - first, heard_at_click))
        report.case(name, "Next! while playing stops the sound, and the new one does not play",
                    lambda: unless_late(report, name, next_stops))

        def close():
            program.click(*CLOSE)
            check(program.wait_exit() == 0, "nonzero exit code")
        report.case(name, "closes while the stream runs", close)
    finally:
        program.stop()



# ---- the keyboard ---------------------------------------------------------------------------

def press(session, program, *keys):
    """Keys as a user gives them, with the pointer resting on the set's screen."""
    ox, oy = program.origin()
    session.xdotool("mousemove", ox + 150, oy + 135)
    session.xdotool("key", "--delay", "60", *keys)


def trace_positions(session, program, picture):
    """Where the window differs from the skin in the trace's box: the trace's shape, whatever
    colours this frame drew it in."""
    image, (ox, oy) = session.screenshot(), program.origin()
    return {(x, y) for y in range(TRACE_BOX[1], TRACE_BOX[3])
            for x in range(TRACE_BOX[0], TRACE_BOX[2])
            if image.pixel(ox + x, oy + y) != picture.skin.pixel(x, y)}


class WineDriver:
    """plinkbox.exe under Wine, driven for the scenarios both systems share (scenarios.py)."""

    # The screen's tooltip (the sound's code) comes up under the pointer resting on the set and
    # covers the trace: the trace is not compared after Play here.
    trace_kept_by_play = False

    def __init__(self, session, picture, name, capture=None):
        self.session, self.picture, self.capture = session, picture, capture
        self.log = re.sub(r"\W+", "-", name) + ".log"
        self.folder = tempfile.mkdtemp(dir=session.dir, prefix="saves")

    def start(self):
        program = Program(self.session, self.log)
        try:
            wait_for_picture(self.session, program, self.picture, flat=True)
        except TestFailure:
            program.stop()
            raise
        return program

    def stop(self, program):
        program.stop()

    def press(self, program, *keys):
        press(self.session, program, *keys)

    def hold(self, program, key, seconds):
        ox, oy = program.origin()
        self.session.xdotool("mousemove", ox + 150, oy + 135)
        self.session.xdotool("keydown", key)
        time.sleep(seconds)  # the hold itself, as long as a person's
        self.session.xdotool("keyup", key)

    def trace(self, program):
        return trace_positions(self.session, program, self.picture)

    def check_frame(self, program):
        wait_for_new_sound(self.session, program, self.picture)

    def open_save_by_key(self, program):
        press(self.session, program, SAVE_KEYS[0])
        wait_dialog_focus(self.session)

    def cancel_save(self):
        self.session.xdotool("key", "Escape")
        wait_dialogs(self.session, 0, "the dialog to close")

    def save_by_key(self, program, path):
        self.open_save_by_key(program)
        self.session.xdotool("key", "ctrl+a")
        self.session.type_text(windows_path(path))
        self.session.xdotool("key", "Return")
        wait_dialogs(self.session, 0, "the dialog to close")
        return wait_whole_file(path)

    def listen(self):
        return self.capture.frames()

    def wait_heard(self, mark):
        self.capture.wait_sound(mark)

    def wait_over(self, mark):
        self.capture.wait_past(mark, 2 * SAMPLES)

    def check_closed(self, program, what):
        code = program.wait_exit()
        check(code == 0, "%s: exit code %d" % (what, code))

    def path(self, name):
        return os.path.join(self.folder, name)


def save_by_key(session, program, path):
    """Ctrl+S, the path typed and confirmed; the file's bytes once whole (for codes_suite)."""
    return WineDriver(session, None, "save-by-key").save_by_key(program, path)


def check_tooltip(session, report, name, program):
    def tooltip():
        ox, oy = program.origin()
        before = session.screenshot()
        session.xdotool("mousemove", ox + NEXT[0], oy + NEXT[1])
        session.xdotool("mousemove", ox + NEXT[0] + 2, oy + NEXT[1] + 1)

        def shown():
            # The tip is a window of its own, below the pointer, drawn over the set or the
            # desktop: a box of changed pixels there.
            image = session.screenshot()
            changed = [(x, y) for y in range(oy + NEXT[1] + 10, oy + NEXT[1] + 60)
                       for x in range(ox + NEXT[0] - 60, ox + NEXT[0] + 120)
                       if image.pixel(x, y) != before.pixel(x, y) and
                       not (TRACE_BOX[0] <= x - ox < TRACE_BOX[2])]
            return image if len(changed) > 300 else None
        wait_for("the tooltip", shown, interval=0.2)
        if os.environ.get("PLINKBOX_E2E_SHOTS"):
            session.save_screenshot(os.path.join(os.environ["PLINKBOX_E2E_SHOTS"],
                                                 "wine-tooltip.png"))
        session.xdotool("mousemove", ox + 150, oy + 135)
    report.case(name, "over Next! a tooltip shows", tooltip)


def check_typing_puts_tips_away(session, report, name, program, picture):
    """A key pressed as the pointer comes onto the screen brings no tip over the sound it made,
    until the mouse moves again."""
    def tip_pixels():
        # The tip's pale box: nothing of the skin or a trace in the trace's box is that light.
        image, (ox, oy) = session.screenshot(), program.origin()
        return sum(1 for y in range(TRACE_BOX[1], TRACE_BOX[3])
                   for x in range(TRACE_BOX[0], TRACE_BOX[2])
                   if min(image.pixel(ox + x, oy + y)) > 200)

    def typed():
        ox, oy = program.origin()
        session.xdotool("mousemove", ox + 380, oy + 110)  # off every tool
        wait_for("no tip over the screen", lambda: tip_pixels() == 0)
        before = trace_positions(session, program, picture)
        session.xdotool("mousemove", ox + 150, oy + 135)
        session.xdotool("key", "n")
        wait_for("the key's new sound",
                 lambda: trace_positions(session, program, picture) != before)
        # Three times the tip's delay, counted from the move: a tip the key did not stop has
        # come up by then.
        time.sleep(1.5)
        check(tip_pixels() == 0, "a tip came up over the sound the key made")
        session.xdotool("mousemove", ox + 152, oy + 136)
        wait_for("the screen's tip once the mouse moves again", lambda: tip_pixels() > 300)
    report.case(name, "typing puts the tips away until the mouse moves", typed)


def scenario_keys(session, report, picture, name, capture):
    def more(program):
        check_typing_puts_tips_away(session, report, name, program, picture)
        check_tooltip(session, report, name, program)
    scenarios.scenario_keys(WineDriver(session, picture, name, capture), report, name, more=more)


def scenario_history(session, report, picture, name):
    scenarios.scenario_history(WineDriver(session, picture, name), report, name)


def scenario_sound(session, report, name, host_sound_check):
    def same_sound():
        windows = session.wine_output([build_tool(
            session, os.path.join("tools", "sound-check", "plinkbox-sound-check.exe"))])
        check(os.path.isfile(host_sound_check), "%s is missing (build linux-release)"
              % host_sound_check)
        host = subprocess.run([host_sound_check], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT).stdout.decode()
        check(host.count("\n") == 5, "the host build printed %r" % host)
        check(windows == host, "Windows build:\n%sHost build:\n%s" % (windows, host))
    report.case(name, "the 32-bit build makes the host build's sound, bit for bit", same_sound)


# The scenarios in the order a whole run takes them, each with the window manager and the audio
# driver it runs with: (name, openbox, audio, run(session, report, picture, name, capture)).
# "alsa" hands the scenario a Capture of what the program plays.
SCENARIOS = [
    ("window, no window manager", False, "",
     lambda s, r, p, n, c: scenario_window(s, r, p(), n, managed=False)),
    ("moves, no window manager", False, "", lambda s, r, p, n, c: scenario_moves(s, r, p(), n)),
    ("new sound and saves, no audio device", False, "",
     lambda s, r, p, n, c: scenario_next_and_save(s, r, p(), n)),
    ("save errors", False, "", lambda s, r, p, n, c: scenario_save_errors(s, r, p(), n)),
    ("safe save", False, "", lambda s, r, p, n, c: scenario_save_safety(s, r, p(), n)),
    ("history, no window manager", False, "",
     lambda s, r, p, n, c: scenario_history(s, r, p(), n)),
    ("playback into a file through ALSA", False, "alsa",
     lambda s, r, p, n, c: scenario_play(s, r, p(), n, c)),
    ("keys, no window manager", False, "alsa",
     lambda s, r, p, n, c: scenario_keys(s, r, p(), n, c)),
    ("window, openbox", True, "",
     lambda s, r, p, n, c: scenario_window(s, r, p(), n, managed=True)),
    ("moves, openbox", True, "",
     lambda s, r, p, n, c: scenario_moves(s, r, p(), n, moves=MOVES[:2])),
    ("history, openbox", True, "", lambda s, r, p, n, c: scenario_history(s, r, p(), n)),
    ("taps, no window manager", False, "", lambda s, r, p, n, c: scenario_taps(s, r, p(), n)),
    ("taps, openbox", True, "", lambda s, r, p, n, c: scenario_taps(s, r, p(), n)),
] + [(name, False, "", lambda s, r, p, n, c: codes_suite.run(
    s, r, p(), lambda wanted: wanted == n, sys.modules[__name__]))
    for name in codes_suite.SCENARIOS] + [
    (name, False, "", lambda s, r, p, n, c: accessibility_suite.run(
        s, r, p(), lambda wanted: wanted == n, sys.modules[__name__]))
    for name in accessibility_suite.SCENARIOS]


def main():
    parser = argparse.ArgumentParser(prog="run.sh")
    parser.add_argument("exe", help="plinkbox.exe of the windows-release build")
    parser.add_argument("--host-sound-check", default=HOST_SOUND_CHECK,
                        help="the host build's plinkbox-sound-check (default: linux-release's)")
    parser.add_argument("--only", metavar="TEXT", default="",
                        help="run only the scenarios whose name contains TEXT")
    parser.add_argument("--scenario", metavar="NAME",
                        help="run only the scenario of this name (\"sound\" is the sound check)")
    parser.add_argument("--prefix-template", metavar="DIR",
                        help="copy this Wine prefix (made with --make-prefix) instead of making one")
    parser.add_argument("--make-prefix", metavar="DIR",
                        help="only make a Wine prefix at DIR for later runs to copy")
    args = parser.parse_args()
    if not os.path.isfile(args.exe):
        parser.error("no program at " + args.exe)
    started = time.monotonic()
    report = Report()
    names = ["sound"] + [scenario[0] for scenario in SCENARIOS]
    if args.scenario is not None:
        if args.scenario not in names:
            parser.error("no scenario %r; the scenarios: %s" % (args.scenario, ", ".join(names)))
        wanted = [args.scenario]
    else:
        wanted = [name for name in names if args.only in name]
    if not wanted and not args.make_prefix:
        print("no scenario's name contains %r" % args.only)
        return 2
    session = None
    try:
        session = Session(args.exe, args.prefix_template)
        if args.make_prefix:
            session.keep_prefix(args.make_prefix)
            print("a Wine prefix at %s (%.0f s)" % (args.make_prefix, time.monotonic() - started))
            return 0
        pictures = []

        def picture():
            # The shape mask runs under Wine: made once, for the scenarios that judge pictures.
            if not pictures:
                pictures.append(Picture(session))
            return pictures[0]

        if "sound" in wanted:
            scenario_sound(session, report, "sound", args.host_sound_check)
        for name, managed, audio, run in SCENARIOS:
            if name not in wanted:
                continue
            session.use_window_manager(managed)
            capture = None
            if audio == "alsa":
                capture = Capture(os.path.join(session.dir, "capture-%d.raw" % names.index(name)))
                session.use_audio("alsa", capture.path)
                # The waveOut fallback: sound_server.py plays through WASAPI.
                session.env["PLINKBOX_AUDIO"] = "waveout"
            else:
                session.use_audio("")
                session.env.pop("PLINKBOX_AUDIO", None)
            run(session, report, picture, name, capture)
    except TestFailure as failure:
        report.fail("set-up", failure)
    finally:
        if session is not None:
            session.close()
    print("%d passed, %d failed (%.0f s)" % (report.passed, report.failed,
                                             time.monotonic() - started))
    return report.exit_code()


if __name__ == "__main__":
    sys.exit(main())

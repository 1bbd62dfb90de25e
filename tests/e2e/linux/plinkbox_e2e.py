#!/usr/bin/env python3
"""End-to-end scenarios of the real Linux program, as a person would use it: start it on a
private X server, look at the screen, click, drag, type into the dialogs, listen to the output.
The scenarios both systems share (scenarios.py) run here through LinuxDriver.

Usage: plinkbox_e2e.py --program PATH [--wm none|openbox] SCENARIO
"""

import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (Desktop, Program, TestFailure, check, find_sound, heard_as,  # noqa: E402
                     PATIENCE, load_skin, read_capture, read_wav, silent, stop_process,
                     trace_pixels, wait_for)
from desktop import file_bytes, wait_new_frames, wait_replaced, wait_whole_file  # noqa: E402,F401
import scenarios  # noqa: E402
from facts import (BACK_KEYS, BLOCK_COUNT, BLOCK_FRAMES, CLOSE, MOVES, NEXT,  # noqa: E402
                   OPEN_ERROR_CAPTION, PLAY, ROOT_COLOUR, SAMPLE_RATE, SAMPLES, SAVE,
                   SAVE_DIALOG_TITLE, SAVE_KEYS, TRACE_BOTTOM, TRACE_LEFT, TRACE_RIGHT, TRACE_TOP,
                   WINDOW_CLASS, WINDOW_H, WINDOW_TITLE, WINDOW_W, WINDOW_X, WINDOW_Y,
                   WRITE_ERROR_CAPTION, ZERO_Y)

CHOOSER, QUESTION = "chooser", "question"
ADWAITA_WINDOW = (0xF6, 0xF5, 0xF4)  # the background of windows and dialogs in GTK's Adwaita

# SDL's disk driver announces itself; nothing else may be printed.
SDL_DISK_NOTICE = (b"CRITICAL: You are using the SDL disk i/o audio driver!",
                   b"CRITICAL:  Writing to file [")


def printed(program):
    out, err = program.output()
    lines = [line for line in (out + err).splitlines() if not line.startswith(SDL_DISK_NOTICE)]
    return b"\n".join(lines)


def close_and_check_exit(program):
    program.click(*CLOSE)
    check(program.wait_exit() == 0, "the program did not exit with code 0")
    check(printed(program) == b"", "the program printed:\n" + printed(program).decode(errors="replace"))


# ---- the dialogs -------------------------------------------------------------------------

def save_windows(desktop):
    """The visible save dialog's windows by kind: the chooser is large, the question small."""
    found = {}
    for window in desktop.find_windows(name="^" + re.escape(SAVE_DIALOG_TITLE) + "$"):
        try:
            height = desktop.geometry(window)[3]
        except TestFailure:  # closed since the search
            continue
        found[CHOOSER if height > 300 else QUESTION] = window
    return found


def wait_dialog(desktop, kind):
    return wait_for("the save dialog's " + kind, lambda: save_windows(desktop).get(kind))


def wait_no_dialog(desktop):
    wait_for("the save dialog to close", lambda: not save_windows(desktop))


def press_until(desktop, window, key, what, done):
    """Presses `key` in `window` until `done()`. The chooser reads a typed folder in the
    background and drops keys that come before it has, so a key may need repeating; the last
    press has the whole patience of a wait."""
    for timeout in (5, 5, PATIENCE):
        desktop.keys(window, key)
        try:
            wait_for(what, done, timeout=timeout)
            return
        except TestFailure:
            pass
    raise TestFailure("%s did not happen after three presses of %s" % (what, key))


def chooser_gone(desktop, chooser):
    """Whether the chooser has taken its name: its own window is no longer shown, or an error
    box is up. The chooser's window is asked, not the list of windows: a list read while the
    chooser's completion popup comes or goes can miss the chooser that is still there."""
    state = desktop.run(["xwininfo", "-id", str(chooser)], check_rc=False).decode()
    return "IsViewable" not in state or bool(desktop.find_windows(
        name="^(%s|%s)$" % (OPEN_ERROR_CAPTION, WRITE_ERROR_CAPTION)))


def choose_path(desktop, path):
    """Types `path` into the open chooser's name field and confirms it. Keys typed while the
    chooser reads a folder named in the path can be lost, leaving a shorter name that it does
    not take: then the path is typed again, over what is there, the folders by now read."""
    chooser = wait_dialog(desktop, CHOOSER)
    for attempt in range(1, 4):
        desktop.keys(chooser, "ctrl+a")
        desktop.type_text(chooser, path)
        try:
            press_until(desktop, chooser, "Return", "the chooser taking " + path,
                        lambda: chooser_gone(desktop, chooser))
            return
        except TestFailure:
            if attempt == 3:
                raise


def cancel_chooser(desktop, chooser):
    press_until(desktop, chooser, "Escape", "the chooser to close", lambda: not save_windows(desktop))


def answer_error_box(desktop, caption):
    box = desktop.wait_window(name="^" + caption + "$")
    check(not save_windows(desktop), "the error box came with the save dialog still open")
    desktop.keys(box, "Return")
    wait_for("the error box to close", lambda: not desktop.find_windows(name="^" + caption + "$"))


def save_as(desktop, program, path):
    program.click(*SAVE)
    choose_path(desktop, path)
    wait_no_dialog(desktop)


# ---- scenarios ---------------------------------------------------------------------------

def scenario_window(desktop, binary):
    """Position, shape and first picture."""
    program = Program(desktop, binary)
    check(program.origin() == (WINDOW_X, WINDOW_Y),
          "the window is at %s, not (%d, %d)" % (program.origin(), WINDOW_X, WINDOW_Y))
    check(desktop.geometry(program.window)[2:] == (WINDOW_W, WINDOW_H),
          "the window is not %d x %d" % (WINDOW_W, WINDOW_H))
    wm_class = desktop.run(["xprop", "-id", str(program.window), "WM_CLASS", "WM_NAME"]).decode()
    check('"%s"' % WINDOW_CLASS in wm_class and '"%s"' % WINDOW_TITLE in wm_class,
          "class or title wrong:\n" + wm_class)

    frame, skin = program.frame(), load_skin()
    # Pixel centres just outside and just inside the silhouette's edges, window pixels.
    outside = [(0, 0), (3, 0), (399, 0), (398, 0), (0, 100), (399, 100), (2, 270), (200, 272),
               (399, 262), (200, 299), (0, 299), (399, 299)]
    inside = [(6, 0), (391, 0), (2, 100), (398, 100), (200, 271), (53, 271), (20, 259),
              (384, 257)]
    for x, y in outside:
        check(frame.pixel(x, y) == ROOT_COLOUR, "window pixel (%d, %d) is not see-through" % (x, y))
    for x, y in inside:
        check(frame.pixel(x, y) != ROOT_COLOUR, "window pixel (%d, %d) is cut away" % (x, y))
    # Before the first Next! the sound is silence: everything but the flat trace is the skin.
    wrong = [(x, y) for y in range(5, 251) for x in range(10, 390)
             if frame.pixel(x, y) != skin.pixel(x, y) and not (y == ZERO_Y and TRACE_LEFT <= x <= TRACE_RIGHT)]
    check(not wrong, "%d pixels differ from the skin, first %s" % (len(wrong), wrong[:5]))
    flat = trace_pixels(frame, skin)
    check(flat and all(y == ZERO_Y for _, y in flat), "the first trace is not flat")
    # The shape takes clicks too: (399, 60) lies in the Next! button's rectangle but outside the
    # silhouette, so a click there reaches the root window and makes no new sound.
    program.click(399, 60)
    wait_frames(program, "frames after the click outside the shape")
    check(all(y == ZERO_Y for _, y in trace_pixels(program.frame(), skin)),
          "a click outside the shape reached the program")
    if desktop.wm == "openbox":
        # The window manager's own close (openbox binds it to Alt+F4) ends the program too.
        desktop.keys(program.window, "alt+F4")
        check(program.wait_exit() == 0, "the window manager's close did not end the program")
        check(printed(program) == b"", "the program printed:\n" + printed(program).decode(errors="replace"))
    else:
        close_and_check_exit(program)


def scenario_clicks(desktop, binary):
    """Each control does its action; everywhere else moves the window and does nothing else."""
    program = Program(desktop, binary)
    skin = load_skin()
    check(all(y == ZERO_Y for _, y in trace_pixels(program.frame(), skin)), "trace not flat at start")

    program.click(*NEXT)
    wait_for("a new trace",
             lambda: sum(y != ZERO_Y for _, y in trace_pixels(program.frame(), skin)) > 200)
    shape = trace_pixels(program.frame(), skin)

    start = os.path.getsize(desktop.capture_file) // 4 * 4
    program.click(*PLAY)
    wait_for("the sound on the output", lambda: any(
        read_capture_from(desktop.capture_file, start)))

    # A dialog over the window: moved away, what it uncovers is painted again while it is
    # still open, and once it has closed too.
    program.click(*SAVE)
    chooser = wait_dialog(desktop, CHOOSER)
    desktop.xdotool("windowmove", chooser, 600, 450)
    wait_for("the uncovered window to be painted",
             lambda: not skin_mismatches(program.frame(), skin))
    cancel_chooser(desktop, chooser)
    check(not skin_mismatches(program.frame(), skin), "the window is not whole after the dialog")

    # A drag from next to each control moves the window by the drag and does not act.
    for (x, y), (dx, dy), _ in MOVES:
        before = program.origin()
        desktop.drag(before[0] + x, before[1] + y, dx, dy)
        after = (before[0] + dx, before[1] + dy)
        wait_for("the window to follow the drag from (%d, %d)" % (x, y),
                 lambda: program.origin() == after)
        check(program.running(), "a drag from (%d, %d) closed the program" % (x, y))
        check(not save_windows(desktop), "a drag from (%d, %d) opened the save dialog" % (x, y))
        moved = trace_pixels(program.frame(), skin)
        check(len(moved ^ shape) < 10, "a drag from (%d, %d) made a new sound" % (x, y))
    close_and_check_exit(program)


def skin_mismatches(frame, skin):
    """Pixels of the window's inner rectangle, off the trace's area, that are not the skin's."""
    return [(x, y) for y in range(5, 251) for x in range(10, 390)
            if frame.pixel(x, y) != skin.pixel(x, y) and
            not (TRACE_LEFT <= x <= TRACE_RIGHT and TRACE_TOP <= y < TRACE_BOTTOM)]


def read_capture_from_raw(path, start):
    """The capture's bytes from byte `start` on."""
    with open(path, "rb") as f:
        f.seek(start)
        return f.read()


def read_capture_from(path, start):
    """What the capture holds from byte `start` on, but for silence at either end."""
    return read_capture_from_raw(path, start).strip(b"\0")


def wait_frames(program, what):
    """Waits for the program to put two new frames on the screen: it has taken everything sent
    before."""
    wait_new_frames(what, lambda: program.frame().data[
        3 * WINDOW_W * TRACE_TOP:3 * WINDOW_W * TRACE_BOTTOM])


class Capture:
    """What the output plays from now on: the null sink's monitor with PulseAudio, the growing
    file with SDL's disk driver. Positions are in frames from the capture's start."""

    def __init__(self, desktop):
        self.desktop = desktop
        if desktop.audio == "pulse":
            # Counts as started once the monitor's data comes (start_recording waits for it).
            self.recorder = desktop.start_recording()
            self.start = 0
        else:
            self.start = os.path.getsize(desktop.capture_file) // 4 * 4

    def _blob(self):
        return read_capture_from_raw(self.desktop.capture_file, self.start)

    def frames(self):
        return len(self._blob()) // 4

    def first_loud(self):
        """The first frame that is not silence, or None."""
        blob = self._blob()
        rest = blob.lstrip(b"\0")
        return (len(blob) - len(rest)) // 4 if rest else None

    def wait_heard(self, after=0):
        """Waits until the output has played `after` frames past its first loud one; returns
        where that one is."""
        return wait_for("the sound in the output", lambda: (
            lambda loud: loud is not None and self.frames() >= loud + after and (loud,))(
                self.first_loud()))[0]

    def wait_sound(self, sound, what):
        """Waits until the output holds `sound` whole, then SILENCE_AFTER frames more; returns
        where it starts. Something else heard first, such as an old sound's block, keeps it
        from being found: the wait then fails."""
        def found():
            recording = read_capture_raw(self._blob())
            at = find_sound(recording, sound)
            return at is not None and len(recording) >= at + SAMPLES + SILENCE_AFTER and (at,)
        return wait_for(what, found, interval=0.5)[0]

    def wait_frames(self, count):
        wait_for("%d frames of the output" % count, lambda: self.frames() >= count)

    def finish(self):
        if self.desktop.audio == "pulse":
            self.desktop.stop_recording(self.recorder)
            recording = read_capture(self.desktop.capture_file)
            os.remove(self.desktop.capture_file)
            return recording
        path = self.desktop.capture_file + ".part"
        with open(path, "wb") as f:
            f.write(self._blob())
        return read_capture(path)


def read_capture_raw(blob):
    """A growing recording's whole frames as one list of values (the left channel)."""
    frames = len(blob) // 4
    return list(struct.unpack("<%dh" % (2 * frames), blob[:4 * frames])[0::2])


def matching_length(recording, offset, sound):
    n = 0
    while n < len(sound) and offset + n < len(recording) and heard_as(recording[offset + n], sound[n]):
        n += 1
    return n


class LateClick(TestFailure):
    """The second click took effect only after the whole sound had played: a stall of the
    machine of a second, not a fault of the program, which is tried again. A program that
    ignores the second click is late every time and still fails."""


def unless_late(body, tries=3):
    for attempt in range(1, tries + 1):
        try:
            return body()
        except LateClick as late:
            if attempt == tries:
                raise
            print("try %d: %s; trying again" % (attempt, late), flush=True)


# After a sound, a recording goes on this long to show the silence that follows.
SILENCE_AFTER = 2 * BLOCK_COUNT * BLOCK_FRAMES


def scenario_audio(desktop, binary):
    """What is heard is the saved sound, sample for sample: once per Play, from the start again
    on a second Play, and cut short by Next!."""
    skin = load_skin()
    program = Program(desktop, binary)
    program.click(*NEXT)
    wait_new_trace(program, skin, set())
    wav = os.path.join(desktop.home, "heard.wav")
    save_as(desktop, program, wav)
    sound = read_wav(wav)
    check(any(sound), "the saved sound is silence")

    # One Play: the whole sound once, silence before and after.
    capture = Capture(desktop)
    program.click(*PLAY)
    capture.wait_heard(after=SAMPLES + SILENCE_AFTER)
    recording = capture.finish()
    at = find_sound(recording, sound)
    check(at is not None, "the recording does not hold the saved sound")
    check(silent(recording, 0, at), "something was heard before the sound")
    check(silent(recording, at + SAMPLES, len(recording)), "something was heard after the sound")
    check(len(recording) - at - SAMPLES > 4000, "the recording stopped too soon to see silence")

    # Play again some 300 ms into the sound: the first run is cut at a block's end and a whole
    # one follows.
    def restart():
        capture = Capture(desktop)
        program.click(*PLAY)
        capture.wait_heard(after=SAMPLE_RATE * 3 // 10)
        program.click(*PLAY)
        capture.wait_heard(after=2 * SAMPLES + SILENCE_AFTER)
        recording = capture.finish()
        at = find_sound(recording, sound, length=BLOCK_FRAMES)
        check(at is not None, "the restarted sound was not heard")
        cut = matching_length(recording, at, sound) // BLOCK_FRAMES * BLOCK_FRAMES
        if cut >= SAMPLES:
            raise LateClick("the second Play came after the whole sound")
        check(0 < cut, "the first Play was not cut short (%d samples)" % cut)
        check(silent(recording, 0, at), "something was heard before the first Play")
        again = at + cut
        check(matching_length(recording, again, sound) == SAMPLES,
              "the second Play did not start the sound again at a block's end")
        check(silent(recording, again + SAMPLES, len(recording)), "something was heard afterwards")
    unless_late(restart)

    # Next! during playback: the sound stops after the blocks already queued, then silence.
    # The program has taken the click once the new sound's trace shows: until then the sound
    # may play on, and four blocks after.
    tries = []

    def next_stops():
        if tries:
            # The last try's Next! made a new sound: one step back brings the saved one again.
            made = trace_pixels(program.frame(), skin)
            press_in(program, BACK_KEYS[0])
            wait_new_trace(program, skin, made)
        tries.append(1)
        capture = Capture(desktop)
        shape = trace_pixels(program.frame(), skin)
        played_at = time.monotonic()
        program.click(*PLAY)
        capture.wait_heard(after=SAMPLE_RATE * 4 // 10)
        program.click(*NEXT)
        wait_new_trace(program, skin, shape)
        taken_after = time.monotonic() - played_at
        capture.wait_frames(capture.frames() + SAMPLES // 2)
        recording = capture.finish()
        at = find_sound(recording, sound, length=BLOCK_FRAMES)
        check(at is not None, "the sound was not heard before Next!")
        heard = matching_length(recording, at, sound) // BLOCK_FRAMES * BLOCK_FRAMES
        if heard >= SAMPLES:
            raise LateClick("Next! came after the whole sound")
        check(0 < heard, "nothing of the sound was heard before Next!")
        check(silent(recording, at + heard, len(recording)), "Next! left something playing")
        limit = taken_after * SAMPLE_RATE + BLOCK_COUNT * BLOCK_FRAMES
        check(heard <= limit, "the sound went on %d samples, more than four blocks after Next!"
              % heard)
    unless_late(next_stops)
    close_and_check_exit(program)


# Cases a scenario could not run on this machine, with the reason; see main().
NOT_RUN = []
# Set by main() when no private mount namespace can be had, to the reason why.
NO_MOUNTS = "PLINKBOX_E2E_NO_MOUNTS"
SKIP_CODE = 77  # CTest's "skipped" (SKIP_RETURN_CODE in CMakeLists.txt)


def mount_tmpfs(folder, options):
    os.makedirs(folder, exist_ok=True)
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return result.returncode == 0


def fill_up(folder):
    """Writes a filler file until the file system has no byte left."""
    descriptor = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        for chunk in (b"\xAA" * 4096, b"\xAA"):
            try:
                while os.write(descriptor, chunk) > 0:
                    pass
            except OSError:
                pass
    finally:
        os.close(descriptor)


def scenario_save(desktop, binary):
    """Saving through the real dialog: extension, last path, the replace question, cancel, and
    the two error boxes, without ever losing a file."""
    saves = os.path.join(desktop.dir, "saves")
    os.makedirs(saves)
    program = Program(desktop, binary)
    program.click(*NEXT)

    # A name typed without an extension gets ".wav".
    save_as(desktop, program, os.path.join(saves, "first"))
    first = os.path.join(saves, "first.wav")
    wait_for("first.wav", lambda: os.path.exists(first))
    read_wav(first)
    check(os.listdir(saves) == ["first.wav"], "unexpected files: %s" % os.listdir(saves))
    old = file_bytes(first)

    # The next dialog offers first.wav: confirming it at once asks to replace it. Cancel goes
    # back to the dialog and leaves the file; Replace then replaces it.
    program.click(*NEXT)
    program.click(*SAVE)
    chooser = wait_dialog(desktop, CHOOSER)
    # The program starts with an empty theme and takes the desktop's after its first frame:
    # the chooser's button row must wear Adwaita's window colour, not stay black. 40 pixels up:
    # under openbox the geometry's top lies a title bar below the window's.
    x, y, width, height = desktop.geometry(chooser)
    wait_for("the chooser in the desktop's theme",
             lambda: desktop.screenshot().pixel(x + 4, y + height - 40) == ADWAITA_WINDOW)
    desktop.keys(chooser, "Return")
    question = wait_dialog(desktop, QUESTION)
    desktop.keys(question, "Escape")
    chooser = wait_dialog(desktop, CHOOSER)
    check(QUESTION not in save_windows(desktop), "the question stayed open")
    check(file_bytes(first) == old, "first.wav changed although the user cancelled")
    desktop.keys(chooser, "Return")
    question = wait_dialog(desktop, QUESTION)
    desktop.keys(question, "alt+r")
    wait_no_dialog(desktop)
    wait_replaced(first, old)
    read_wav(first)
    check(os.listdir(saves) == ["first.wav"], "unexpected files: %s" % os.listdir(saves))

    # Cancel writes nothing.
    program.click(*SAVE)
    chooser = wait_dialog(desktop, CHOOSER)
    desktop.keys(chooser, "ctrl+a")
    desktop.type_text(chooser, os.path.join(saves, "cancelled"))
    cancel_chooser(desktop, chooser)
    wait_frames(program, "the program back in its loop after the cancel")
    check(os.listdir(saves) == ["first.wav"], "cancel wrote %s" % os.listdir(saves))

    # Root writes anywhere, so the two failures need file systems that refuse.
    read_only, full = os.path.join(desktop.dir, "read-only"), os.path.join(desktop.dir, "full")
    refused = os.environ.get(NO_MOUNTS)
    if not refused and not mount_tmpfs(read_only, "ro,size=1m"):
        refused = "mount -t tmpfs failed"
    if refused:
        NOT_RUN.append("the saves to a read-only and to a full file system, which need tmpfs "
                       "mounts: " + refused)
        close_and_check_exit(program)
        return
    save_as(desktop, program, os.path.join(read_only, "x"))
    answer_error_box(desktop, OPEN_ERROR_CAPTION)
    check(os.listdir(read_only) == [], "a file appeared on the read-only file system")

    check(mount_tmpfs(full, "size=256k"), "cannot mount the full file system")
    older = os.path.join(full, "x.wav")
    with open(older, "wb") as f:
        f.write(old)
    fill_up(full)
    program.click(*SAVE)
    choose_path(desktop, os.path.join(full, "x"))
    desktop.keys(wait_dialog(desktop, QUESTION), "alt+r")
    answer_error_box(desktop, WRITE_ERROR_CAPTION)
    check(file_bytes(older) == old, "the older x.wav was damaged by the failed save")
    check(sorted(os.listdir(full)) == ["filler", "x.wav"],
          "the failed save left %s" % sorted(os.listdir(full)))
    close_and_check_exit(program)


def replace_as(desktop, program, path):
    """Saves over the existing file at `path`, agreeing to replace it."""
    program.click(*SAVE)
    choose_path(desktop, path)
    desktop.keys(wait_dialog(desktop, QUESTION), "alt+r")
    wait_no_dialog(desktop)


def start_traced(desktop, binary, log):
    """The program under strace, logging its opens with the folder each is relative to."""
    probe = subprocess.run(["strace", "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    check(probe.returncode == 0, "strace cannot trace here (is ptrace permitted? kernel."
          "yama.ptrace_scope, a container's seccomp profile): " + probe.stderr.decode().strip())
    return Program(desktop, binary, prefix=["strace", "-f", "--seccomp-bpf", "-y", "-qq",
                                            "-e", "trace=open,openat,creat", "-o", log])


def scenario_save_safety(desktop, binary):
    """The partial file can be neither guessed nor redirected, and a replaced file stays what it
    was: its mode, its links, its name however long."""
    saves = os.path.join(desktop.dir, "saves")
    os.makedirs(saves)
    log = os.path.join(desktop.dir, "opens.log")
    program = start_traced(desktop, binary, log)
    program.click(*NEXT)

    # Links planted where the partial file used to go, for the name as typed and as saved.
    for planted, victim in ((".sy.wav.plinkbox-partial", "victim.txt"),
                            (".sy.plinkbox-partial", "victim2.txt")):
        with open(os.path.join(saves, victim), "w") as f:
            f.write("not yours")
        os.symlink(victim, os.path.join(saves, planted))
    save_as(desktop, program, os.path.join(saves, "sy"))
    target = os.path.join(saves, "sy.wav")
    wait_for("sy.wav", lambda: os.path.exists(target))
    check(not os.path.islink(target), "sy.wav was made a link")
    read_wav(target)
    for planted, victim in ((".sy.wav.plinkbox-partial", "victim.txt"),
                            (".sy.plinkbox-partial", "victim2.txt")):
        check(file_bytes(os.path.join(saves, victim)) == b"not yours", victim + " was written")
        check(os.readlink(os.path.join(saves, planted)) == victim, planted + " was changed")
    check(sorted(os.listdir(saves)) == sorted([".sy.wav.plinkbox-partial", ".sy.plinkbox-partial",
                                               "victim.txt", "victim2.txt", "sy.wav"]),
          "unexpected files: %s" % sorted(os.listdir(saves)))

    # Replaced files keep their modes.
    for mode in (0o600, 0o755):
        path = os.path.join(saves, "mode-%o.wav" % mode)
        with open(path, "wb") as f:
            f.write(b"old")
        os.chmod(path, mode)
        replace_as(desktop, program, path)
        wait_replaced(path, b"old")
        read_wav(path)
        kept = os.stat(path).st_mode & 0o7777
        check(kept == mode, "a %o file became %o" % (mode, kept))

    # A symlinked target: the link stays, the file it leads to has the new sound.
    os.makedirs(os.path.join(saves, "real"))
    real, link = os.path.join(saves, "real", "sound.wav"), os.path.join(saves, "link.wav")
    with open(real, "wb") as f:
        f.write(b"old")
    os.symlink("real/sound.wav", link)
    replace_as(desktop, program, link)
    wait_replaced(real, b"old")
    check(os.readlink(link) == "real/sound.wav", "link.wav is no longer the link")
    read_wav(real)
    check(os.listdir(os.path.join(saves, "real")) == ["sound.wav"], "the partial file was left")

    # A hard-linked target: both names keep one file, with the new sound.
    first, second = os.path.join(saves, "a.wav"), os.path.join(saves, "b.wav")
    with open(first, "wb") as f:
        f.write(b"old")
    os.link(first, second)
    replace_as(desktop, program, first)
    wait_replaced(first, b"old")
    read_wav(second)
    check(os.stat(first).st_ino == os.stat(second).st_ino and os.stat(first).st_nlink == 2,
          "a.wav and b.wav were split")

    # A name near the file system's limit of 255 bytes.
    long_name = os.path.join(saves, "n" * 246 + ".wav")
    save_as(desktop, program, long_name)
    wait_for("the 250-byte name", lambda: os.path.exists(long_name))
    read_wav(long_name)
    # Every file the program created in the folders was created exclusively, not through a
    # link and private until finished.
    with open(log) as f:
        creates = [line.strip() for line in f if "O_CREAT" in line and saves in line]
    # One partial file per save, but none for the hard-linked file, which is written in place.
    check(len(creates) == 5, "%d files created by the six saves (one per save, none for the hard link):\n%s" %
          (len(creates), "\n".join(creates)))
    print("the partial file's open, as strace saw it: " + creates[0].split(" ", 1)[1].strip())
    for line in creates:
        check(all(flag in line for flag in ("O_EXCL", "O_NOFOLLOW", ", 0600)")),
              "a file was created without O_EXCL, O_NOFOLLOW and mode 0600:\n" + line)
    close_and_check_exit(program)


def scenario_signals(desktop, binary):
    """A logout's SIGTERM, Ctrl+C's SIGINT and a closed terminal's SIGHUP close the program as
    its close box does: exit code 0, at once, not a word printed; an open dialog is cancelled."""
    saves = os.path.join(desktop.dir, "saves")
    os.makedirs(os.path.join(saves, "folder.wav"))
    kept = os.path.join(saves, "kept.wav")
    with open(kept, "wb") as f:
        f.write(b"old")

    def open_chooser(program):
        program.click(*SAVE)
        wait_dialog(desktop, CHOOSER)

    def open_question(program):
        program.click(*SAVE)
        choose_path(desktop, kept)
        wait_dialog(desktop, QUESTION)

    def open_error_box(program):
        program.click(*SAVE)
        choose_path(desktop, os.path.join(saves, "folder"))
        desktop.keys(wait_dialog(desktop, QUESTION), "alt+r")
        desktop.wait_window(name="^Can't open file$")

    cases = [("SIGTERM", None), ("SIGINT", None), ("SIGHUP", None),
             ("SIGTERM", open_chooser), ("SIGINT", open_question), ("SIGHUP", open_error_box)]
    for name, open_dialog in cases:
        what = name + (" with " + open_dialog.__name__[5:].replace("_", " ") + " open"
                       if open_dialog else "")
        program = Program(desktop, binary)
        program.click(*NEXT)
        program.click(*PLAY)
        wait_frames(program, "the program to take the clicks")
        if open_dialog:
            open_dialog(program)
        sent = time.monotonic()
        program.process.send_signal(getattr(signal, name))
        try:
            code = program.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            raise TestFailure("the program was still running %d s after %s" % (PATIENCE, what))
        print("%s: exit %d after %.0f ms" % (what, code, 1000 * (time.monotonic() - sent)))
        check(code == 0, "%s: exit code %d, not 0" % (what, code))
        check(printed(program) == b"",
              what + ": the program printed:\n" + printed(program).decode(errors="replace"))
        check(file_bytes(kept) == b"old", what + ": kept.wav was written")
        wait_for("the dialogs to go", lambda: not save_windows(desktop) and
                 not desktop.find_windows(name="^Can't open file$"))


def refusing_display(desktop):
    """An X server that refuses every client without its cookie: (process, display)."""
    cookie = os.path.join(desktop.dir, "cookie")
    subprocess.run(["xauth", "-f", cookie, "add", ":0", ".", os.urandom(16).hex()], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-auth", cookie, "-nolisten",
                             "tcp", "-noreset"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise TestFailure("the refusing Xvfb did not start")
    return xvfb, ":" + number.decode()


def scenario_no_display(desktop, binary):
    """Without a display, or with one that cannot be reached or refuses the connection, the
    program ends at once with code 1 and one line on standard error naming the display."""
    xvfb, refusing = refusing_display(desktop)
    cases = [("no display at all", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"),
             ("a display nobody serves", {"DISPLAY": ":4747"}, '":4747"'),
             ("a display that refuses the connection",
              {"DISPLAY": refusing, "XAUTHORITY": os.devnull}, '"%s"' % refusing),
             ("a Wayland display nobody serves", {"WAYLAND_DISPLAY": "plinkbox-none"},
              '"plinkbox-none"')]
    try:
        for name, extra, named in cases:
            env = desktop.base_env()
            env.pop("DISPLAY", None)
            env.update(extra)
            result = subprocess.run([binary], env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
            check(result.returncode == 1, "%s: exit code %d" % (name, result.returncode))
            check(result.stdout == b"", "%s: printed on standard output %r" % (name, result.stdout))
            lines = result.stderr.decode(errors="replace").splitlines()
            check(len(lines) == 1 and "cannot open" in lines[0] and named in lines[0],
                  "%s: standard error held %r, not one line naming %s" % (name, lines, named))
            print("%s: %s" % (name, lines[0]))
    finally:
        xvfb.kill()
        xvfb.wait()


def scenario_no_audio(desktop, binary):
    """With no usable audio output the program runs silent and otherwise as usual."""
    cases = [("an SDL driver that does not exist", {"SDL_AUDIODRIVER": "none-such"}),
             ("no sound server and no sound card", {"PULSE_SERVER": "unix:/nonexistent"})]
    skin = load_skin()
    for name, extra in cases:
        program = Program(desktop, binary, extra_env=extra)
        program.click(*NEXT)
        wait_for(name + ": a new trace",
                 lambda: sum(y != ZERO_Y for _, y in trace_pixels(program.frame(), skin)) > 200)
        program.click(*PLAY)
        path = os.path.join(desktop.home, "silent-%d.wav" % len(os.listdir(desktop.home)))
        save_as(desktop, program, path)
        wait_for(name + ": the saved file", lambda: os.path.exists(path))
        check(any(read_wav(path)), name + ": the saved sound is silence")
        close_and_check_exit(program)


def scenario_rapid_clicks(desktop, binary):
    """Play and Next! in quick succession during playback, for the sanitizers to watch: any
    report makes the program print or exit non-zero."""
    program = Program(desktop, binary)
    for i in range(12):
        program.click(*PLAY)
        time.sleep(0.05 + 0.02 * (i % 4))
        program.click(*PLAY)
        time.sleep(0.1)
        program.click(*NEXT)
    mark = capture_frames(desktop)
    program.click(*PLAY)
    wait_output_over(desktop, mark)
    close_and_check_exit(program)



# ---- the keyboard ------------------------------------------------------------------------

def press_in(program, *names):
    """Keys as a user gives them: the pointer rests on the set (on the screen, no control), and
    the keys go wherever the keyboard's focus is. Without a window manager the focus follows the
    pointer; openbox gives it to the new window, and back to it when a dialog closes."""
    ox, oy = program.origin()
    program.desktop.xdotool("mousemove", ox + 150, oy + 135)
    program.desktop.xdotool("key", "--clearmodifiers", "--delay", 60, *names)


def wait_new_trace(program, skin, old):
    """A made sound's trace, other than `old`, once two looks in a row agree."""
    def settled():
        first = trace_pixels(program.frame(), skin)
        if first == old or sum(y != ZERO_Y for _, y in first) <= 200:
            return None
        return first if trace_pixels(program.frame(), skin) == first else None
    return wait_for("a new trace", settled)


def save_by_key(desktop, program, path):
    press_in(program, SAVE_KEYS[0])
    choose_path(desktop, path)
    wait_no_dialog(desktop)
    return wait_whole_file(path)


def capture_frames(desktop):
    return os.path.getsize(desktop.capture_file) // 4 if os.path.exists(desktop.capture_file) else 0


def wait_for_output(desktop, start, what):
    wait_for(what, lambda: any(read_capture_from(desktop.capture_file, 4 * start)))


def wait_output_over(desktop, start):
    """Waits until the sound heard after frame `start` has ended: the output has gone on a
    second past its first sound, and its last block is silence."""
    def over():
        blob = read_capture_from_raw(desktop.capture_file, 4 * start)
        loud = next((i for i in range(0, len(blob), 4) if blob[i:i + 4] != b"\0\0\0\0"), None)
        return (loud is not None and len(blob) >= loud + 4 * (SAMPLES + BLOCK_FRAMES) and
                not blob[-4 * BLOCK_FRAMES:].strip(b"\0"))
    wait_for("the sound to end", over)


class LinuxDriver:
    """The Linux program on a Desktop, driven for the scenarios both systems share
    (scenarios.py)."""

    def __init__(self, desktop, binary):
        self.desktop, self.binary, self.skin = desktop, binary, load_skin()
        self.folder = os.path.join(desktop.dir, "saves")
        os.makedirs(self.folder, exist_ok=True)

    def start(self):
        return Program(self.desktop, self.binary)

    def stop(self, program):
        stop_process(program.process)

    def press(self, program, *keys):
        press_in(program, *keys)

    def hold(self, program, key, seconds):
        ox, oy = program.origin()
        self.desktop.xdotool("mousemove", ox + 150, oy + 135)
        self.desktop.xdotool("keydown", key)
        time.sleep(seconds)  # the hold itself, as long as a person's
        self.desktop.xdotool("keyup", key)

    def trace(self, program):
        return trace_pixels(program.frame(), self.skin)

    def check_frame(self, program):
        wrong = []

        def whole():
            wrong[:] = skin_mismatches(program.frame(), self.skin)
            return not wrong
        try:
            wait_for("the skin around the trace", whole)
        except TestFailure:
            raise TestFailure("%d pixels off the trace are not the skin's, first %s"
                              % (len(wrong), wrong[:5]))

    def open_save_by_key(self, program):
        press_in(program, SAVE_KEYS[0])
        self.chooser = wait_dialog(self.desktop, CHOOSER)

    def cancel_save(self):
        cancel_chooser(self.desktop, self.chooser)

    def save_by_key(self, program, path):
        return save_by_key(self.desktop, program, path)

    def listen(self):
        return capture_frames(self.desktop)

    def wait_heard(self, mark):
        wait_for_output(self.desktop, mark, "the sound")

    def wait_over(self, mark):
        wait_output_over(self.desktop, mark)

    def check_closed(self, program, what):
        check(program.wait_exit() == 0, what + " did not close the program with code 0")
        check(printed(program) == b"",
              "the program printed:\n" + printed(program).decode(errors="replace"))

    def path(self, name):
        return os.path.join(self.folder, name)


class Steps:
    """A scenario's cases for one Linux test: the first failure ends the test."""

    def case(self, group, name, body):
        body()
        print("[ ok ] %s: %s" % (group, name), flush=True)
        return True


def check_tooltips(desktop, program):
    """Each control's tooltip names its key, and keeps away from a control just clicked until
    the pointer leaves it."""
    ox, oy = program.origin()

    # Over Next! the tooltip shows, on a window of the program's own beside the set.
    def tooltips():
        return [w for w in desktop.find_windows(wm_class="plinkboxwc") if w != program.window and
                "TOOLTIP" in desktop.run(["xprop", "-id", str(w), "_NET_WM_WINDOW_TYPE"]).decode()]

    def hover_next():
        desktop.xdotool("mousemove", ox + NEXT[0], oy + NEXT[1])
        desktop.xdotool("mousemove", ox + NEXT[0] + 2, oy + NEXT[1] + 1)

    hover_next()
    tips = wait_for("the tooltip", tooltips)
    x, y, width, height = desktop.geometry(tips[0])
    check(30 < width < 200 and 10 < height < 60, "the tooltip is %d x %d" % (width, height))
    if os.environ.get("PLINKBOX_E2E_SHOTS"):
        desktop.run(["import", "-window", "root", os.path.join(
            os.environ["PLINKBOX_E2E_SHOTS"], "tooltip-%s.png" % desktop.wm)])
    # Once Next! is clicked its tooltip stays away while the pointer, trembling, stays on it,
    # and comes back after the pointer has left.
    desktop.xdotool("click", 1)
    for dx in (1, 3, 0, 2):
        time.sleep(0.4)  # the pointer's trembling, at a person's pace
        desktop.xdotool("mousemove", ox + NEXT[0] + dx, oy + NEXT[1])
    # What must not come can only be waited for: three times GTK's hover delay of half a second.
    # A late tip makes this pass, never fail.
    time.sleep(1.5)
    check(not tooltips(), "the tooltip came back over the control just clicked")
    desktop.xdotool("mousemove", ox + 150, oy + 135)
    wait_frames(program, "the program to take the pointer's leaving")
    hover_next()
    wait_for("the tooltip again after the pointer left", tooltips)
    desktop.xdotool("mousemove", ox + 150, oy + 135)


def scenario_keys(desktop, binary):
    """Each key does what its control does; a held key does it once; each control's tooltip
    names its key, and keeps away from a control just clicked until the pointer leaves it."""
    name = "keys, " + desktop.wm
    scenarios.scenario_keys(LinuxDriver(desktop, binary), Steps(), name,
                            more=lambda program: check_tooltips(desktop, program))


def scenario_history(desktop, binary):
    """Three sounds saved; stepping back and forth brings each back, byte for byte."""
    scenarios.scenario_history(LinuxDriver(desktop, binary), Steps(), "history, " + desktop.wm)


def scenario_audio_comes_back(desktop, binary):
    """The sound server is killed while a sound plays and started again: the next Play is
    heard, whole, and the window answered all along."""
    skin = load_skin()
    program = Program(desktop, binary)
    program.click(*NEXT)
    # The scenario's own pace, not a wait for anything: Play 0.3 s after Next!, the server
    # killed 0.3 s into the sound. (Killed at once, as soon as the stream plays, the next Play
    # after the server came back was heard after some 6000 frames of something else, 3 of 3,
    # and so it was 0.3 s in with a recorder on the sink's monitor: a fault for the
    # reconnection's own tests, not this one's.)
    time.sleep(0.3)
    program.click(*PLAY)
    time.sleep(0.3)
    made = trace_pixels(program.frame(), skin)
    server = next(p for p in desktop.processes if p.args[0] == "pulseaudio" and p.poll() is None)
    server.kill()
    server.wait(10)
    program.click(*NEXT)  # the window goes on without a server
    wait_new_trace(program, skin, made)
    check(program.running(), "the program ended with its sound server")
    desktop._start_pulse()
    wav = os.path.join(desktop.home, "back.wav")
    save_as(desktop, program, wav)  # the sound Next! made
    sound = read_wav(wav)
    capture = Capture(desktop)
    program.click(*PLAY)
    capture.wait_sound(sound, "the sound, whole, after the server came back")
    recording = capture.finish()
    at = find_sound(recording, sound)
    check(at is not None, "the sound was not heard after the server came back")
    close_and_check_exit(program)


def stream_corked(desktop):
    """Whether the sound server has the program's stream corked (True), playing (False), or
    holds none of the program's (None)."""
    listing = desktop.run(["pactl", "list", "sink-inputs"]).decode(errors="replace")
    for entry in listing.split("Sink Input #")[1:]:
        if 'application.name = "Plinkbox"' in entry:
            return re.search(r"^\s*Corked: (yes|no)$", entry, re.M).group(1) == "yes"
    return None


def scenario_audio_sleeps(desktop, binary):
    """While nothing sounds the program's stream is corked, so the sound server is not kept
    busy for it; a Play wakes it for the sound, which is heard whole, and it sleeps again after."""
    program = Program(desktop, binary)
    program.click(*NEXT)
    wait_new_trace(program, load_skin(), set())
    wait_for("the stream to be corked while silent", lambda: stream_corked(desktop) is True)
    wav = os.path.join(desktop.home, "woken.wav")
    save_as(desktop, program, wav)
    sound = read_wav(wav)
    check(stream_corked(desktop) is True, "the stream woke while nothing sounded")
    capture = Capture(desktop)
    program.click(*PLAY)
    # A corked stream gives the sink nothing, so the sound heard whole in the monitor is the
    # stream played; looking for it uncorked would be a race with the second the sound lasts.
    capture.wait_heard(after=SAMPLES)
    wait_for("the stream to be corked after the sound", lambda: stream_corked(desktop) is True)
    recording = capture.finish()
    at = find_sound(recording, sound)
    check(at is not None, "the sound that woke the stream was not heard whole")
    check(silent(recording, 0, at), "something was heard before the sound")
    close_and_check_exit(program)


SCENARIOS = {
    "window": (scenario_window, None),
    "clicks": (scenario_clicks, "disk"),
    "audio-pulse": (scenario_audio, "pulse"),
    "audio-disk": (scenario_audio, "disk"),
    "audio-comes-back": (scenario_audio_comes_back, "pulse"),
    "audio-sleeps": (scenario_audio_sleeps, "pulse"),
    "save": (scenario_save, "none-such"),
    "no-display": (scenario_no_display, "none-such"),
    "no-audio": (scenario_no_audio, None),
    "rapid-clicks": (scenario_rapid_clicks, "disk"),
    "save-safety": (scenario_save_safety, "none-such"),
    "signals": (scenario_signals, "disk"),
    "keys": (scenario_keys, "disk"),
    "history": (scenario_history, "none-such"),
}


def run_on_desktop(scenario, wm, function, audio, program, screen=None):
    """Runs one scenario on a Desktop of its own (an X screen of `screen` pixels, if given). On
    a failure, says why, keeps a screenshot in the current folder and prints what the programs
    printed; returns 1 then, and 0 otherwise."""
    with Desktop(wm=wm, audio=audio, screen=screen) as desktop:
        try:
            function(desktop, os.path.abspath(program))
        except TestFailure as failure:
            print("FAILED (%s, %s): %s" % (scenario, wm, failure))
            # What the screen showed, beside the test's other output in the current folder.
            shot = "e2e-failed-%s-%s.png" % (scenario, wm)
            desktop.run(["import", "-window", "root", shot], check_rc=False)
            print("the screen at the failure: " + os.path.abspath(shot))
            for run in desktop.programs:
                out, err = run.output()
                if out or err:
                    tail = (out + err).decode(errors="replace").splitlines()[-150:]
                    print("the program printed (exit %s):\n" % run.process.poll() + "\n".join(tail))
            if desktop.audio == "pulse":
                print(desktop.sound_report())
            return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    function, audio = SCENARIOS[args.scenario]
    # Mounts made by a test vanish with it in a mount namespace of its own.
    if args.scenario == "save" and "PLINKBOX_E2E_UNSHARED" not in os.environ:
        refused = private_mounts_refused()
        if refused:
            os.environ[NO_MOUNTS] = refused
        else:
            os.environ["PLINKBOX_E2E_UNSHARED"] = "1"
            os.execvp("unshare", ["unshare", "--mount", "--propagation", "private",
                                  sys.executable] + sys.argv)
    failed = run_on_desktop(args.scenario, args.wm, function, audio, args.program)
    if failed:
        return failed
    if NOT_RUN:
        for case in NOT_RUN:
            print("NOT RUN (%s, %s): %s" % (args.scenario, args.wm, case))
        if under_ci():
            print("FAILED (%s, %s): under CI every case must run" % (args.scenario, args.wm))
            return 1
        print("every other check passed (%s, %s)" % (args.scenario, args.wm))
        return SKIP_CODE
    print("passed (%s, %s)" % (args.scenario, args.wm))
    return 0


def private_mounts_refused():
    """Why this process cannot have a mount namespace of its own to mount tmpfs in, or None.
    Containers without CAP_SYS_ADMIN and chroots whose root is not a mount point refuse it."""
    if os.geteuid() != 0:
        return "mounting needs root"
    if shutil.which("unshare") is None:
        return "unshare is missing (Debian: util-linux)"
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    if probe.returncode != 0:
        return probe.stderr.decode(errors="replace").strip() or "unshare failed"
    return None


def under_ci():
    """CI machines must run every case: there a case that cannot run is a broken machine."""
    return os.environ.get("CI", "") not in ("", "0", "false")


if __name__ == "__main__":
    sys.exit(main())

"""What the Linux and the Windows end-to-end tests do alike: check their tools, start a private X
server, stop processes, poll, read the skin, screenshots and WAV files, drive the program's
window with xdotool, and report cases as passed or failed. Standard library only."""

import os
import shutil
import signal
import struct
import subprocess
import time

from facts import (FILE_SCALE, PLAY_SCALE, ROOT_COLOUR, SAMPLE_RATE, SAMPLES, SCREEN_H,
                   SCREEN_W, SKIN_BMP, WAV_BYTES, WAV_HEADER)


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


# How long a wait may last before it counts as a failure. Never a measure of speed: a loaded
# machine (two cores, a parallel test run, a sanitizer build) may take many times the usual
# moment, and a wait ends as soon as its effect is seen.
PATIENCE = 30.0


def wait_for(what, probe, timeout=PATIENCE, interval=0.05):
    """Polls `probe` until it returns something true and returns that; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TestFailure("timed out waiting for " + what)
        time.sleep(interval)


def wait_new_frames(what, look, count=2):
    """Waits until `look()` has changed `count` times. The trace is drawn in new colours in
    every frame, so a look at it that changes twice shows the program has gone round its loop,
    and so taken every input sent before the first look."""
    state = {"last": look(), "seen": 0}

    def changed():
        now = look()
        if now != state["last"]:
            state["seen"] += 1
            state["last"] = now
        return state["seen"] >= count
    wait_for(what, changed)


def missing_tools(tools):
    """The programs of `tools` not found on PATH."""
    return [tool for tool in tools if shutil.which(tool) is None]


def require_tools(who, tools):
    """Ends the run with one line naming every missing tool, rather than failing half-way with a
    bare FileNotFoundError from the first one used."""
    missing = missing_tools(tools)
    if missing:
        raise SystemExit("%s: missing %s (tools/install-deps.sh test installs them)" %
                         (who, ", ".join(missing)))


# ---- processes and the X server ----------------------------------------------------------

def stop_process(process, sig=signal.SIGTERM, grace=3.0, group=False):
    """Stops `process` (its whole process group with `group`), killing it after `grace`."""
    if process is None or process.poll() is not None:
        return
    try:
        if group:
            os.killpg(process.pid, sig)
        else:
            process.send_signal(sig)
    except ProcessLookupError:
        return
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        if group:
            os.killpg(process.pid, signal.SIGKILL)
        else:
            process.kill()
        process.wait()


def start_xvfb(env=None, screen=(SCREEN_W, SCREEN_H), **popen_args):
    """Starts Xvfb on a display it picks itself (so parallel runs never collide) with the root
    in ROOT_COLOUR and a screen of `screen` pixels; returns (process, display)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % screen,
         "-noreset", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, env=env, **popen_args)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                stop_process(xvfb)
                raise TestFailure("Xvfb did not start")
            number += chunk
    display = ":" + number.decode().strip()
    root_env = dict(env if env is not None else os.environ, DISPLAY=display)
    result = subprocess.run(["xsetroot", "-solid", "#%02x%02x%02x" % ROOT_COLOUR], env=root_env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        stop_process(xvfb)
        raise TestFailure("xsetroot failed on " + display)
    return xvfb, display


class ProgramWindow:
    """What both backends' programs share once their window is up: `self.process`, and an
    `origin()` and an `xdotool(*args)` given by each harness."""

    def click(self, x, y):
        """A click at window pixel (x, y)."""
        ox, oy = self.origin()
        self.xdotool("mousemove", ox + x, oy + y, "click", 1)

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=PATIENCE):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("the program did not exit")


class Report:
    """Cases run one by one, each printed as "[ ok ] WHO: NAME" or "[FAIL] WHO: NAME: WHY", and
    figures as "[info] ..."; a failed case does not stop the ones after it."""

    def __init__(self, who=None):
        self.who = who  # printed before each case's name, when the cases do not name their group
        self.passed, self.failed, self.figures = 0, 0, []

    def case(self, group, name=None, body=None):
        """Runs `body`; True when it passed. Called as case(group, name, body), or as
        case(name, body) by a report that has its `who`."""
        if body is None:
            group, name, body = self.who, group, name
        try:
            body()
        except TestFailure as failure:
            self.failed += 1
            print("[FAIL] %s: %s: %s" % (group, name, failure), flush=True)
            return False
        self.passed += 1
        print("[ ok ] %s: %s" % (group, name), flush=True)
        return True

    def fail(self, what, failure):
        """A failure outside any case, such as the set-up's."""
        self.failed += 1
        print("[FAIL] %s: %s" % (what, failure), flush=True)

    def figure(self, text):
        self.figures.append(text)
        print("[info] " + text, flush=True)

    def exit_code(self):
        return 1 if self.failed else 0


# ---- pictures ----------------------------------------------------------------------------

class Image:
    """RGB pixels, rows from the top; pixel(x, y) gives (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])


def load_skin(path=SKIN_BMP):
    """skin.bmp, or the skin rendered at another size into `path`, read by hand (24-bit,
    uncompressed, bottom-up rows padded to 4 bytes), as the screen shows it."""
    with open(path, "rb") as f:
        blob = f.read()
    offset, = struct.unpack_from("<I", blob, 10)
    width, height = struct.unpack_from("<ii", blob, 18)
    bits, = struct.unpack_from("<H", blob, 28)
    check(bits == 24 and height > 0, "skin.bmp is not a bottom-up 24-bit BMP")
    stride = (width * 3 + 3) // 4 * 4
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = offset + (height - 1 - y) * stride
        for x in range(width):
            b, g, r = blob[row + 3 * x:row + 3 * x + 3]
            rgb[3 * (y * width + x):3 * (y * width + x) + 3] = bytes((r, g, b))
    return Image(width, height, bytes(rgb))


# ---- sound and files ---------------------------------------------------------------------

def heard_as(recorded, saved):
    """Whether a played value and a saved value come from one sample x: playback and the file
    truncate x at slightly different scales, so they differ by at most one step and never in
    sign."""
    return abs(recorded * FILE_SCALE / PLAY_SCALE - saved) <= 1 and recorded * saved >= 0


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def wait_whole_file(path, size=WAV_BYTES):
    """The file's bytes once it is there at its full size."""
    wait_for(os.path.basename(path) + " at %d bytes" % size,
             lambda: os.path.exists(path) and os.path.getsize(path) == size)
    return file_bytes(path)


def wait_replaced(path, old, size=WAV_BYTES):
    """The file's bytes once it is whole at its full size and no longer `old`."""
    def replaced():
        try:
            blob = file_bytes(path)
        except FileNotFoundError:
            return None
        return blob if len(blob) == size and blob != old else None
    return wait_for(os.path.basename(path) + " to be replaced", replaced)


def read_wav(path):
    """The file's samples, after checking its bytes and an independent reader's view of it."""
    with open(path, "rb") as f:
        blob = f.read()
    check(len(blob) == WAV_BYTES, "%s is %d bytes, not %d" % (path, len(blob), WAV_BYTES))
    check(blob[:len(WAV_HEADER)] == WAV_HEADER, "%s has an unexpected header" % path)
    info = subprocess.run(["soxi", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = info.stdout.decode()
    check(info.returncode == 0, "soxi cannot read %s" % path)
    for expected in ("Channels       : 1", "Sample Rate    : %d" % SAMPLE_RATE,
                     "Precision      : 16-bit", "= %d samples" % SAMPLES,
                     "16-bit Signed Integer PCM"):
        check(expected in text, "soxi does not see %r in %s:\n%s" % (expected, path, text))
    return list(struct.unpack("<%dh" % SAMPLES, blob[len(WAV_HEADER):]))

"""What the end-to-end tests drive the real program with: a private X server (with or without a
window manager), an optional PulseAudio server with a null sink, the program itself, xdotool,
screenshots read pixel by pixel, the skin picture and the WAV file format.

Standard library only. Every process started here is stopped when its `with` block ends.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
# Scenarios take the shared helpers and the facts from here as well.
from desktop import (PATIENCE, Image, ProgramWindow, TestFailure, check,  # noqa: E402,F401
                     file_bytes, heard_as, load_skin, read_wav, require_tools, start_xvfb,
                     stop_process, wait_for, wait_new_frames, wait_whole_file)
from facts import (BLOCK_FRAMES, PROBE, REPO, ROOT_COLOUR, SAMPLES, SCREEN_H,  # noqa: E402,F401
                   SCREEN_W, SKIN_BMP, TRACE_BOTTOM, TRACE_LEFT, TRACE_RIGHT, TRACE_TOP,
                   WAV_HEADER, WINDOW_CLASS, WINDOW_H, WINDOW_W, WINDOW_X, WINDOW_Y)


def parse_ppm(blob):
    # P6 <width> <height> <maxval> then one whitespace byte and the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while blob[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not blob[pos:pos + 1].isspace():
            pos += 1
        fields.append(blob[start:pos])
    check(fields[0] == b"P6" and fields[3] == b"255", "unexpected screenshot format")
    width, height = int(fields[1]), int(fields[2])
    return Image(width, height, blob[pos + 1:pos + 1 + 3 * width * height])


def desktops_folder():
    """Where the desktops' folders go. The scenarios type paths in them into the file chooser,
    which reads every folder on the way to complete its names, and under AddressSanitizer (with
    the full unwinding its leak suppressions need) each of the thousands of allocations that
    takes unwinds the stack: with /tmp holding a thousand entries on a shared machine, the
    chooser's thread spent more than the test's 40 s patience listing it, taking no key. So the
    folders go in one of their own under /var/tmp, which a system keeps nearly empty."""
    parent = os.path.join("/var/tmp", "plinkbox-e2e-%d" % os.getuid())
    try:
        os.makedirs(parent, exist_ok=True)
        os.chmod(parent, 0o755)  # the scenarios run as nobody reach their folders through it
    except OSError:
        return None  # the system's temporary folder, then
    return parent


def unmount_under(folder):
    """Takes down the file systems a scenario mounted in `folder`. Its mount namespace would
    drop them when it ends, but the folder is removed before that, and a mount point in it kept
    the whole folder on the disk."""
    try:
        with open("/proc/self/mountinfo") as f:
            points = [line.split()[4] for line in f]
    except OSError:
        return
    inside = folder.rstrip("/") + "/"
    for point in sorted((p for p in points if p.startswith(inside)), reverse=True):
        subprocess.run(["umount", "--lazy", point], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


class Desktop:
    """A private X server, optionally with openbox, and an environment for programs on it."""

    def __init__(self, wm="none", audio=None, pulse_modules=(), screen=None):
        self.wm = wm
        self.screen = screen  # the X screen's (width, height), if not the usual size
        self.audio = audio  # None, "pulse", "disk" or an SDL driver name for "no device"
        self.pulse_modules = list(pulse_modules)  # more for the server to load, as "name args"
        self.dir = tempfile.mkdtemp(prefix="", suffix="-plinkbox-e2e", dir=desktops_folder())
        self.home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        self.processes = []
        self.programs = []  # every Program started here, for the report of a failure
        self.display = None
        self.capture_file = os.path.join(self.dir, "capture.raw")
        # What the sound server and the recorder print, for the report of a failure.
        self.sound_logs = {"the sound server": os.path.join(self.dir, "sound-server.log"),
                           "the recorder": os.path.join(self.dir, "recorder.log")}

    # ---- set-up and tear-down ----------------------------------------------------------

    def tools(self):
        """The programs this desktop runs, scenarios and recordings included."""
        tools = ["Xvfb", "xsetroot", "xdotool", "xprop", "import", "soxi"]
        if self.wm == "openbox":
            tools.append("openbox")
        if self.audio == "pulse":
            tools += ["pulseaudio", "pactl", "parecord"]
        return tools

    def __enter__(self):
        require_tools("the end-to-end harness", self.tools())
        try:
            self._start_x()
            if self.wm == "openbox":
                self._start_openbox()
            if self.audio == "pulse":
                self._start_pulse()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop_process(process, group=True)
        unmount_under(self.dir)
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def base_env(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("WAYLAND_", "XDG_", "DBUS_", "PULSE_", "SDL_", "GTK_"))}
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
            "GIO_USE_VFS": "local",
            "GTK_USE_PORTAL": "0",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime, "no-bus"),
        })
        if self.display is not None:
            env["DISPLAY"] = self.display
        return env

    def spawn(self, argv, env=None, **kwargs):
        process = subprocess.Popen(argv, env=env or self.base_env(), start_new_session=True,
                                   stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def _start_x(self):
        size = {"screen": self.screen} if self.screen else {}
        xvfb, self.display = start_xvfb(env=self.base_env(), start_new_session=True, **size)
        self.processes.append(xvfb)

    def _start_openbox(self):
        self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        wait_for("openbox", lambda: b"window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check_rc=False))

    def _start_pulse(self):
        # As root PulseAudio warns but runs, given a private runtime folder and home.
        # Without memfd: PulseAudio 16 hands the recorder of the monitor the playing client's
        # memfd blocks, which the recorder cannot map ("Cannot send block reference with
        # non-registered memfd ID"), and now and then aborts when that client then leaves
        # (an assertion in memblock_replace_import). POSIX shared memory, which every client
        # can map, keeps the blocks shared without that path.
        self.spawn_sound_part("the sound server", [
            "pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
            "--disallow-exit", "-n", "--log-target=stderr", "--log-level=error",
            "--enable-memfd=no",
            "--load=module-null-sink sink_name=cap rate=44100 channels=2 format=s16le",
            "--load=module-native-protocol-unix", "--load=module-always-sink"] +
            ["--load=" + module for module in self.pulse_modules])
        wait_for("the PulseAudio server", lambda: self.run(
            ["pactl", "list", "short", "sinks"], check_rc=False).find(b"cap") >= 0)
        self.run(["pactl", "set-default-sink", "cap"])

    # ---- tools -------------------------------------------------------------------------

    def run(self, argv, check_rc=True, timeout=30):
        result = subprocess.run(argv, env=self.base_env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                timeout=timeout)
        if check_rc:
            check(result.returncode == 0, "%s failed (%d)" % (" ".join(argv), result.returncode))
        return result.stdout

    def xdotool(self, *args, check_rc=True):
        return self.run(["xdotool"] + [str(a) for a in args], check_rc=check_rc).decode()

    def find_windows(self, name=None, wm_class=None):
        args = ["search", "--onlyvisible"]
        args += ["--class", wm_class] if wm_class else ["--name", name]
        return [int(w) for w in self.xdotool(*args, check_rc=False).split()]

    def wait_window(self, name=None, wm_class=None, timeout=10.0):
        found = wait_for("a window " + (name or wm_class),
                         lambda: self.find_windows(name, wm_class), timeout)
        return found[0]

    def geometry(self, window):
        """The window's (x, y, width, height) on the screen."""
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def screenshot(self):
        return parse_ppm(self.run(["import", "-window", "root", "-depth", "8", "ppm:-"]))

    def click(self, x, y):
        self.xdotool("mousemove", x, y, "click", 1)

    def drag(self, x, y, dx, dy):
        self.xdotool("mousemove", x, y, "mousedown", 1)
        steps = 8
        for i in range(1, steps + 1):
            self.xdotool("mousemove", x + dx * i // steps, y + dy * i // steps)
            time.sleep(0.02)
        self.xdotool("mouseup", 1)

    def focus(self, window):
        """Gives `window` the keyboard and waits until it has it: keys sent before go to the
        window that had it. With no window manager the keyboard follows the pointer unless
        focus is set; openbox gives it when asked to activate the window."""
        def focused():
            if self.wm == "none":
                self.xdotool("windowfocus", window, check_rc=False)
            else:
                self.xdotool("windowactivate", window, check_rc=False)
            return self.xdotool("getwindowfocus", check_rc=False).strip() == str(window)
        wait_for("the keyboard's focus on window %s" % window, focused, interval=0.1)

    def keys(self, window, *names):
        self.focus(window)
        self.xdotool("key", "--clearmodifiers", *names, check_rc=False)

    def type_text(self, window, text):
        self.focus(window)
        self.xdotool("type", "--clearmodifiers", "--delay", 15, text, check_rc=False)

    # ---- audio -------------------------------------------------------------------------

    def program_env(self, extra=None):
        env = self.base_env()
        if self.audio == "pulse":
            pass  # no SDL driver named: the program talks to the server itself
        elif self.audio == "disk":
            env["SDL_AUDIODRIVER"] = "disk"
            env["SDL_DISKAUDIOFILE"] = self.capture_file
        elif self.audio is not None:
            env["SDL_AUDIODRIVER"] = self.audio
        env.update(extra or {})
        return env

    def start_recording(self):
        """Records the null sink's monitor into capture_file; returns the recorder."""
        check(self.audio == "pulse", "recording needs the PulseAudio desktop")
        recorder = self.spawn_sound_part("the recorder", [
            "parecord", "--raw", "--device=cap.monitor", "--format=s16le", "--channels=2",
            "--rate=44100", "--latency-msec=20", self.capture_file])
        wait_for("the recorder", lambda: b"parecord" in self.run(
            ["pactl", "list", "short", "source-outputs"], check_rc=False) or
            os.path.exists(self.capture_file))
        # A server just started, whose sink no stream has yet asked for a short latency, held
        # the monitor's data back for more than a second (seen under load): a sound played in
        # that time was never recorded. So the recording counts as started once data comes.
        wait_for("the recording to start", lambda: os.path.exists(self.capture_file) and
                 os.path.getsize(self.capture_file) > 0)
        return recorder

    def stop_recording(self, recorder):
        recorder.send_signal(signal.SIGINT)
        recorder.wait(10)

    def spawn_sound_part(self, part, argv):
        """Starts the sound server or a recorder with what it prints kept for sound_report."""
        with open(self.sound_logs[part], "ab") as log:
            process = self.spawn(argv, stdout=subprocess.DEVNULL, stderr=log)
        process.sound_part = part
        return process

    def sound_report(self):
        """Whether the sound server and the last recorder still run, and the last of what they
        printed: a recording that stopped growing says which of them went."""
        lines = []
        for part, path in self.sound_logs.items():
            runs = [p for p in self.processes if getattr(p, "sound_part", None) == part]
            if runs:
                code = runs[-1].poll()
                lines.append("%s %s" % (part, "runs" if code is None else "ended (%d)" % code))
            if os.path.exists(path):
                with open(path, "rb") as f:
                    said = f.read()[-1500:].decode(errors="replace").strip()
                if said:
                    lines.append("%s printed:\n%s" % (part, said))
        return "\n".join(lines)


class DesktopProgram(ProgramWindow):
    """A run of the real program on a Desktop, its output kept in files of the desktop's."""

    def _start(self, desktop, argv, env, cwd=None):
        self.desktop = desktop
        desktop.programs.append(self)
        run = len(desktop.programs)
        self.out_path = os.path.join(desktop.dir, "program-%d.out" % run)
        self.err_path = os.path.join(desktop.dir, "program-%d.err" % run)
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = desktop.spawn(argv, env=env, stdout=out, stderr=err,
                                         cwd=cwd or desktop.home)

    def xdotool(self, *args):
        return self.desktop.xdotool(*args)

    def output(self):
        with open(self.out_path, "rb") as out, open(self.err_path, "rb") as err:
            return out.read(), err.read()


class Program(DesktopProgram):
    """The real program on a Desktop: its process, its window and what it printed."""

    def __init__(self, desktop, binary, extra_env=None, cwd=None, prefix=()):
        # The pointer of a scenario's last click (on the close box of a program before this
        # one) would rest on the new window where it opens, and bring up that control's tip
        # over the picture and over the next control: it waits in the screen's far corner,
        # that of a larger screen too (the usual one's corner is on save... of a window at
        # three times its size, and under load its tip came up before the picture was judged).
        width, height = desktop.screen or (SCREEN_W, SCREEN_H)
        desktop.xdotool("mousemove", width - 1, height - 1)
        self._start(desktop, list(prefix) + [binary], desktop.program_env(extra_env), cwd)
        # Generous: a loaded machine or a first font cache can hold up the start for seconds.
        self.window = desktop.wait_window(wm_class=WINDOW_CLASS, timeout=30)
        # The window is there; its first frame follows within a few frame periods.
        wait_for("the first frame", lambda: self.on_screen_pixel(*PROBE) != ROOT_COLOUR)

    def origin(self):
        x, y, _, _ = self.desktop.geometry(self.window)
        return x, y

    def click(self, x, y):
        """A click at window pixel (x, y), once the pointer is there and no tooltip of the
        program's lies under it: a tip shown where the pointer rested stays on the screen until
        the program has taken the move away, and a click sent before then lands on the tip, not
        on the control beneath (a person's click comes a moment after the move)."""
        ox, oy = self.origin()
        self.desktop.xdotool("mousemove", ox + x, oy + y)
        wait_for("the pointer clear of the program's tooltips",
                 lambda: not self.tooltip_at(ox + x, oy + y))
        self.desktop.xdotool("click", 1)

    def tooltip_at(self, screen_x, screen_y):
        """Whether a window of the program's other than its main one covers the screen point."""
        for window in self.desktop.find_windows(wm_class=WINDOW_CLASS):
            if window == self.window:
                continue
            try:
                x, y, width, height = self.desktop.geometry(window)
            except TestFailure:  # closed since the search
                continue
            if x <= screen_x < x + width and y <= screen_y < y + height:
                return True
        return False

    def on_screen_pixel(self, x, y):
        ox, oy = self.origin()
        return self.desktop.screenshot().pixel(ox + x, oy + y)

    def frame(self):
        """The window's area of a fresh screenshot."""
        ox, oy = self.origin()
        shot = self.desktop.screenshot()
        rows = [shot.data[3 * ((oy + y) * shot.width + ox):
                          3 * ((oy + y) * shot.width + ox + WINDOW_W)] for y in range(WINDOW_H)]
        return Image(WINDOW_W, WINDOW_H, b"".join(rows))


# ---- the trace on the screen -------------------------------------------------------------

def trace_pixels(frame, skin):
    """Where the frame differs from the skin on the television's screen."""
    return {(x, y) for y in range(TRACE_TOP, TRACE_BOTTOM)
            for x in range(TRACE_LEFT, TRACE_RIGHT + 1) if frame.pixel(x, y) != skin.pixel(x, y)}


# ---- WAV files and recordings ------------------------------------------------------------

def read_capture(path):
    """A raw 16-bit stereo recording as one list of values, after checking L == R throughout."""
    with open(path, "rb") as f:
        blob = f.read()
    frames = len(blob) // 4
    values = struct.unpack("<%dh" % (2 * frames), blob[:4 * frames])
    left, right = values[0::2], values[1::2]
    check(left == right, "the two channels differ")
    return list(left)


def find_sound(recording, sound, start=0, length=SAMPLES):
    """Where the first `length` samples of `sound` are heard in `recording` from `start` on,
    or None. The first audible value anchors the search; the values before it may be 0."""
    first = next((i for i in range(start, len(recording)) if recording[i] != 0), None)
    if first is None:
        return None
    lead = next((i for i, v in enumerate(sound) if abs(v) > 2), 0)
    for offset in range(max(start, first - lead - 2), first + 1):
        if offset + length <= len(recording) and all(
                heard_as(recording[offset + i], sound[i]) for i in range(length)):
            return offset
    return None


def silent(recording, start, end):
    return all(v == 0 for v in recording[start:end])


# ---- a Wayland compositor on the X server ------------------------------------------------

WESTON_BACKGROUND = (0x20, 0x40, 0x60)  # weston's desktop behind the window; not in the skin


class Weston:
    """weston nested in a Desktop's X server as one window at (0, 0), so `import` reads what it
    shows and xdotool's pointer and keys reach its clients. No panel, no animations."""
    animates_map = False

    def __init__(self, desktop, width=1280, height=1024, scale=1, renderer="pixman"):
        """An output of `width` x `height` screen pixels at `scale` screen pixels a point,
        composed by weston's "pixman" (software) or "gl" renderer."""
        self.desktop = desktop
        self.width, self.height, self.scale = width, height, scale
        self.renderer = renderer
        self.socket = "wayland-plinkbox"
        self.config = os.path.join(desktop.dir, "weston.ini")

    def __enter__(self):
        check(shutil.which("weston"), "weston is not installed (tools/install-deps.sh test)")
        with open(self.config, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n"
                    "animation=none\nclose-animation=none\nstartup-animation=none\n"
                    "focus-animation=none\nbackground-color=0xff%02x%02x%02x\n"
                    "[output]\nname=X1\nscale=%d\n" % (WESTON_BACKGROUND + (self.scale,)))
        self.log = os.path.join(self.desktop.dir, "weston.log")
        with open(self.log, "wb") as log:
            self.process = self.desktop.spawn(
                ["weston", "--config=" + self.config, "--backend=x11-backend.so"] +
                (["--use-pixman"] if self.renderer == "pixman" else []) +
                ["--width=%d" % (self.width // self.scale),
                 "--height=%d" % (self.height // self.scale),
                 "--socket=" + self.socket, "--idle-time=0"], stdout=log, stderr=log)
        path = os.path.join(self.desktop.runtime, self.socket)
        try:
            wait_for("weston's socket", lambda: os.path.exists(path) or self.process.poll()
                     is not None)
            check(self.process.poll() is None, "weston did not start:\n" + self._log_tail())
            # weston follows the pointer once it has entered its window: from outside, in.
            self.desktop.xdotool("mousemove", self.desktop_size()[0] - 1, self.desktop_size()[1] - 1)
            self.park_pointer()
            wait_for("weston's desktop", lambda: self.screenshot().pixel(
                self.width // 2, self.height // 2) == WESTON_BACKGROUND)
        except TestFailure as failure:
            raise TestFailure("%s\n%s" % (failure, self._log_tail()))
        return self

    def __exit__(self, *exc):
        stop_process(self.process)
        return False

    def _log_tail(self):
        with open(self.log, "rb") as f:
            return f.read()[-2000:].decode(errors="replace")

    def desktop_size(self):
        shot = self.desktop.screenshot()
        return shot.width, shot.height

    def env(self, keep_x11=False):
        """What a client of this compositor gets: Wayland by request, or as a Wayland session
        has it, with DISPLAY set as well and no backend asked for."""
        extra = {"WAYLAND_DISPLAY": self.socket}
        if not keep_x11:
            extra["GDK_BACKEND"] = "wayland"
        return extra

    def screenshot(self):
        return self.desktop.screenshot()

    def park_pointer(self):
        # weston draws its own pointer into the picture: keep it in the bottom right corner,
        # where it hangs off the output and no window opens. Two moves: weston draws the
        # pointer where the last motion it saw put it, and a move to where the X pointer
        # already is makes none.
        self.desktop.xdotool("mousemove", self.width - 2, self.height - 2)
        self.desktop.xdotool("mousemove", self.width - 1, self.height - 1)

    def painted(self, shot, exclude=()):
        """Where the compositor's output shows something other than its desktop, but for the
        pointer's corner and the rectangles (x, y, width, height) in `exclude`."""
        found = []
        for y in range(self.height):
            row = shot.data[3 * y * shot.width:3 * (y * shot.width + self.width)]
            background = bytes(WESTON_BACKGROUND) * self.width
            if row == background:
                continue
            for x in range(self.width):
                if row[3 * x:3 * x + 3] == background[:3] or (
                        x >= self.width - 40 and y >= self.height - 40):
                    continue
                if any(ex <= x < ex + ew and ey <= y < ey + eh for ex, ey, ew, eh in exclude):
                    continue
                found.append((x, y))
        return found


class WaylandProgram(DesktopProgram):
    """The real program as a client of a Weston. The compositor places its window, so where it
    is comes from the screen: the outline's top left corner, found against `outline`, the set
    of window pixels the program paints (read from its X11 window)."""

    def __init__(self, desktop, weston, binary, outline, keep_x11=False, scale=1, extra_env=None):
        self.weston, self.outline, self.scale = weston, outline, scale
        self.left = min(x for x, _ in outline)
        self.top = min(y for x, y in outline if x == self.left)
        env = desktop.program_env(dict(weston.env(keep_x11), **(extra_env or {})))
        if not keep_x11:
            env.pop("DISPLAY", None)
        self._start(desktop, [binary], env)
        self.first_shot = wait_for("the window on weston", self._shot_with_window, timeout=15)

    def _shot_with_window(self):
        check(self.process.poll() is None, "the program ended at start")
        shot = self.weston.screenshot()
        return shot if self.weston.painted(shot) else None

    def origin(self, shot=None):
        """The window's top left corner on the screen, from `shot` or a fresh screenshot."""
        self.weston.park_pointer()
        painted = self.weston.painted(shot or self.weston.screenshot())
        check(painted, "the window is not on the screen")
        left = min(x for x, _ in painted)
        top = min(y for x, y in painted if x == left)
        return left - self.left, top - self.top

    def frame(self, shot=None):
        if shot is None:
            self.weston.park_pointer()
            shot = self.weston.screenshot()
        ox, oy = self.origin(shot)
        width, height = 400 * self.scale, 300 * self.scale
        rows = [shot.data[3 * ((oy + y) * shot.width + ox):3 * ((oy + y) * shot.width + ox + width)]
                for y in range(height)]
        return Image(width, height, b"".join(rows))


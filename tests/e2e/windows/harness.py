"""What the Windows end-to-end tests drive plinkbox.exe with: a private X server (bare, or with
openbox), a private 32-bit Wine prefix, Wine's ALSA driver writing what the program plays into
a file, xdotool for the mouse and keys, and screenshots read pixel by pixel.

Standard library only. Everything started here is stopped by Session.close().
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from desktop import (PATIENCE, Image, ProgramWindow, TestFailure, check, start_xvfb,  # noqa: E402
                     stop_process, wait_for)
from facts import SCREEN_H, SCREEN_W, WINDOW_TITLE  # noqa: E402


class Session:
    """One X server, one Wine prefix and the helper processes of the whole suite."""

    def __init__(self, exe, prefix_template=None):
        """A session for `exe`; its Wine prefix is a copy of `prefix_template` when given (one
        made by make_prefix), which starts much faster than a new one."""
        self.exe = os.path.abspath(exe)
        self.dir = tempfile.mkdtemp(prefix="plinkbox-wine-")
        self.home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        self.helpers = []  # Xvfb, wineserver, openbox: stopped in reverse order
        self.wm = None
        self.pacer = None  # what reads Wine's ALSA output at a sound card's pace
        self.mounts = []
        self.env = None
        self._start_x()
        if prefix_template:
            check(os.path.isdir(prefix_template), "no Wine prefix at " + prefix_template)
            subprocess.run(["cp", "-a", prefix_template, self.env["WINEPREFIX"]], check=True)
            self._relink_home()
        else:
            check(self.run_wine(["wineboot", "-i"], timeout=180) == 0, "wineboot failed")
            self.run_wine(["wineserver", "-w"])
        self._start_wineserver()

    # ---- processes ----------------------------------------------------------------------

    def spawn(self, argv, log_name, env=None):
        log = open(os.path.join(self.dir, log_name), "wb")
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, env=env or self.env)
        log.close()
        return process

    def run(self, argv, timeout=60, check_rc=True):
        """Runs a tool to its end and returns its output."""
        try:
            result = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("%s did not finish in %d s" % (" ".join(argv), timeout))
        if check_rc and result.returncode != 0:
            raise TestFailure("%s failed: %s" % (" ".join(argv),
                                                 result.stderr.decode(errors="replace")))
        return result.stdout

    def run_wine(self, argv, timeout=60):
        """Runs a Wine tool to its end. Its output goes to a log, not a pipe: the services Wine
        starts inherit the pipe and would hold it open long after the tool has finished."""
        with open(os.path.join(self.dir, "wine-tools.log"), "ab") as log:
            try:
                return subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=log, timeout=timeout).returncode
            except subprocess.TimeoutExpired:
                raise TestFailure("%s did not finish in %d s" % (" ".join(argv), timeout))

    def wine_output(self, argv, timeout=60):
        """Runs a Windows console program to its end and returns what it printed, newlines
        as on Linux."""
        path = os.path.join(self.dir, "console-output.txt")
        with open(path, "wb") as out:
            try:
                code = subprocess.run(["wine"] + argv, env=self.env, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=subprocess.DEVNULL,
                                      timeout=timeout).returncode
            except subprocess.TimeoutExpired:
                raise TestFailure("%s did not finish in %d s" % (" ".join(argv), timeout))
        check(code == 0, "%s exited with %d" % (" ".join(argv), code))
        with open(path, "rb") as f:
            return f.read().replace(b"\r\n", b"\n").decode()

    def _start_x(self):
        xvfb, display = start_xvfb()
        self.helpers.append(xvfb)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": display,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "WINEPREFIX": os.path.join(self.dir, "prefix"),
            "WINEARCH": "win32",
            # +msgbox makes Wine log each message box's text: the only way to read it back.
            "WINEDEBUG": "-all,+msgbox",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        }

    def _relink_home(self):
        """wineboot links the user's Documents, Desktop and the like to the HOME it ran with,
        which was another session's: they lead to this session's HOME instead."""
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        for folder, dirs, files in os.walk(users):
            for entry in dirs + files:
                path = os.path.join(folder, entry)
                if os.path.islink(path) and os.readlink(path).startswith(tempfile.gettempdir()):
                    os.remove(path)
                    os.symlink(self.home, path)

    def _start_wineserver(self):
        # A wineserver that stays up makes every later start and registry change quick. Not in
        # the foreground, it returns once it takes clients; close() ends it with -k.
        check(self.run_wine(["wineserver", "-p"]) == 0, "the wineserver did not start")

    def set_registry(self, key, name, value):
        if value is None:
            self.run_wine(["wine", "reg", "delete", key, "/v", name, "/f"])
        else:
            check(self.run_wine(["wine", "reg", "add", key, "/v", name, "/d", value, "/f"]) == 0,
                  "could not set %s\\%s" % (key, name))

    def use_window_manager(self, on):
        """openbox on, with Wine leaving the window to it; or no manager and unmanaged windows."""
        if on and self.wm is None:
            self.wm = self.spawn(["openbox", "--sm-disable"], "openbox.log")
            self.helpers.append(self.wm)
            wait_for("openbox", lambda: b"_NET_SUPPORTING_WM_CHECK" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check_rc=False))
        elif not on and self.wm is not None:
            stop_process(self.wm)
            self.helpers.remove(self.wm)
            self.wm = None
        # With no manager, managed windows stall every close for about two seconds.
        self.set_registry(r"HKCU\Software\Wine\X11 Driver", "Managed", None if on else "N")

    def use_audio(self, driver, capture=None):
        """"alsa", Wine's ALSA driver writing every frame the program plays to `capture` as raw
        s16le stereo; or "" for no audio driver at all. Programs started later get it."""
        self._stop_pacer()
        if driver == "alsa":
            # A standalone configuration: no sound card, only the file and the null device
            # behind it, which takes frames as fast as they come; the file is a FIFO read at a
            # sound card's pace, so the program plays as it would on one.
            fifo = os.path.join(self.dir, "alsa.fifo")
            if not os.path.exists(fifo):
                os.mkfifo(fifo)
            self.pacer = self.spawn([sys.executable, os.path.join(HERE, "paced_capture.py"),
                                     fifo, capture], "paced-capture.log")
            log = os.path.join(self.dir, "paced-capture.log")
            wait_for("the capture's reader", lambda: self.pacer.poll() is None and
                     b"ready" in open(log, "rb").read() or self.pacer.poll() is not None)
            check(self.pacer.poll() is None, "the capture's reader ended: %s"
                  % open(log, "rb").read().decode(errors="replace"))
            config = os.path.join(self.dir, "asound.conf")
            with open(config, "w") as f:
                f.write('pcm.null { type null }\n'
                        'pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                        % fifo)
            self.env["ALSA_CONFIG_PATH"] = config
        else:
            self.env.pop("ALSA_CONFIG_PATH", None)
        self.set_registry(r"HKCU\Software\Wine\Drivers", "Audio", driver)

    def _stop_pacer(self):
        if self.pacer is not None:
            stop_process(self.pacer)
            self.pacer = None

    def mount_read_only(self, path):
        """A folder nobody can write, root included; False when it cannot be made."""
        os.makedirs(path)
        if os.geteuid() == 0:
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "ro", "tmpfs", path]).returncode != 0:
                return False
            self.mounts.append(path)
        else:
            os.chmod(path, 0o555)
        return True

    def keep_prefix(self, path):
        """Stops Wine and moves the session's prefix to `path`, for later sessions to copy."""
        self.run_wine(["wineserver", "-k"])
        self.run_wine(["wineserver", "-w"])
        shutil.rmtree(path, ignore_errors=True)
        shutil.move(self.env["WINEPREFIX"], path)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self._stop_pacer()
        for process in reversed(self.helpers):
            stop_process(process)
        for path in self.mounts:
            subprocess.run(["umount", path])
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- the screen and the mouse --------------------------------------------------------

    def screenshot(self):
        data = self.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"])
        check(len(data) == SCREEN_W * SCREEN_H * 3, "unexpected screenshot size")
        return Image(SCREEN_W, SCREEN_H, data)

    def save_screenshot(self, path):
        self.run(["import", "-silent", "-window", "root", path])

    def windows_named(self, name):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check_rc=False)
        return out.decode().split()

    def xdotool(self, *args):
        self.run(["xdotool"] + [str(a) for a in args])

    def type_text(self, text):
        self.xdotool("type", "--delay", "15", text)


class Program(ProgramWindow):
    """plinkbox.exe running under Wine in the session."""

    def __init__(self, session, log_name):
        self.session = session
        self.log_path = os.path.join(session.dir, log_name)
        self.process = session.spawn(["wine", session.exe], log_name)
        self.window = wait_for("the Plinkbox window",
                               lambda: session.windows_named("^%s$" % WINDOW_TITLE),
                               timeout=PATIENCE)[0]

    def origin(self):
        out = self.session.run(["xwininfo", "-id", self.window]).decode()
        values = {}
        for line in out.splitlines():
            if "Absolute upper-left" in line:
                axis, number = line.split(":")
                values[axis.strip()[-1]] = int(number)
        return values["X"], values["Y"]

    def xdotool(self, *args):
        self.session.xdotool(*args)

    def drag(self, x, y, dx, dy):
        """Presses at client (x, y), moves in steps to (x + dx, y + dy) and releases."""
        ox, oy = self.origin()
        s = self.session
        s.xdotool("mousemove", ox + x, oy + y, "mousedown", "1")
        time.sleep(0.2)
        for step in (1, 2, 3, 4):
            s.xdotool("mousemove", ox + x + dx * step // 4, oy + y + dy * step // 4)
            time.sleep(0.05)
        time.sleep(0.2)
        s.xdotool("mouseup", "1")

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def cpu_seconds(self):
        """User + system CPU time of the process so far, from /proc."""
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        stop_process(self.process, sig=signal.SIGKILL)

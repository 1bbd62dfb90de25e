"""The big desktops' Wayland compositors, each nested in a Desktop's X server as one window at
(0, 0), as harness.Weston is: mutter (GNOME), KWin (KDE) and sway (wlroots). Each offers what
WaylandProgram and the Wayland scenarios ask of a compositor: env(), screenshot(),
park_pointer(), painted() and the output's width and height.

Where the window is and what it paints is read against a screenshot of the empty desktop taken
once the compositor is up, so any background will do. A compositor that cannot start fails the
test with the end of its log.
"""

import os
import pwd
import shutil
import subprocess
import tempfile

from harness import ROOT_COLOUR, TestFailure, check, stop_process, wait_for


class NestedCompositor:
    name = "compositor"
    binary = None
    tolerance = 0  # how far a channel of the desktop may stray from the empty one's
    animates_map = False  # whether a new window grows and fades in: see check_outline_on_wayland

    def __init__(self, desktop, width=1024, height=768, scale=1):
        """An output of `width` x `height` screen pixels at `scale` screen pixels a point."""
        self.desktop = desktop
        self.width, self.height, self.scale = width, height, scale
        self.log = os.path.join(desktop.dir, self.name + ".log")
        self.helpers = []

    # ---- what each compositor says for itself --------------------------------------------

    def start(self):
        """Starts the compositor; returns its process."""
        raise NotImplementedError

    def socket_path(self):
        """The Wayland socket's absolute path, once it exists, or None."""
        raise NotImplementedError

    # ---- shared ------------------------------------------------------------------------

    def __enter__(self):
        check(shutil.which(self.binary), "%s is not installed (tools/install-deps.sh test)"
              % self.binary)
        try:
            self.process = self.start()
            wait_for(self.name + "'s socket", lambda: self.socket_path() or
                     self.process.poll() is not None, timeout=30)
            check(self.process.poll() is None, "%s did not start (exit %s)" % (
                self.name, self.process.poll()))
            self.socket = self.socket_path()
            # Pointers are followed once they have entered the nested window: from outside, in.
            shot = self.desktop.screenshot()
            self.desktop.xdotool("mousemove", shot.width - 1, shot.height - 1)
            self.park_pointer()
            self.empty = wait_for(self.name + "'s desktop", self._settled, timeout=30)
        except TestFailure as failure:
            self.__exit__()
            raise TestFailure("%s\n%s" % (failure, self.log_tail()))
        return self

    def __exit__(self, *exc):
        if getattr(self, "process", None) is not None:
            stop_process(self.process)
        for helper in reversed(self.helpers):
            stop_process(helper)
        return False

    def log_tail(self):
        try:
            with open(self.log, "rb") as f:
                return f.read()[-2000:].decode(errors="replace")
        except OSError:
            return ""

    def _settled(self):
        """Two screenshots alike, the output drawn over the X root: the empty desktop."""
        first = self.screenshot()
        if first.pixel(self.width // 2, self.height // 2) == ROOT_COLOUR:
            return None
        self.park_pointer()
        second = self.screenshot()
        return second if self._rows(first) == self._rows(second) else None

    def _rows(self, shot):
        return [shot.data[3 * y * shot.width:3 * (y * shot.width + self.width)]
                for y in range(self.height)]

    def env(self, keep_x11=False):
        extra = {"WAYLAND_DISPLAY": self.socket}
        if not keep_x11:
            extra["GDK_BACKEND"] = "wayland"
        return extra

    def screenshot(self):
        return self.desktop.screenshot()

    def park_pointer(self):
        # The compositor draws its own pointer: keep it in the output's bottom right corner,
        # which painted() leaves out. Two moves: a move to where the pointer is makes none.
        self.desktop.xdotool("mousemove", self.width - 2, self.height - 2)
        self.desktop.xdotool("mousemove", self.width - 1, self.height - 1)

    def painted(self, shot, exclude=()):
        """Where the output differs from the empty desktop, but for the pointer's corner and the
        rectangles (x, y, width, height) in `exclude`."""
        found = []
        empty = self.empty
        for y in range(self.height):
            start = 3 * y * shot.width
            row = shot.data[start:start + 3 * self.width]
            if row == empty.data[start:start + 3 * self.width]:
                continue
            for x in range(self.width):
                here = row[3 * x:3 * x + 3]
                there = empty.data[start + 3 * x:start + 3 * x + 3]
                if here == there or (x >= self.width - 40 and y >= self.height - 40):
                    continue
                if self.tolerance and all(abs(a - b) <= self.tolerance
                                          for a, b in zip(here, there)):
                    continue
                if any(ex <= x < ex + ew and ey <= y < ey + eh for ex, ey, ew, eh in exclude):
                    continue
                found.append((x, y))
        return found

    def session_bus(self):
        """A session bus of the compositor's own, which mutter and KWin will not run without."""
        path = os.path.join(self.desktop.runtime, "bus")
        if not os.path.exists(path):
            self.helpers.append(self.desktop.spawn(
                ["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + path],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for("the session bus", lambda: os.path.exists(path))
        return "unix:path=" + path


class Mutter(NestedCompositor):
    """GNOME's compositor, nested, Wayland only, on a dummy monitor of the output's size."""
    name = "mutter"
    binary = "mutter"
    # Its background is a dithered gradient, drawn again, a step off here and there, when a
    # window comes; no skin pixel inside the outline is within two steps of it.
    tolerance = 2
    # Its own effects grow a new window from half its size and fade it in over a quarter of a
    # second, whatever the desktop's animation setting says.
    animates_map = True

    def start(self):
        env = self.desktop.base_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus()
        env["MUTTER_DEBUG_DUMMY_MODE_SPECS"] = "%dx%d" % (self.width, self.height)
        if self.scale != 1:
            env["MUTTER_DEBUG_DUMMY_MONITOR_SCALES"] = str(self.scale)
        with open(self.log, "wb") as log:
            return self.desktop.spawn(["mutter", "--nested", "--wayland", "--no-x11",
                                       "--wayland-display=wayland-mutter"], env=env,
                                      stdout=log, stderr=log)

    def socket_path(self):
        path = os.path.join(self.desktop.runtime, "wayland-mutter")
        return path if os.path.exists(path) else None


class KWin(NestedCompositor):
    """KDE's compositor, nested through its X11 backend. The installed binary carries a file
    capability (CAP_SYS_RESOURCE) that a container may refuse to grant, and then it cannot be
    started at all: a copy carries none."""
    name = "kwin"
    binary = "kwin_wayland"

    def start(self):
        copy = os.path.join(self.desktop.dir, "kwin_wayland")
        shutil.copy(shutil.which(self.binary), copy)
        env = self.desktop.base_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus()
        # Its sizes are in points.
        argv = [copy, "--x11-display", self.desktop.display, "--socket", "wayland-kwin",
                "--width", str(self.width // self.scale), "--height",
                str(self.height // self.scale)]
        if self.scale != 1:
            argv += ["--scale", str(self.scale)]
        with open(self.log, "wb") as log:
            return self.desktop.spawn(argv, env=env, stdout=log, stderr=log)

    def socket_path(self):
        path = os.path.join(self.desktop.runtime, "wayland-kwin")
        return path if os.path.exists(path) else None


class Sway(NestedCompositor):
    """sway through wlroots' X11 backend and its software renderer. sway refuses to run as
    root, so as root it runs as "nobody", in a runtime folder of that user's; the program, as
    root, reaches its socket by its full path. With `xwayland`, the file "xdisplay" in that
    folder names sway's XWayland display, once it is up."""
    name = "sway"
    binary = "sway"

    def __init__(self, desktop, width=1024, height=768, scale=1, xwayland=False):
        super().__init__(desktop, width, height, scale)
        self.xwayland = xwayland
        self.user = None
        self.runtime = tempfile.mkdtemp(prefix="plinkbox-sway-")
        if os.geteuid() == 0:
            self.user = pwd.getpwnam("nobody")
            os.chown(self.runtime, self.user.pw_uid, self.user.pw_gid)
        os.chmod(self.runtime, 0o700)

    def start(self):
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write("output * resolution %dx%d scale %d\n" % (self.width, self.height,
                                                             self.scale))
            f.write("output * bg #204060 solid_color\n")
            f.write("xwayland %s\n" % ("enable" if self.xwayland else "disable"))
            if self.xwayland:
                f.write("exec sh -c 'echo $DISPLAY > %s/xdisplay'\n" % self.runtime)
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.desktop.display,
               "XDG_RUNTIME_DIR": self.runtime, "HOME": self.runtime, "WLR_BACKENDS": "x11",
               "WLR_X11_OUTPUTS": "1", "WLR_RENDERER": "pixman"}
        argv = self.as_user(["sway", "-c", config])
        self.give(config)
        with open(self.log, "wb") as log:
            return self.desktop.spawn(argv, env=env, stdout=log, stderr=log)

    def as_user(self, argv):
        """`argv` as sway's own user: sway's XWayland lets no other user in."""
        if self.user is None:
            return list(argv)
        return ["setpriv", "--reuid=%d" % self.user.pw_uid, "--regid=%d" % self.user.pw_gid,
                "--clear-groups"] + list(argv)

    def give(self, path):
        """A file for sway's user to use, in its runtime folder."""
        if self.user is not None:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def xwayland_display(self):
        path = os.path.join(self.runtime, "xdisplay")
        wait_for("sway's XWayland", lambda: os.path.exists(path) and os.path.getsize(path) > 1)
        with open(path) as f:
            return f.read().strip()

    def socket_path(self):
        try:
            names = sorted(n for n in os.listdir(self.runtime)
                           if n.startswith("wayland-") and not n.endswith(".lock"))
        except OSError:
            return None
        return os.path.join(self.runtime, names[0]) if names else None

    def __exit__(self, *exc):
        super().__exit__(*exc)
        shutil.rmtree(self.runtime, ignore_errors=True)
        return False


COMPOSITORS = {"mutter": Mutter, "kwin": KWin, "sway": Sway}

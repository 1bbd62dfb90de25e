#!/usr/bin/env python3
"""Installs the Debian package the way a user would, on a minimal Debian 12 that has none of
the build's packages: `apt-get install ./dist/plinkbox_*.deb` in a debootstrap chroot, then
checks what it pulled in, that plinkbox is on PATH with a valid desktop entry, that it starts
on a private X server and saves a sound soxi can read, and that `apt-get remove` takes every
file of it away. With --library, libplinkbox1 and libplinkbox-dev are installed the same way
beside a C compiler, a program is built with `pkg-config --cflags --libs plinkbox` and run
without any path set, its file must be what the installed plinkbox saves, and removing the
two takes every file of theirs away. Needs root. The pristine chroot and the downloaded
packages are kept under build/package-test/ and reused; each run works on a fresh copy.

Usage: deb_in_chroot.py DEB [--library LIBRARY_DEB DEV_DEB] [--screenshot PNG]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e", "linux"))
from harness import Desktop, Program, TestFailure, check, wait_for  # noqa: E402
from desktop import Report  # noqa: E402
from plinkbox_e2e import CLOSE, NEXT, save_as  # noqa: E402

CACHE = os.path.join(REPO, "build", "package-test")
BASE = os.path.join(CACHE, "base")
ARCHIVES = os.path.join(CACHE, "archives")
# What building needs and running must not: none of it may come with the package.
BUILD_PACKAGES = ("gcc", "g++", "cpp", "cmake", "ninja-build", "pkg-config", "make",
                  "build-essential", "libgtk-3-dev", "libsdl2-dev")
BINDS = ("proc", "sys", "dev", "dev/pts")
# The chroot's own home and runtime folder for the program, not the host's.
CHROOT_ENV = {"HOME": "/root", "XDG_RUNTIME_DIR": "/run/user/0",
              "XDG_CONFIG_HOME": "/root/.config", "XDG_DATA_HOME": "/root/.local/share",
              "XDG_CACHE_HOME": "/root/.cache",
              "DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/user/0/no-bus",
              "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}


def mirror():
    """The host's Debian mirror, as fresh-machine.sh finds it."""
    for folder, pattern in (("/etc/apt/sources.list.d", "URIs:"), ("/etc/apt", "deb ")):
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if not name.endswith((".sources", ".list")):
                continue
            with open(os.path.join(folder, name)) as f:
                for line in f:
                    if line.startswith(pattern):
                        words = line.split()
                        return words[1] if pattern == "URIs:" else words[-3]
    return "http://deb.debian.org/debian"


def run(argv, **kwargs):
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, universal_newlines=True, **kwargs)
    check(result.returncode == 0, "%s failed:\n%s" % (" ".join(argv), result.stdout[-3000:]))
    return result.stdout


class Chroot:
    """A fresh copy of the pristine minimal Debian, with proc, sys and dev bound in and the
    package cache shared between runs. Lives in this process's private mount namespace."""

    def __init__(self):
        if not os.path.isdir(BASE):
            # Made beside and renamed when complete, so an interrupted run leaves no half system.
            partial = BASE + ".partial"
            subprocess.run(["rm", "-rf", "--one-file-system", partial])
            os.makedirs(CACHE, exist_ok=True)
            run(["debootstrap", "--variant=minbase", "bookworm", partial, mirror()])
            os.rename(partial, BASE)
        os.makedirs(os.path.join(ARCHIVES, "partial"), exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="chroot-", dir=CACHE)
        self.mounts = []
        run(["cp", "-a", BASE + "/.", self.root])
        shutil.copy("/etc/resolv.conf", os.path.join(self.root, "etc/resolv.conf"))
        for path in BINDS:
            self.bind("/" + path, path)
        self.bind(ARCHIVES, "var/cache/apt/archives")
        os.makedirs(os.path.join(self.root, "run/user/0"), mode=0o700, exist_ok=True)

    def bind(self, source, target):
        path = os.path.join(self.root, target)
        os.makedirs(path, exist_ok=True)
        run(["mount", "--bind", source, path])
        self.mounts.append(path)

    def path(self, inside):
        return os.path.join(self.root, inside.lstrip("/"))

    def sh(self, script):
        return run(["chroot", self.root, "/usr/bin/env", "-i", "DEBIAN_FRONTEND=noninteractive",
                    "PATH=" + CHROOT_ENV["PATH"], "HOME=/root", "sh", "-c", script])

    def packages(self):
        listing = self.sh("dpkg-query -W -f '${Package} ${db:Status-Status}\\n'")
        return {line.split()[0] for line in listing.splitlines() if line.endswith(" installed")}

    def files(self):
        """Every path in the chroot outside the virtual file systems and the shared cache."""
        found = set()
        skip = {self.path(p) for p in BINDS + ("var/cache/apt/archives",)}
        for folder, dirs, names in os.walk(self.root):
            dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
            found.update("/" + os.path.relpath(os.path.join(folder, n), self.root)
                         for n in dirs + names)
        return found

    def close(self):
        for path in reversed(self.mounts):
            subprocess.run(["umount", "-l", path])
        with open("/proc/mounts") as f:
            still = [line.split()[1] for line in f if line.split()[1].startswith(self.root)]
        if still:  # never delete through a mount point
            print("[info] left %s in place: still mounted %s" % (self.root, still))
            return
        subprocess.run(["rm", "-rf", "--one-file-system", self.root])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("deb")
    parser.add_argument("--screenshot")
    parser.add_argument("--library", nargs=2)
    args = parser.parse_args()
    # A private mount namespace: the bind mounts go away with this process, whatever happens.
    if os.environ.get("PLINKBOX_PRIVATE_MOUNTS") != "1":
        os.environ["PLINKBOX_PRIVATE_MOUNTS"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__)] + sys.argv[1:])

    report = Report("deb")
    case = report.case
    chroot = None

    try:
        chroot = Chroot()
        state = {}

        def install():
            before = chroot.packages()
            check(not before & set(BUILD_PACKAGES), "the minimal system already has %s"
                  % sorted(before & set(BUILD_PACKAGES)))
            state["files before"] = chroot.files()
            os.makedirs(chroot.path("/root/dist"))
            shutil.copy(args.deb, chroot.path("/root/dist"))
            chroot.sh("apt-get update -q >/dev/null && cd /root && "
                      "apt-get install -y -q ./dist/plinkbox_*.deb")
            added = chroot.packages() - before
            check("plinkbox" in added, "plinkbox is not installed")
            unwanted = sorted(p for p in added if p in BUILD_PACKAGES or p.endswith("-dev"))
            check(not unwanted, "installing pulled in build packages: %s" % unwanted)
            print("[info] deb: installing brought %d packages with plinkbox" % (len(added) - 1))
            state["owned"] = [p for p in chroot.sh("dpkg -L plinkbox").splitlines()
                              if os.path.isfile(chroot.path(p))]
            state["packages"] = chroot.packages()

        def on_path():
            check(chroot.sh("command -v plinkbox").strip() == "/usr/bin/plinkbox",
                  "plinkbox is not /usr/bin/plinkbox on PATH")
            run(["desktop-file-validate", chroot.path("/usr/share/applications/plinkbox.desktop")])

        def saves_a_sound():
            wav = chroot.path("/root/sound.wav")
            with Desktop(wm="none", audio="dummy") as desktop:
                program = Program(desktop, "plinkbox", extra_env=CHROOT_ENV,
                                  prefix=["chroot", chroot.root])
                program.click(*NEXT)
                save_as(desktop, program, "/root/sound.wav")
                wait_for("the saved sound", lambda: os.path.isfile(wav))
                if args.screenshot:
                    desktop.run(["import", "-window", "root", args.screenshot])
                program.click(*CLOSE)
                check(program.wait_exit() == 0, "the program did not exit with code 0")
            info = {key: run(["soxi", "-" + key, wav]).strip() for key in "rcbs"}
            check(info == {"r": "44100", "c": "1", "b": "16", "s": "44100"},
                  "soxi reads the saved sound as %s" % info)
            peak = float(run(["sox", wav, "-n", "stat"]).split("Maximum amplitude:")[1].split()[0])
            check(peak > 0.01, "the saved sound is silent")
            os.remove(wav)

        def library():
            for deb in args.library:
                shutil.copy(deb, chroot.path("/root/dist"))
            shutil.copy(os.path.join(REPO, "tests", "library", "library_client.c"),
                        chroot.path("/root/dist"))
            before = chroot.files()
            chroot.sh("cd /root && apt-get install -y -q ./dist/libplinkbox1_*.deb "
                      "./dist/libplinkbox-dev_*.deb gcc libc6-dev pkg-config")
            owned = [p for name in ("libplinkbox1", "libplinkbox-dev")
                     for p in chroot.sh("dpkg -L " + name).splitlines()
                     if os.path.isfile(chroot.path(p))]
            # Found by the loader's cache alone: dpkg's ldconfig trigger ran.
            chroot.sh("cd /root/dist && gcc -std=c99 -pthread library_client.c -o client "
                      "$(pkg-config --cflags --libs plinkbox) && mkdir -p out && "
                      "./client wav out a1w5wnz36 && "
                      "plinkbox --code a1w5wnz36 --output saved.wav >/dev/null && "
                      "cmp out/0.wav saved.wav && ./client threads a1w5wnz36 a0000001s")
            chroot.sh("apt-get remove -y -q libplinkbox-dev libplinkbox1")
            left = [p for p in owned if os.path.lexists(chroot.path(p))]
            check(not left, "apt-get remove left %s" % left)
            strays = sorted(p for p in chroot.files() - before if "plinkbox" in p.lower() and
                            not p.startswith(("/var/log/", "/root/dist")))
            check(not strays, "left behind after removing the library: %s" % strays)

        def removes_everything():
            chroot.sh("apt-get remove -y -q plinkbox")
            left = [p for p in state["owned"] if os.path.lexists(chroot.path(p))]
            check(not left, "apt-get remove left %s" % left)
            check("plinkbox" not in chroot.packages(), "plinkbox is still installed")
            # Whatever is new since before the install belongs to the packages that came with
            # it, to apt's and dpkg's records, or to the caches their triggers refresh.
            new = chroot.files() - state["files before"]
            strays = sorted(p for p in new if "plinkbox" in p.lower() and
                            not p.startswith(("/var/log/", "/root/dist")))
            check(not strays, "left behind after remove: %s" % strays)

        if case("apt-get install ./dist/plinkbox_*.deb", install):
            case("plinkbox on PATH, desktop entry valid", on_path)
            case("starts on Xvfb, saves a sound soxi reads", saves_a_sound)
            if args.library:
                case("libplinkbox-dev: a program built with pkg-config saves plinkbox's file",
                     library)
            case("apt-get remove leaves nothing of it", removes_everything)
    except TestFailure as failure:
        report.fail("deb: setting up the chroot", failure)
    finally:
        if chroot is not None:
            chroot.close()
    return report.exit_code()


if __name__ == "__main__":
    sys.exit(main())

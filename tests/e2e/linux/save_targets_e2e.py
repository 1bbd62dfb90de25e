#!/usr/bin/env python3
"""End-to-end saves through the real dialog onto what a plain write handles and a careless
replace does not: a FIFO whose reader never reads and a link to a device (refused at once, the
program still answering), a file with an ACL and attributes (kept), a FAT file system through
FUSE (no modes, no owners: saved and replaced like anywhere else), and, as an unprivileged
user, the user's own file in a root-owned folder nobody may write (written in place).

Usage: save_targets_e2e.py --program PATH [--wm none|openbox] save-targets
Needs root (the FUSE mount, the unprivileged user); under CI every case must run.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (Program, TestFailure, check, load_skin, read_wav,  # noqa: E402
                     trace_pixels, wait_for)
from facts import NEXT, OPEN_ERROR_CAPTION, SAVE, ZERO_Y  # noqa: E402
from plinkbox_e2e import (QUESTION, answer_error_box, choose_path, file_bytes,  # noqa: E402
                          printed, private_mounts_refused, replace_as, run_on_desktop,
                          save_as, under_ci, wait_dialog)

SKIP_CODE = 77
NOT_RUN = []
USER = 65534  # nobody, and nogroup
NO_MOUNTS = "PLINKBOX_E2E_NO_MOUNTS"  # set to the reason when no mount namespace can be had

# The access ACL as the kernel stores it (system.posix_acl_access): version 2, then entries of
# tag, permissions and id. u::rw-, u:nobody:rw-, g::r--, m::rw-, o::---.
ACL_ENTRIES = [(0x01, 6, 0xFFFFFFFF), (0x02, 6, USER), (0x04, 4, 0xFFFFFFFF),
               (0x10, 6, 0xFFFFFFFF), (0x20, 0, 0xFFFFFFFF)]
ACL_BYTES = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in ACL_ENTRIES)


def answering(program, skin):
    """Whether the program still does what it is asked: Next! brings a new trace."""
    old = trace_pixels(program.frame(), skin)
    program.click(*NEXT)
    wait_for("a new trace after Next!", lambda: trace_pixels(program.frame(), skin) != old and
             sum(y != ZERO_Y for _, y in trace_pixels(program.frame(), skin)) > 200)


def refused_at_once(desktop, program, path, skin):
    """Saves over `path`, which exists, and expects the open box, then a program that answers."""
    program.click(*SAVE)
    choose_path(desktop, path)
    desktop.keys(wait_dialog(desktop, QUESTION), "alt+r")
    answer_error_box(desktop, OPEN_ERROR_CAPTION)
    answering(program, skin)


def not_files(desktop, program, saves, skin):
    stalled = os.path.join(saves, "stalled.fifo")
    os.mkfifo(stalled)
    reader = os.open(stalled, os.O_RDONLY | os.O_NONBLOCK)  # holds it open, never reads
    try:
        refused_at_once(desktop, program, stalled, skin)
        check(os.read(reader, 1) == b"", "the program wrote into the FIFO")
    finally:
        os.close(reader)
    null = os.path.join(saves, "null.wav")
    os.symlink("/dev/null", null)
    refused_at_once(desktop, program, null, skin)
    check(os.readlink(null) == "/dev/null", "the link to /dev/null was changed")
    print("a FIFO whose reader never reads and a link to /dev/null: refused, program answering")


def acl_and_attributes(desktop, program, saves):
    shared = os.path.join(saves, "shared.wav")
    with open(shared, "wb") as f:
        f.write(b"old")
    os.setxattr(shared, "system.posix_acl_access", ACL_BYTES)
    os.setxattr(shared, "user.comment", b"kept")
    replace_as(desktop, program, shared)
    wait_for("shared.wav to be replaced", lambda: file_bytes(shared) != b"old")
    read_wav(shared)
    check(os.getxattr(shared, "system.posix_acl_access") == ACL_BYTES, "the ACL was not kept")
    check(os.getxattr(shared, "user.comment") == b"kept", "user.comment was not kept")
    check(os.stat(shared).st_mode & 0o777 == 0o660, "the mode is %o, not 660 (mask rw-)" %
          (os.stat(shared).st_mode & 0o777))
    print("a file with an ACL and an attribute: both kept")


def fat_through_fuse(desktop, program):
    missing = [tool for tool in ("fusefat", "mkfs.vfat") if shutil.which(tool) is None]
    if missing:
        NOT_RUN.append("FAT through FUSE: %s missing (Debian: fusefat, dosfstools)" %
                       ", ".join(missing))
        return
    if os.environ.get(NO_MOUNTS):
        NOT_RUN.append("FAT through FUSE, which needs a mount namespace: " + os.environ[NO_MOUNTS])
        return
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        NOT_RUN.append("FAT through FUSE: /dev/fuse cannot be used here")
        return
    image, fat = os.path.join(desktop.dir, "fat.img"), os.path.join(desktop.dir, "fat")
    os.makedirs(fat)
    subprocess.run(["truncate", "-s", "8M", image], check=True)
    subprocess.run(["mkfs.vfat", image], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["fusefat", "-o", "rw+", image, fat], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    try:
        save_as(desktop, program, os.path.join(fat, "new"))
        target = os.path.join(fat, "new.wav")
        wait_for("new.wav on FAT", lambda: os.path.exists(target) and
                 os.path.getsize(target) == 88244)
        first = file_bytes(target)
        read_wav(target)
        program.click(*NEXT)
        replace_as(desktop, program, target)
        wait_for("new.wav on FAT to be replaced", lambda: file_bytes(target) != first)
        read_wav(target)
        check(os.listdir(fat) == ["new.wav"], "the FAT folder holds %s" % os.listdir(fat))
    finally:
        subprocess.run(["umount", fat])
    print("FAT through FUSE: a new file and a replaced one")


def unprivileged_in_place(desktop, binary):
    """As nobody: its own 0644 file in a root-owned 0555 folder is saved over in place."""
    if shutil.which("setpriv") is None:
        NOT_RUN.append("the unprivileged save: setpriv missing (Debian: util-linux)")
        return
    os.chmod(desktop.dir, 0o711)
    home, runtime = os.path.join(desktop.dir, "nobody"), os.path.join(desktop.dir, "nobody-run")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    for folder in (home, runtime):
        os.chown(folder, USER, USER)
    locked = os.path.join(desktop.dir, "locked")
    os.makedirs(locked)
    mine = os.path.join(locked, "mine.wav")
    with open(mine, "wb") as f:
        f.write(b"x" * 100000)
    os.chown(mine, USER, USER)
    os.chmod(mine, 0o644)
    os.chmod(locked, 0o555)
    inode = os.stat(mine).st_ino
    env = {"HOME": home, "XDG_RUNTIME_DIR": runtime,
           "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
           "XDG_CACHE_HOME": os.path.join(home, ".cache"),
           "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-bus")}
    program = Program(desktop, binary, extra_env=env, cwd=home,
                      prefix=["setpriv", "--reuid=%d" % USER, "--regid=%d" % USER,
                              "--clear-groups"])
    program.click(*NEXT)
    replace_as(desktop, program, mine)
    wait_for("mine.wav to be written", lambda: os.path.getsize(mine) == 88244)
    read_wav(mine)
    check(os.stat(mine).st_ino == inode, "mine.wav was replaced, not written in place")
    check(os.stat(mine).st_mode & 0o7777 == 0o644, "mine.wav lost its mode")
    check(os.listdir(locked) == ["mine.wav"], "the locked folder holds %s" % os.listdir(locked))
    check(not desktop.find_windows(name="^" + OPEN_ERROR_CAPTION + "$"), "an error box came up")
    stop_and_check(program)
    print("as nobody, its own file in a root-owned 0555 folder: written in place")


def stop_and_check(program):
    """A logout's SIGTERM ends the program at once, with code 0 and not a word."""
    program.process.send_signal(signal.SIGTERM)
    check(program.wait_exit() == 0, "the program did not exit with code 0 on SIGTERM")
    check(printed(program) == b"", "the program printed:\n" +
          printed(program).decode(errors="replace"))


def scenario_save_targets(desktop, binary):
    saves = os.path.join(desktop.dir, "saves")
    os.makedirs(saves)
    skin = load_skin()
    program = Program(desktop, binary)
    program.click(*NEXT)
    not_files(desktop, program, saves, skin)
    acl_and_attributes(desktop, program, saves)
    fat_through_fuse(desktop, program)
    stop_and_check(program)
    unprivileged_in_place(desktop, binary)


SCENARIOS = {"save-targets": (scenario_save_targets, "none-such")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("NOT RUN (%s, %s): needs root for the FUSE mount and the unprivileged user" %
              (args.scenario, args.wm))
        return 1 if under_ci() else SKIP_CODE
    # The FUSE mount vanishes with the test in a mount namespace of its own.
    if "PLINKBOX_E2E_UNSHARED" not in os.environ:
        refused = private_mounts_refused()
        if refused:
            os.environ[NO_MOUNTS] = refused
        else:
            os.environ["PLINKBOX_E2E_UNSHARED"] = "1"
            os.execvp("unshare", ["unshare", "--mount", "--propagation", "private",
                                  sys.executable] + sys.argv)
    function, audio = SCENARIOS[args.scenario]
    failed = run_on_desktop(args.scenario, args.wm, function, audio, args.program)
    if failed:
        return failed
    if NOT_RUN:
        for case in NOT_RUN:
            print("NOT RUN (%s, %s): %s" % (args.scenario, args.wm, case))
        if under_ci():
            print("FAILED (%s, %s): under CI every case must run" % (args.scenario, args.wm))
            return 1
        return SKIP_CODE
    print("passed (%s, %s)" % (args.scenario, args.wm))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The Windows installer under Wine, as a user or an administrator's script would run it:
`setup.exe /S` installs the program under Program Files with a Start-menu shortcut and an
Add/Remove Programs entry, the installed program starts and shows its window, and
`uninstall.exe /S` takes the files, the shortcut and the entry away again.

Usage: windows_installer.py SETUP_EXE [--screenshot PNG]
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e", "windows"))
sys.path.insert(0, HERE)
from harness import Program, Session, TestFailure, check, wait_for  # noqa: E402
from desktop import Report  # noqa: E402
from facts import CLOSE, ROOT_COLOUR  # noqa: E402
from pe_resources import icon_sizes, version_info  # noqa: E402
from check_release import project_version  # noqa: E402

KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Plinkbox"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setup")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    version = project_version()
    report = Report("installer")
    case = report.case
    session = None

    try:
        session = Session(args.setup)
        session.use_window_manager(False)
        session.use_audio("")
        drive_c = os.path.join(session.env["WINEPREFIX"], "drive_c")
        folder = os.path.join(drive_c, "Program Files", "Plinkbox")
        program = os.path.join(folder, "plinkbox.exe")
        uninstaller = os.path.join(folder, "uninstall.exe")
        shortcut = os.path.join(drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu",
                                "Programs", "Plinkbox.lnk")

        def entry():
            """The Add/Remove Programs entry's values, or None when there is none."""
            try:
                listing = session.wine_output(["reg", "query", KEY])
            except TestFailure:  # reg exits non-zero for a key that is not there
                return None
            values = {}
            for line in listing.splitlines():
                parts = line.split(None, 2)
                if len(parts) == 3 and parts[1].startswith("REG_"):
                    values[parts[0]] = parts[2].strip()
            return values

        def silent_install():
            check(session.run_wine(["wine", os.path.abspath(args.setup), "/S"], timeout=120) == 0,
                  "setup.exe /S failed")
            check(os.path.isfile(program), "no plinkbox.exe in Program Files\\Plinkbox")
            check(os.path.isfile(uninstaller), "no uninstall.exe beside it")
            check(version_info(program).get("ProductVersion") == version,
                  "the installed program is not version " + version)
            check(os.path.isfile(shortcut), "no Start-menu shortcut")
            with open(shortcut, "rb") as f:
                link = f.read()
            # The shortcut's target and its icon are both the installed program.
            mentions = link.count("plinkbox.exe".encode("utf-16-le")) + link.count(b"plinkbox.exe")
            check(mentions >= 2,
                  "the shortcut does not point at plinkbox.exe for its target and icon")
            check(icon_sizes(program), "the installed program carries no icon")
            values = entry()
            check(values is not None, "no Add/Remove Programs entry")
            check(values.get("DisplayName") == "Plinkbox",
                  "DisplayName is %r" % values.get("DisplayName"))
            check(values.get("DisplayVersion") == version,
                  "DisplayVersion is %r" % values.get("DisplayVersion"))
            check("uninstall.exe" in values.get("UninstallString", ""),
                  "UninstallString is %r" % values.get("UninstallString"))
            check(values.get("Publisher") == "The Plinkbox authors",
                  "Publisher is %r" % values.get("Publisher"))
            check(values.get("DisplayIcon", "").lower() ==
                  "c:\\program files\\plinkbox\\plinkbox.exe,0",
                  "DisplayIcon is %r" % values.get("DisplayIcon"))
            # The files' size in KB, give or take the rounding of each file.
            files_kb = sum(os.path.getsize(os.path.join(folder, name))
                           for name in os.listdir(folder)) / 1024
            estimated = int(values.get("EstimatedSize", "-1"), 0)
            check(abs(estimated - files_kb) <= len(os.listdir(folder)),
                  "EstimatedSize is %d KB for %d KB of files" % (estimated, files_kb))

        def installed_program_starts():
            session.exe = program
            started = Program(session, "installed-program.log")
            try:
                ox, oy = started.origin()
                wait_for("the window's first picture",
                         lambda: session.screenshot().pixel(ox + 200, oy + 250) != ROOT_COLOUR)
                if args.screenshot:
                    session.save_screenshot(args.screenshot)
                started.click(*CLOSE)
                check(started.wait_exit() == 0, "the installed program did not exit with 0")
            finally:
                started.stop()

        def silent_uninstall():
            check(session.run_wine(["wine", uninstaller, "/S"], timeout=60) == 0,
                  "uninstall.exe /S failed")
            # The uninstaller runs on from a copy of itself in the temporary folder.
            wait_for("the uninstaller to remove uninstall.exe",
                     lambda: not os.path.exists(uninstaller), timeout=30)
            wait_for("the uninstaller to remove Program Files\\Plinkbox",
                     lambda: not os.path.exists(folder), timeout=5)
            check(not os.path.exists(shortcut), "the Start-menu shortcut is still there")
            check(entry() is None, "the Add/Remove Programs entry is still there")

        if case("setup.exe /S installs the program, its shortcut and its entry", silent_install):
            case("the installed program starts and shows its window", installed_program_starts)
            case("uninstall.exe /S removes files, shortcut and entry", silent_uninstall)
    except TestFailure as failure:
        report.fail("installer: setting up Wine", failure)
    finally:
        if session is not None:
            session.close()
    return report.exit_code()


if __name__ == "__main__":
    sys.exit(main())

"""Sound codes and the command line of plinkbox.exe under Wine: a code copied with Ctrl+C (read
from Wine's clipboard, which Wine shares with the X server's), made again from the command
line, by Ctrl+V in a fresh window and in a window opened on it; 20 sounds exported and read by
an independent reader; every error's line and exit status; --play heard whole before it ends.
Run from suite.py, whose session and helpers it takes."""

import os
import re
import subprocess
import tempfile
import time

from harness import Program
from desktop import check, read_wav, wait_for
from facts import SAMPLES

CODE = re.compile(r"^a[0-3][0-9a-hjkmnp-tv-z]{7}$")
SCENARIOS = ("codes in the window", "codes on the command line", "codes played")


def wanted_any(wanted):
    return any(wanted(name) for name in SCENARIOS)


class CodedProgram(Program):
    """plinkbox.exe started with arguments, its window up."""

    def __init__(self, session, log_name, arguments):
        self.session = session
        self.log_path = os.path.join(session.dir, log_name)
        self.process = session.spawn(["wine", session.exe] + list(arguments), log_name)
        self.window = wait_for("the Plinkbox window",
                               lambda: session.windows_named("^Plinkbox$"), timeout=20)[0]


def run_cli(session, arguments, timeout=60):
    """Runs plinkbox.exe's command line to its end: (exit status, stdout lines, stderr text).
    The output goes to files, not pipes: services Wine starts could hold a pipe open."""
    out_path = os.path.join(session.dir, "cli.out")
    err_path = os.path.join(session.dir, "cli.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        status = subprocess.run(["wine", session.exe] + arguments, env=session.env,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=timeout).returncode
    with open(out_path, "rb") as f:
        lines = f.read().decode().replace("\r\n", "\n").splitlines()
    with open(err_path, "rb") as f:
        # Wine's own complaints (its ALSA probe, say) are not the program's.
        text = "".join(line + "\n" for line in f.read().decode(errors="replace")
                       .replace("\r\n", "\n").splitlines() if line.startswith("plinkbox:"))
    return status, lines, text


def clipboard(session, suite):
    """What Wine's clipboard holds, as a Windows program reads it."""
    return session.wine_output([suite.build_tool(session, os.path.join(
        "tests", "e2e", "windows", "plinkbox-clipboard-text.exe"))])


def put_on_clipboard(session, suite, text):
    """Text put on the X server's clipboard by an X program, once Wine has taken it in: Wine
    looks at the X clipboard's owner in its own time."""
    process = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet"],
                               env=session.env, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    session.helpers.append(process)
    process.stdin.write(text.encode())
    process.stdin.close()
    wait_for("Wine's clipboard to hold " + text, lambda: clipboard(session, suite) == text,
             interval=0.3)


def screen_tooltip(session, program):
    """The pixels of the box under the pointer resting on the screen, once a tooltip shows
    there: the tip is a window of its own below the pointer."""
    ox, oy = program.origin()
    session.xdotool("mousemove", ox + 380, oy + 110)
    time.sleep(0.5)
    before = session.screenshot()
    session.xdotool("mousemove", ox + 150, oy + 60)
    session.xdotool("mousemove", ox + 152, oy + 61)
    box = [(x, y) for y in range(oy + 70, oy + 110) for x in range(ox + 120, ox + 520)]

    def shown():
        image = session.screenshot()
        changed = sum(1 for x, y in box if image.pixel(x, y) != before.pixel(x, y))
        return image if changed > 1000 else None
    image = wait_for("the screen's tooltip", shown, timeout=8, interval=0.2)
    time.sleep(0.3)
    image = session.screenshot()
    session.xdotool("mousemove", ox + 380, oy + 110)
    return [image.pixel(x, y) for x, y in box]


def scenario_window(session, report, picture, name, suite):
    out = tempfile.mkdtemp(dir=session.dir, prefix="codes")
    found = {}
    program = Program(session, "codes.log")
    try:
        def copied():
            suite.wait_for_picture(session, program, picture, flat=True)
            suite.press(session, program, "n")
            suite.wait_for_new_sound(session, program, picture)
            first_tip = screen_tooltip(session, program)
            before = suite.trace_positions(session, program, picture)
            suite.press(session, program, "n")
            wait_for("the second sound", lambda: suite.trace_positions(
                session, program, picture) != before)
            check(screen_tooltip(session, program) != first_tip,
                  "the screen's tooltip did not change with the sound")
            suite.press(session, program, "ctrl+c")
            found["code"] = wait_for("a code on the clipboard", lambda: CODE.match(
                clipboard(session, suite)) and clipboard(session, suite))
            found["wav"] = suite.save_by_key(session, program, os.path.join(out, "window.wav"))
            read_wav(os.path.join(out, "window.wav"))
        if not report.case(name, "Ctrl+C copies the sound's code; the tooltip follows the sound",
                           copied):
            return

        def copy_while_held():
            # A clipboard manager opens the clipboard for a moment after every change: a
            # Ctrl+C that comes then waits for it and is not lost.
            before = suite.trace_positions(session, program, picture)
            suite.press(session, program, "n")
            wait_for("a new sound", lambda: suite.trace_positions(
                session, program, picture) != before)
            log = os.path.join(session.dir, "holder.log")
            holder = session.spawn(["wine", suite.build_tool(session, os.path.join(
                "tests", "e2e", "windows", "plinkbox-clipboard-text.exe")), "--hold", "150"],
                "holder.log")
            wait_for("another program holding the clipboard",
                     lambda: b"held" in open(log, "rb").read(), interval=0.02)
            suite.press(session, program, "ctrl+c")
            holder.wait(timeout=30)
            wait_for("the new sound's code on the clipboard", lambda: CODE.match(
                clipboard(session, suite)) and clipboard(session, suite) != found["code"])
        report.case(name, "Ctrl+C waits for a program that holds the clipboard a moment",
                    copy_while_held)

        def command_line():
            path = os.path.join(out, "line")
            status, lines, err = run_cli(session, ["--code", found["code"], "--output",
                                                   suite.windows_path(path)])
            check(status == 0 and err == "", "status %d, %r" % (status, err))
            check(lines == [suite.windows_path(path) + ".wav"], "printed %r" % lines)
            check(suite.file_bytes(path + ".wav") == found["wav"], "another file")
        report.case(name, "the command line makes the window's file from the copied code",
                    command_line)

        def stray_paste():
            before = suite.trace_positions(session, program, picture)
            put_on_clipboard(session, suite, "not a code")
            suite.press(session, program, "ctrl+v")
            time.sleep(0.6)
            check(suite.trace_positions(session, program, picture) == before,
                  "a stray paste changed the sound")
            check(not session.windows_named("^Can't"), "a stray paste brought up a box")
        report.case(name, "anything else pasted does nothing", stray_paste)
    finally:
        program.stop()
    if "code" not in found:
        return

    program = Program(session, "codes-paste.log")
    try:
        def pasted():
            suite.wait_for_picture(session, program, picture, flat=True)
            put_on_clipboard(session, suite, found["code"].upper())
            suite.press(session, program, "ctrl+v")
            suite.wait_for_new_sound(session, program, picture)
            check(suite.save_by_key(session, program, os.path.join(out, "pasted.wav")) ==
                  found["wav"], "another sound")
        report.case(name, "Ctrl+V of the code in a fresh window brings the same sound", pasted)
    finally:
        program.stop()

    program = CodedProgram(session, "codes-opened.log", ["--code", found["code"]])
    try:
        def opened():
            suite.wait_for_new_sound(session, program, picture)
            check(suite.save_by_key(session, program, os.path.join(out, "opened.wav")) ==
                  found["wav"], "another sound")
        report.case(name, "a window opened with --code shows that sound", opened)
    finally:
        program.stop()


def scenario_command_line(session, report, name, suite):
    out = tempfile.mkdtemp(dir=session.dir, prefix="exported")
    exported = []

    def help_and_version():
        status, lines, err = run_cli(session, ["--help"])
        check(status == 0 and err == "" and lines[0] == "Usage: plinkbox [OPTION]...",
              "--help: %d %r %r" % (status, lines[:1], err))
        check(len(re.findall(r"^\s+-\w, --\w+", "\n".join(lines), re.M)) == 7,
              "--help does not list the seven options")
        status, lines, err = run_cli(session, ["--version"])
        check(status == 0 and len(lines) == 1 and re.match(r"^plinkbox \d+\.\d+\.\d+$", lines[0]),
              "--version: %d %r %r" % (status, lines, err))
    report.case(name, "--help and --version write to the console", help_and_version)

    def export():
        status, lines, err = run_cli(session, ["--export", suite.windows_path(out),
                                               "--count", "20"])
        check(status == 0 and err == "", "status %d, %r" % (status, err))
        check(len(set(lines)) == 20, "printed %d paths" % len(set(lines)))
        for line in lines:
            match = re.match(r"^.*\\plinkbox-(a[0-9a-z]{8})\.wav$", line)
            check(match and CODE.match(match.group(1)), "printed " + line)
            path = os.path.join(out, "plinkbox-%s.wav" % match.group(1))
            check(any(read_wav(path)), path + " is silence")  # soxi reads it too
            exported.append((match.group(1), path))
        check(len(os.listdir(out)) == 20, "the folder holds %d files" % len(os.listdir(out)))
    if not report.case(name, "20 sounds exported, read as 1 s of 44.1 kHz 16-bit mono", export):
        return

    def again():
        again_dir = tempfile.mkdtemp(dir=session.dir, prefix="again")
        for code, path in exported:
            copy = os.path.join(again_dir, code)
            status, _, err = run_cli(session, ["-c", code, "-o", suite.windows_path(copy)])
            check(status == 0, "%s: %s" % (code, err))
            check(suite.file_bytes(copy + ".wav") == suite.file_bytes(path), code + " differs")
    report.case(name, "each name's code makes the same bytes again", again)

    code = exported[0][0]
    mistyped = code[:3] + ("x" if code[3] != "x" else "y") + code[4:]
    blocker = os.path.join(session.dir, "a-file")
    with open(blocker, "w") as f:
        f.write("x")
    missing = suite.windows_path(os.path.join(session.dir, "none", "f"))
    cases = [
        (["--bogus"], 2, "unknown option --bogus (plinkbox --help lists the options)"),
        (["--code", mistyped], 2, "'%s' is not a sound's code (nine letters and digits, "
         "such as a0000001s)" % mistyped),
        (["--export", "x", "--count", "many"], 2,
         "--count takes a whole number from 1 to 999999999, not 'many'"),
        (["--output", "f"], 2, "--output and --play need --code"),
        (["--export", suite.windows_path(os.path.join(blocker, "in"))], 1,
         "cannot make the folder '%s'" % suite.windows_path(os.path.join(blocker, "in"))),
        (["--code", code, "--output", missing], 1,
         "cannot write '%s.wav': access denied, or no such folder" % missing),
        (["--code", code, "--play"], 1, "no sound output to play on"),
    ]
    # Names Windows gives to a device or changes, refused before anything is written.
    names = tempfile.mkdtemp(dir=session.dir, prefix="names")
    long_name = "n" * 300
    for given, shown, why in (
            ("NUL", "NUL.wav", "Windows keeps that name for a device"),
            ("nul.wav", "nul.wav", "Windows keeps that name for a device"),
            ("LPT1.txt", "LPT1.txt", "Windows keeps that name for a device"),
            ("take.", "take.", "Windows drops a dot or a space at the end of a name"),
            (long_name, long_name + ".wav",
             "the name is longer than the 255 characters Windows allows")):
        folder = suite.windows_path(names)
        cases.append((["--code", code, "--output", folder + "\\" + given], 2,
                      "cannot save as '%s\\%s': %s" % (folder, shown, why)))
    for arguments, status, message in cases:
        def error():
            got, lines, err = run_cli(session, arguments)
            check(got == status, "exit status %d, not %d" % (got, status))
            check(lines == [], "printed %r" % lines)
            check(err == "plinkbox: %s\n" % message, "said %r" % err)
        report.case(name, "%s: status %d and its line" % (" ".join(arguments), status), error)

    report.case(name, "the refused names left no file", lambda: check(
        os.listdir(names) == [], "the folder holds %s" % os.listdir(names)))

    read_only = os.path.join(session.dir, "codes-read-only")

    def unwritable():
        check(session.mount_read_only(read_only), "no read-only folder can be made")
        got, lines, err = run_cli(session, ["--export", suite.windows_path(read_only)])
        check(got == 1 and lines == [], "status %d, printed %r" % (got, lines))
        check(re.match(r"^plinkbox: cannot write '%s\\plinkbox-a[0-9a-z]{8}\.wav': access "
                       r"denied, or no such folder\n$" % re.escape(suite.windows_path(
                           read_only)), err), "said %r" % err)
    report.case(name, "a folder nobody may write: status 1 and its line", unwritable)

    if os.geteuid() != 0:
        print("[info] %s: a full disk not tried: mounting a small tmpfs needs root" % name)
        return
    full = os.path.join(session.dir, "codes-full")

    def full_disk():
        os.makedirs(full)
        check(subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", full]
                             ).returncode == 0, "no small tmpfs can be mounted")
        session.mounts.append(full)
        descriptor = os.open(os.path.join(full, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        for chunk in (b"\xAA" * 4096, b"\xAA"):  # to the last byte
            try:
                while os.write(descriptor, chunk) > 0:
                    pass
            except OSError:
                pass
        os.close(descriptor)
        got, lines, err = run_cli(session, ["--export", suite.windows_path(full)])
        check(got == 1 and lines == [], "status %d, printed %r" % (got, lines))
        check(re.match(r"^plinkbox: cannot write '%s\\plinkbox-a[0-9a-z]{8}\.wav': the disk "
                       r"may be full or gone\n$" % re.escape(suite.windows_path(full)), err),
              "said %r" % err)
        check(os.listdir(full) == ["filler"], "a partial file was left: %s" % os.listdir(full))
    report.case(name, "a full disk: status 1 and its line, no partial file", full_disk)


def scenario_play(session, report, name, suite):
    out = tempfile.mkdtemp(dir=session.dir, prefix="played")
    capture = suite.Capture(os.path.join(session.dir, "codes-capture.raw"))
    session.use_audio("alsa", capture.path)
    try:
        def play():
            path = os.path.join(out, "sound")
            status, _, err = run_cli(session, ["--code", "a3zzzzzzk", "--output",
                                               suite.windows_path(path)])
            check(status == 0, err)
            samples = read_wav(path + ".wav")
            # Wine's ALSA file is written anew by each program that opens it.
            if os.path.exists(capture.path):
                os.remove(capture.path)
            start = 0
            status, lines, err = run_cli(session, ["--code", "a3zzzzzzk", "--play"])
            check(status == 0 and lines == [] and err == "", "status %d %r %r"
                  % (status, lines, err))
            # What the program handed Wine reaches the capture at a sound card's pace, so the
            # last of it may come a little after the program has ended.
            capture.wait_sound(start)
            left = capture.left(start)
            at = next(i for i, v in enumerate(left) if v != 0)
            lead = next(i for i, v in enumerate(samples) if v != 0)
            capture.wait_past(start + at - lead, SAMPLES)
            left = capture.left(start)
            suite.expect_heard(left, at - lead, samples, SAMPLES, start)
        report.case(name, "--play plays the whole sound before it ends", play)
    finally:
        session.use_audio("")


def run(session, report, picture, wanted, suite):
    """The scenarios whose names `wanted` takes, on the session as it is (no window manager,
    no audio driver); `suite` is the suite's module, for its helpers."""
    if wanted(SCENARIOS[0]):
        scenario_window(session, report, picture, SCENARIOS[0], suite)
    if wanted(SCENARIOS[1]):
        scenario_command_line(session, report, SCENARIOS[1], suite)
    if wanted(SCENARIOS[2]):
        scenario_play(session, report, SCENARIOS[2], suite)

#!/usr/bin/env python3
"""End-to-end scenarios of sound codes and the command line, with the real Linux program: a
code copied from the window's clipboard makes the same file on the command line and in a fresh
window; exported sounds read by an independent reader; every error's line and exit status.

Usage: codes_e2e.py --program PATH SCENARIO
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (Program, TestFailure, check, find_sound, load_skin, read_capture,  # noqa: E402
                     read_wav, require_tools, trace_pixels, wait_for)
from facts import NEXT, PROBE, REPO, ROOT_COLOUR, SAMPLE_RATE, WAV_BYTES, WINDOW_CLASS  # noqa: E402
from plinkbox_e2e import (NO_MOUNTS, SKIP_CODE, close_and_check_exit, file_bytes,  # noqa: E402
                          fill_up, mount_tmpfs, press_in, printed, private_mounts_refused,
                          run_on_desktop, save_by_key, under_ci, wait_new_trace)

CODE = re.compile(r"^a[0-3][0-9a-hjkmnp-tv-z]{7}$")
SCREEN_POINT = (150, 135)  # on the screen, under its tooltip, on no control
NOT_RUN = []


def start_with(desktop, binary, arguments):
    """The real program started with `arguments`, once its window shows its first frame."""
    program = Program.__new__(Program)
    program._start(desktop, [binary] + list(arguments), desktop.program_env())
    program.window = desktop.wait_window(wm_class=WINDOW_CLASS, timeout=30)
    wait_for("the first frame", lambda: program.on_screen_pixel(*PROBE) != ROOT_COLOUR)
    return program


def sound_code(state):
    """The code of `state`, worked out here apart from the program's own code: the generator
    letter, the state in 7 characters, and the check over GF(32) (x^5 + x^2 + 1)."""
    alphabet = "0123456789abcdefghjkmnpqrstvwxyz"

    def product(a, b):
        p = 0
        while b:
            if b & 1:
                p ^= a
            a <<= 1
            if a & 0x20:
                a ^= 0x25
            b >>= 1
        return p
    symbols = [10] + [(state >> (5 * (6 - i))) & 31 for i in range(7)]
    check_symbol, weight = 0, 2
    for symbol in symbols:
        check_symbol ^= product(weight, symbol)
        weight = product(weight, 2)
    return "".join(alphabet[v] for v in symbols + [check_symbol])


def run_cli(desktop, binary, arguments, display=False, env=None, timeout=60):
    """Runs the program's command line to its end: (exit status, stdout lines, stderr text)."""
    run_env = desktop.program_env(env)
    if not display:
        run_env.pop("DISPLAY", None)
    result = subprocess.run([binary] + arguments, env=run_env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return result.returncode, result.stdout.decode().splitlines(), result.stderr.decode()


def clipboard(desktop):
    return desktop.run(["xclip", "-o", "-selection", "clipboard"], check_rc=False).decode()


def put_on_clipboard(desktop, text):
    """xclip keeps serving the selection from a process of its own until another owner takes
    it; that process is the desktop's, stopped with it."""
    process = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet"],
                               env=desktop.base_env(), start_new_session=True,
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    desktop.processes.append(process)
    process.stdin.write(text.encode())
    process.stdin.close()
    wait_for("the clipboard to hold " + text, lambda: clipboard(desktop) == text)


def tooltip_shot(desktop, program):
    """The screen's tooltip as it shows under the pointer, as pixels: it is a window of its
    own, below the pointer."""
    ox, oy = program.origin()
    desktop.xdotool("mousemove", ox + 380, oy + 120)  # off the screen, on no control
    time.sleep(0.3)
    desktop.xdotool("mousemove", ox + SCREEN_POINT[0], oy + SCREEN_POINT[1])
    desktop.xdotool("mousemove", ox + SCREEN_POINT[0] + 2, oy + SCREEN_POINT[1] + 1)

    def tip():
        found = [w for w in desktop.find_windows(wm_class="plinkboxwc") if w != program.window
                 and "TOOLTIP" in desktop.run(["xprop", "-id", str(w),
                                               "_NET_WM_WINDOW_TYPE"]).decode()]
        return found[0] if found else None
    window = wait_for("the screen's tooltip", tip)
    time.sleep(0.3)  # drawn
    x, y, width, height = desktop.geometry(window)
    check(width > 200, "the screen's tooltip is only %d pixels wide" % width)
    shot = desktop.screenshot()
    return [shot.pixel(x + i, y + j) for j in range(height) for i in range(width)]


# ---- the window -------------------------------------------------------------------------

def scenario_codes(desktop, binary):
    """A sound made in the window, its code copied with Ctrl+C, made again on the command line,
    by Ctrl+V in a fresh window and in a window opened on the code: the same file each time."""
    require_tools("the sound codes' scenario", ["xclip"])
    skin = load_skin()
    saves = os.path.join(desktop.dir, "saves")
    os.makedirs(saves)
    program = Program(desktop, binary)
    press_in(program, "n")
    trace = wait_new_trace(program, skin, set())
    first_tip = tooltip_shot(desktop, program)
    press_in(program, "n")
    trace = wait_new_trace(program, skin, trace)
    check(tooltip_shot(desktop, program) != first_tip,
          "the screen's tooltip did not change with the sound")
    press_in(program, "ctrl+c")
    code = wait_for("a code on the clipboard", lambda: CODE.match(clipboard(desktop)) and
                    clipboard(desktop))
    window_wav = save_by_key(desktop, program, os.path.join(saves, "window.wav"))
    read_wav(os.path.join(saves, "window.wav"))

    # The command line, from the code the window copied.
    status, out, err = run_cli(desktop, binary, ["--code", code, "--output",
                                                 os.path.join(saves, "line")])
    check(status == 0 and err == "", "--code --output: status %d, %r" % (status, err))
    check(out == [os.path.join(saves, "line.wav")], "--code --output printed %r" % out)
    check(file_bytes(os.path.join(saves, "line.wav")) == window_wav,
          "the command line's file is not the window's")

    # A stray paste does nothing; a code pasted is a new sound, as Next! makes one.
    put_on_clipboard(desktop, "not a code")
    press_in(program, "ctrl+v")
    time.sleep(0.5)  # what a paste would have done by now: its pause is 0.1 s
    check(trace_pixels(program.frame(), skin) == trace, "a stray paste changed the sound")
    check(printed(program) == b"", "a stray paste made the program print")
    close_and_check_exit(program)

    program = Program(desktop, binary)
    put_on_clipboard(desktop, code.upper() + "\n")
    press_in(program, "ctrl+v")
    wait_new_trace(program, skin, set())
    check(save_by_key(desktop, program, os.path.join(saves, "pasted.wav")) == window_wav,
          "Ctrl+V of the code in a fresh window made another sound")
    # It is the newest: forward does nothing, N makes another.
    press_in(program, "ctrl+y")
    time.sleep(0.4)
    check(save_by_key(desktop, program, os.path.join(saves, "pasted-2.wav")) == window_wav,
          "the pasted sound is not the newest in the history")
    close_and_check_exit(program)

    program = start_with(desktop, binary, ["--code", code])
    wait_for("the code's trace", lambda: sum(
        y != 135 for _, y in trace_pixels(program.frame(), skin)) > 200)
    check(save_by_key(desktop, program, os.path.join(saves, "opened.wav")) == window_wav,
          "the window opened on the code shows another sound")
    press_in(program, "ctrl+c")
    wait_for("the opened sound's code on the clipboard", lambda: clipboard(desktop) == code)
    close_and_check_exit(program)


def serve_clipboard(desktop, data, target="UTF8_STRING"):
    """An xclip process that owns the clipboard and serves `data` (bytes) as `target` alone,
    once it answers; it is the desktop's, stopped with it."""
    process = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet", "-t", target],
                               env=desktop.base_env(), start_new_session=True,
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    desktop.processes.append(process)
    process.stdin.write(data)
    process.stdin.close()
    wait_for("the clipboard to serve %r" % data, lambda: desktop.run(
        ["xclip", "-o", "-selection", "clipboard", "-t", target], check_rc=False) == data)
    return process


def still_drawing(program):
    """Whether the window goes on making frames: the trace takes new shades at every one."""
    first = program.frame().data
    return wait_for("a new frame", lambda: program.frame().data != first, timeout=3)


def scenario_paste(desktop, binary):
    """A clipboard owner that does not answer holds nothing up: the window goes on drawing and
    taking clicks and keys, the late answer loses to what the user did since, and a signal
    still ends the program at once. Data that is not text says nothing on stderr; text is read
    up to its first NUL, as on every system."""
    require_tools("the paste scenario", ["xclip"])
    skin = load_skin()
    code = sound_code(0x6D2B79F5)
    opened = start_with(desktop, binary, ["--code", code])
    code_trace = wait_new_trace(opened, skin, set())
    close_and_check_exit(opened)

    program = Program(desktop, binary)
    press_in(program, "n")
    trace = wait_new_trace(program, skin, set())
    owner = serve_clipboard(desktop, code.encode())
    os.kill(owner.pid, signal.SIGSTOP)
    try:
        press_in(program, "ctrl+v")
        time.sleep(0.3)
        check(still_drawing(program), "the window stopped drawing while the clipboard's owner "
              "did not answer")
        press_in(program, "n")
        trace = wait_new_trace(program, skin, trace)
        program.click(*NEXT)
        trace = wait_new_trace(program, skin, trace)
    finally:
        os.kill(owner.pid, signal.SIGCONT)
    # The owner answers now; the N pressed since wins.
    time.sleep(1.0)
    check(trace_pixels(program.frame(), skin) == trace, "a late paste replaced the sound made "
          "after it was asked for")

    for data, target in ((b"\xff\xfe\x00\xd8\xc3(", "UTF8_STRING"),
                         (b"\x89PNG\r\n\x1a\n\x00\x00", "image/png"),
                         (code.encode() + b"x\x00", "UTF8_STRING")):
        serve_clipboard(desktop, data, target)
        press_in(program, "ctrl+v")
        time.sleep(0.5)  # what a paste would have done by now: its pause is 0.1 s
        check(trace_pixels(program.frame(), skin) == trace, "pasting %r changed the sound" % data)
        check(printed(program) == b"", "pasting %r made the program print %r"
              % (data, printed(program)))

    serve_clipboard(desktop, code.encode() + b"\x00junk")
    press_in(program, "ctrl+v")
    wait_for("the pasted code's trace", lambda: trace_pixels(program.frame(), skin) == code_trace)

    # A paste still waiting does not keep a signal from ending the program.
    owner = serve_clipboard(desktop, sound_code(7).encode())
    os.kill(owner.pid, signal.SIGSTOP)
    try:
        press_in(program, "ctrl+v")
        time.sleep(0.3)
        program.process.send_signal(signal.SIGTERM)
        try:
            status = program.process.wait(5)
        except subprocess.TimeoutExpired:
            raise TestFailure("SIGTERM did not end the program while a paste waited")
    finally:
        os.kill(owner.pid, signal.SIGCONT)
    check(status == 0 and printed(program) == b"", "after SIGTERM: status %d, printed %r"
          % (status, printed(program)))


# ---- the command line -------------------------------------------------------------------

def check_error(result, status, message, what):
    got_status, out, err = result
    check(got_status == status, "%s: exit status %d, not %d" % (what, got_status, status))
    check(out == [], "%s: printed %r on standard output" % (what, out))
    check(err == "plinkbox: " + message + "\n", "%s: said %r, not %r" % (what, err, message))


def scenario_cli(desktop, binary):
    """--help, --version and the man page; 20 sounds exported and read by an independent
    reader, their names' codes making the same bytes again; every error's line and status."""
    status, out, err = run_cli(desktop, binary, ["--help"])
    check(status == 0 and err == "" and out[0] == "Usage: plinkbox [OPTION]...",
          "--help: %d %r %r" % (status, out[:1], err))
    options = re.findall(r"^\s+(-\w), (--\w+)", "\n".join(out), re.M)
    check(len(options) == 7, "--help lists %d options" % len(options))
    with open(os.path.join(REPO, "ports", "linux", "data", "plinkbox.1")) as f:
        manual = f.read().replace("\\-", "-").replace('"', "")
    for short, long in options:
        check(re.search(r"^\.BR %s\s*,\s*%s\b" % (short, long), manual, re.M),
              "the man page lacks %s, %s" % (short, long))
    status, out, err = run_cli(desktop, binary, ["--version"])
    check(status == 0 and len(out) == 1 and re.match(r"^plinkbox \d+\.\d+\.\d+$", out[0]),
          "--version: %d %r %r" % (status, out, err))

    folder = os.path.join(desktop.dir, "exported")
    status, out, err = run_cli(desktop, binary, ["--export", folder, "--count", "20"])
    check(status == 0 and err == "", "--export: status %d, %r" % (status, err))
    check(len(out) == 20 and len(set(out)) == 20, "--export printed %d paths" % len(out))
    check(sorted(os.listdir(folder)) == sorted(os.path.basename(p) for p in out),
          "the folder holds other files than the paths printed")
    again = os.path.join(desktop.dir, "again")
    os.makedirs(again)
    for path in out:
        name = os.path.basename(path)
        match = re.match(r"^plinkbox-(.*)\.wav$", name)
        check(match and CODE.match(match.group(1)), "an exported file is named " + name)
        samples = read_wav(path)  # soxi: 1 s, 44.1 kHz, mono, 16-bit
        check(any(samples), name + " is silence")
        copy = os.path.join(again, name)
        # Short options as getopt's users write them, their values attached.
        status, _, err = run_cli(desktop, binary, ["-c" + match.group(1), "-o" + copy])
        check(status == 0, "making %s again: %s" % (name, err))
        check(file_bytes(copy) == file_bytes(path), name + " made again differs")

    code = os.path.basename(out[0])[len("plinkbox-"):-len(".wav")]
    mistyped = code[:3] + ("x" if code[3] != "x" else "y") + code[4:]
    blocker = os.path.join(desktop.dir, "a-file")
    with open(blocker, "w") as f:
        f.write("x")
    cases = [
        (["--bogus"], 2, "unknown option --bogus (plinkbox --help lists the options)"),
        (["sounds"], 2, "unexpected argument sounds (plinkbox --help lists the options)"),
        (["--code", mistyped], 2, "'%s' is not a sound's code (nine letters and digits, "
         "such as a0000001s)" % mistyped),
        (["--export", folder, "--count", "0"], 2,
         "--count takes a whole number from 1 to 999999999, not '0'"),
        (["--export"], 2, "--export needs a value"),
        (["--play"], 2, "--output and --play need --code"),
        (["--export", folder, "--code", code], 2,
         "--export makes new sounds: it takes no --code, --output or --play"),
        (["--export", os.path.join(blocker, "in")], 1,
         "cannot make the folder '%s'" % os.path.join(blocker, "in")),
        (["--code", code, "--output", os.path.join(desktop.dir, "none", "f")], 1,
         "cannot write '%s': access denied, or no such folder"
         % os.path.join(desktop.dir, "none", "f.wav")),
        (["--code", code, "--play"], 1, "no sound output to play on"),
        (["--code", code, "--output", "/dev/null"], 1, "cannot write '/dev/null': not a regular "
         "file"),
        (["--code", code, "--output", desktop.dir], 2, "--output needs a file's name, not a "
         "folder's"),
        (["--code", code, "--output", os.path.join(desktop.dir, "..")], 2, "--output needs a "
         "file's name, not a folder's"),
        (["--export", ""], 2, "--export needs a folder's name"),
        (["-c" + code, "--code", code], 2, "--code is given more than once"),
        (["-c", code, "--", "-p"], 2, "unexpected argument -p (plinkbox --help lists the "
         "options)"),
    ]
    before = sorted(os.listdir(desktop.dir))
    for arguments, status, message in cases:
        check_error(run_cli(desktop, binary, arguments, env={"PULSE_SERVER": "unix:/nonexistent"}),
                    status, message, " ".join(arguments))
    check(sorted(os.listdir(desktop.dir)) == before, "a failed command left a file behind")

    # Output that does not get where it was sent is a failure, said on stderr.
    lost = os.path.join(desktop.dir, "lost")
    run_env = desktop.program_env()
    run_env.pop("DISPLAY", None)
    for where in ("/dev/full", "a closed stdout"):
        for arguments in (["--help"], ["--version"], ["--export", lost, "-n", "3"],
                          ["--code", code, "--output", os.path.join(lost, "one")]):
            what = "%s with %s" % (" ".join(arguments), where)
            with open("/dev/full", "w") as full:
                closed = where != "/dev/full"
                result = subprocess.run(
                    [binary] + arguments, env=run_env, stdin=subprocess.DEVNULL,
                    stdout=None if closed else full, stderr=subprocess.PIPE, timeout=60,
                    preexec_fn=(lambda: os.close(1)) if closed else None)
            check(result.returncode == 1 and
                  result.stderr == b"plinkbox: cannot write to standard output\n",
                  "%s: status %d, %r" % (what, result.returncode, result.stderr))
    # Each of the two exports stopped at its first file.
    exported = [name for name in os.listdir(lost) if name.startswith("plinkbox-")]
    check(len(exported) <= 2, "an export whose paths were lost went on: %s" % sorted(exported))

    # Exports started together make different sounds: their seeds come from the system's
    # random source, not the millisecond. (That a file of another sound is never replaced is
    # the unit tests' to show: no name can be foreseen here.)
    together = os.path.join(desktop.dir, "together")
    run_env = desktop.program_env()
    run_env.pop("DISPLAY", None)
    exports = [subprocess.Popen([binary, "--export", os.path.join(together, str(i)), "-n", "3"],
                                env=run_env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE) for i in range(30)]
    codes = []
    for export in exports:
        out, err = export.communicate(timeout=60)
        check(export.returncode == 0 and err == b"", "an export started with 29 others: %d %r"
              % (export.returncode, err))
        codes += [os.path.basename(line)[len("plinkbox-"):-len(".wav")]
                  for line in out.decode().splitlines()]
    check(len(codes) == 90 and len(set(codes)) == 90, "30 exports of 3 started together made "
          "%d different sounds of %d" % (len(set(codes)), len(codes)))

    # Ctrl+C stops an export between two files.
    stopped = os.path.join(desktop.dir, "stopped")
    run_env = desktop.program_env()
    run_env.pop("DISPLAY", None)
    export = subprocess.Popen([binary, "--export", stopped, "--count", "999999999"],
                              env=run_env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    for _ in range(50):
        export.stdout.readline()
    export.send_signal(signal.SIGINT)
    _, err = export.communicate(timeout=30)
    check(export.returncode == 1 and err == b"plinkbox: stopped\n",
          "after SIGINT: status %d, %r" % (export.returncode, err))
    names = os.listdir(stopped)
    check(len(names) >= 50 and all(re.match(r"^plinkbox-a[0-9a-z]{8}\.wav$", n) and
                                   os.path.getsize(os.path.join(stopped, n)) == WAV_BYTES
                                   for n in names), "a stopped export left a partial file")

    refused = os.environ.get(NO_MOUNTS)
    if refused:
        NOT_RUN.append("the read-only and the full file system, which need tmpfs mounts: " +
                       refused)
        return
    read_only = os.path.join(desktop.dir, "read-only")
    full = os.path.join(desktop.dir, "full")
    check(mount_tmpfs(read_only, "ro,size=1m") and mount_tmpfs(full, "size=256k"),
          "tmpfs cannot be mounted")
    fill_up(full)
    for folder, why in ((read_only, "access denied, or no such folder"),
                        (full, "the disk may be full or gone")):
        status, out, err = run_cli(desktop, binary, ["--export", folder])
        pattern = r"^plinkbox: cannot write '%s/plinkbox-a[0-9a-z]{8}\.wav': %s\n$" % (
            re.escape(folder), re.escape(why))
        check(status == 1 and out == [] and re.match(pattern, err),
              "--export %s: %d %r %r" % (folder, status, out, err))
    check(os.listdir(full) == ["filler"], "a full disk kept a partial file: %s"
          % os.listdir(full))


def scenario_play(desktop, binary):
    """--play plays the sound on the sound server and ends once it has been heard whole; with
    no sound server to reach it says so and fails."""
    code = sound_code(0x6D2B79F5)
    wav = os.path.join(desktop.dir, "played.wav")
    status, _, err = run_cli(desktop, binary, ["--code", code, "--output", wav])
    check(status == 0, "--output: " + err)
    sound = read_wav(wav)
    recorder = desktop.start_recording()
    started = time.monotonic()
    status, out, err = run_cli(desktop, binary, ["--code", code, "--play"])
    took = time.monotonic() - started
    check(status == 0 and out == [] and err == "", "--play: %d %r %r" % (status, out, err))
    # The recorder may lag the server on a loaded machine, so the sound is looked for until the
    # recording has gone on for two seconds past its end: a --play that ended before its sound
    # had been played closed its stream, and what the server had not played is never heard.
    ended = os.path.getsize(desktop.capture_file) // 4
    wait_for("the recording to go on after --play", lambda: os.path.getsize(
        desktop.capture_file) // 4 >= ended + 2 * SAMPLE_RATE)
    desktop.stop_recording(recorder)
    recording = read_capture(desktop.capture_file)
    check(find_sound(recording, sound) is not None, "the sound was not heard whole by the time "
          "--play ended (after %.2f s)" % took)

    # No sound server and no card, or a way to play that no device has: nothing to play on,
    # said at once rather than played nowhere.
    for name, env in (("without a sound server", {"PULSE_SERVER": "unix:/nonexistent"}),
                      ("with PLINKBOX_AUDIO naming no device", {"PLINKBOX_AUDIO": "none-such"})):
        started = time.monotonic()
        status, out, err = run_cli(desktop, binary, ["--code", code, "--play"], env=env)
        took = time.monotonic() - started
        check(status == 1 and out == [] and err == "plinkbox: no sound output to play on\n",
              "--play %s: %d %r %r after %.2f s" % (name, status, out, err, took))


SCENARIOS = {
    "codes": (scenario_codes, "none-such"),
    "paste": (scenario_paste, "none-such"),
    "cli": (scenario_cli, "none-such"),
    "play": (scenario_play, "pulse"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    function, audio = SCENARIOS[args.scenario]
    # The mounts of the command line's errors vanish with a mount namespace of the test's own.
    if args.scenario == "cli" and "PLINKBOX_E2E_UNSHARED" not in os.environ:
        refused = private_mounts_refused()
        if refused:
            os.environ[NO_MOUNTS] = refused
        else:
            os.environ["PLINKBOX_E2E_UNSHARED"] = "1"
            os.execvp("unshare", ["unshare", "--mount", "--propagation", "private",
                                  sys.executable] + sys.argv)
    failed = run_on_desktop(args.scenario, "none", function, audio, args.program)
    if failed:
        return failed
    if NOT_RUN:
        for case in NOT_RUN:
            print("NOT RUN (%s): %s" % (args.scenario, case))
        if under_ci():
            print("FAILED (%s): under CI every case must run" % args.scenario)
            return 1
        return SKIP_CODE
    print("passed (%s)" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())

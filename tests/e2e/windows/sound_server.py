"""plinkbox.exe's sound as a desktop's sound server hears it: Wine's PulseAudio driver on a
private PulseAudio server with a null sink, whose monitor is recorded in real time. Every sound
played from silence must arrive whole, sample for sample; a second Play restarts it, Next! stops
it; while silent the program holds no stream on the server; after the server is killed and
started again the next Play is heard whole. The click-to-sound latency is reported as a figure.

Run through run.sh (after suite.py); prints "N passed, N failed".
Usage: sound_server.py [--only TEXT] [--host-sound-check PATH] PLINKBOX_EXE
"""

import argparse
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Program, Session  # noqa: E402
from desktop import TestFailure, check, heard_as, read_wav, stop_process, wait_for  # noqa: E402
from facts import CLOSE, NEXT, PLAY, SAMPLES  # noqa: E402
from suite import (Capture, Report, check_made_sound, expect_heard, expect_silent,  # noqa: E402
                   expect_tail, open_save_dialog, sound_edges, wait_dialogs, windows_path)

SCENARIO = "playback through PulseAudio"
RATE = 44100
GAP = 64  # zero frames in a row inside a sound: the stream ran dry there


class RanDry(TestFailure):
    """The stream ran dry for a moment inside the sound: the recording has a gap of silence
    there, or a piece of the sound is missing and what follows is the sound again (PulseAudio
    drops what a client writes late for a moment already played). On a machine with several
    times more work than cores, Wine's own thread that feeds PulseAudio is late now and then,
    whatever the program does (seen with waveOut as well); it says nothing of what the program
    played, and the case is tried again. A program that loses the start of every sound, plays
    the wrong samples or replays old ones fails every try."""


SKIP_LIMIT = RATE // 10  # a piece dropped by a late client is far shorter than this


def expect_whole(left, at, samples, count, start):
    """expect_heard, telling a stream that ran dry from one that played the wrong samples."""
    try:
        expect_heard(left, at, samples, count, start)
    except TestFailure as failure:
        k = next((i for i in range(count) if at + i < len(left)
                  and not heard_as(left[at + i], samples[i])), None)
        if k is None:
            raise failure
        gap = left[at + k:at + k + GAP]
        if len(gap) == GAP and not any(gap) and any(samples[k:k + GAP]):
            raise RanDry("a gap of silence at frame %d, sample %d" % (start + at + k, k))
        probe = left[at + k:at + k + 32]
        later = next((j for j in range(k + 1, min(k + SKIP_LIMIT, len(samples) - 32))
                      if all(heard_as(probe[i], samples[j + i]) for i in range(32))), None)
        if len(probe) == 32 and any(probe) and later is not None:
            raise RanDry("samples %d to %d missing at frame %d" % (k, later - 1,
                                                                  start + at + k))
        raise failure


def start_heard(left, samples, after):
    """The first frame from `after` on where the sound's first samples are heard, or None.
    Found by its start rather than by where the last loud frame puts it, so that a piece the
    stream dropped inside the restarted sound shows as a stream that ran dry there."""
    head = samples[:32]
    return next((k for k in range(after, len(left) - len(head) + 1)
                 if heard_as(left[k], head[0])
                 and all(heard_as(left[k + i], head[i]) for i in range(1, len(head)))), None)


def tried(report, name, body, tries=3):
    for attempt in range(1, tries + 1):
        try:
            return body()
        except RanDry as dry:
            if attempt == tries:
                raise
            report.figure("%s: try %d: %s; trying again" % (name, attempt, dry))


class SoundServer:
    """A PulseAudio server of the session's own (its runtime folder), one null sink "cap" at
    the stream's format, so the monitor holds exactly what the program played."""

    def __init__(self, session):
        self.session = session
        self.process = None
        self.starts = 0

    def start(self):
        self.starts += 1
        s = self.session
        self.process = s.spawn(
            ["pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
             "--disallow-exit", "-n", "--log-target=stderr", "--log-level=error",
             # Without memfd, as on the tests' Linux desktops (tests/e2e/linux/harness.py
             # says why).
             "--enable-memfd=no",
             "--load=module-null-sink sink_name=cap rate=44100 channels=2 format=s16le",
             "--load=module-native-protocol-unix", "--load=module-always-sink"],
            "pulseaudio-%d.log" % self.starts)
        wait_for("the PulseAudio server", lambda: b"cap" in s.run(
            ["pactl", "list", "short", "sinks"], check_rc=False))
        s.run(["pactl", "set-default-sink", "cap"])

    def kill(self):
        self.process.kill()
        self.process.wait(10)
        self.process = None

    def stop(self):
        if self.process is not None:
            stop_process(self.process)
            self.process = None

    def program_streams(self):
        """The program's streams on the server (Wine names the client after the program)."""
        listing = self.session.run(["pactl", "list", "sink-inputs"],
                                   check_rc=False).decode(errors="replace")
        return [e for e in listing.split("Sink Input #")[1:]
                if re.search(r'application.name = "[Pp]linkbox', e)]


class Recording(Capture):
    """parecord of the sink's monitor into a raw s16le stereo file, read as the ALSA capture
    is. Positions are in frames."""

    def __init__(self, session, name, device="cap.monitor"):
        super().__init__(os.path.join(session.dir, name))
        self.session = session
        # A case tried again records under the same name: the last try's file would pass for
        # this recorder's data (its length taken as the start) until parecord truncates it.
        if os.path.exists(self.path):
            os.remove(self.path)
        self.process = session.spawn(
            ["parecord", "--raw", "--device=" + device, "--format=s16le", "--channels=2",
             "--rate=44100", "--latency-msec=20", self.path], name + ".log")
        # Counted as started once data comes: a new server may hold the monitor back a while.
        wait_for("the recording to start", lambda: self.frames() > 0)

    def stop(self):
        stop_process(self.process)


def save_sound(session, program, out, name):
    """Next!, then the new sound saved under a name not used before (a case tried again saves
    again): returns its samples."""
    taken = len([f for f in os.listdir(out) if f.startswith(name)])
    name = "%s-%d" % (name, taken + 1)
    program.click(*NEXT)
    open_save_dialog(session, program)
    session.type_text(windows_path(os.path.join(out, name)))
    session.xdotool("key", "Return")
    path = os.path.join(out, name + ".wav")
    wait_for(path, lambda: os.path.exists(path) and os.path.getsize(path) > 44)
    wait_dialogs(session, 0, "the dialog to close")
    samples = read_wav(path)
    check_made_sound(samples)
    return samples


def play_from_silence(program, server, recording, samples, during=None):
    """A Play while the device sleeps: the whole sound, sample for sample, silence around it,
    and the device asleep again afterwards. Returns the latency in ms: from the recording's
    length when the click was sent to the sound's first frame (the recorder's own lag of up to
    its 20 ms fragment included). `during` is called once the sound is heard."""
    wait_for("the device to sleep (no stream on the server)",
             lambda: not server.program_streams())
    start = recording.frames()
    program.click(*PLAY)
    recording.wait_sound(start)
    if during is not None:
        during()
    first, _ = sound_edges(recording.left(start), samples)
    recording.wait_past(start + first + SAMPLES, RATE // 2)
    left = recording.left(start)
    expect_silent(left, 0, first, start, "before the sound")
    expect_whole(left, first, samples, SAMPLES, start)
    expect_silent(left, first + SAMPLES, len(left), start, "after the sound")
    return first * 1000.0 / RATE


def scenario_sound_server(session, report, name):
    server = SoundServer(session)
    server.start()
    session.set_registry(r"HKCU\Software\Wine\Drivers", "Audio", "pulse")
    session.use_window_manager(False)
    recording = Recording(session, "monitor-1.raw")
    out = tempfile.mkdtemp(dir=session.dir, prefix="played")
    program = Program(session, "sound-server.log")
    sound = {}
    try:
        def sleeps_at_start():
            # The output opens at start-up, plays its silent ring and then lets the device go.
            wait_for("the device to sleep", lambda: not server.program_streams())
            left = recording.left(0)
            expect_silent(left, 0, len(left), 0, "before any Play")
        report.case(name, "no stream on the server while nothing has played", sleeps_at_start)

        def saved():
            sound["samples"] = save_sound(session, program, out, "played")
        if not report.case(name, "the sound to play is saved", saved):
            return
        samples = sound["samples"]

        def from_silence():
            # Each Play is tried again on its own: a stream that ran dry in one of the three
            # says nothing of the other two.
            latencies = [tried(report, name, lambda: play_from_silence(
                program, server, recording, samples)) for _ in range(3)]
            report.figure("%s: click Play while silent -> first sound: %s ms" % (
                name, ", ".join("%.0f" % ms for ms in latencies)))
        report.case(name, "three Plays from silence are each heard whole, sample for sample, "
                    "and the device sleeps between them", from_silence)

        def interrupted(playing, second_click):
            """Plays `playing`, the current sound; once it is heard, clicks again. Returns the
            recording from before the Play, where it starts, and how many of the sound's frames
            were heard at the second click."""
            start = recording.frames()
            program.click(*PLAY)
            recording.wait_sound(start)
            at_click = recording.frames()
            second_click()
            recording.wait_past(at_click, 3 * SAMPLES)
            left = recording.left(start)
            return start, left, at_click - start - sound_edges(left, playing)[0]

        def restart():
            start, left, heard_at_click = interrupted(samples,
                                                      lambda: session.xdotool("click", "1"))
            first, _ = sound_edges(left, samples)
            again = start_heard(left, samples, first + 1)
            check(again is not None, "the second Play did not restart the sound")
            cut = again - first
            check(cut < SAMPLES, "the second Play restarted the sound only after its end")
            expect_silent(left, 0, first, start, "before the sound")
            expect_whole(left, first, samples, cut, start)
            expect_whole(left, again, samples, SAMPLES, start)
            expect_tail(left, again + SAMPLES, start)
            report.figure("%s: restart heard %.0f ms after the click (clicked %d frames in)" %
                          (name, (cut - heard_at_click) * 1000.0 / RATE, heard_at_click))
        report.case(name, "Play while playing cuts the sound and plays it again from its start",
                    lambda: tried(report, name, restart))

        def next_stops():
            # The Next! of a try before made a sound nobody saved: a try again plays one saved.
            if sound.get("made_by_next"):
                sound["samples"] = save_sound(session, program, out, "before-next")
            playing = sound["samples"]
            ox, oy = program.origin()
            sound["made_by_next"] = True
            start, left, heard_at_click = interrupted(playing, lambda: session.xdotool(
                "mousemove", ox + NEXT[0], oy + NEXT[1], "click", "1"))
            first, _ = sound_edges(left, playing)
            end = max(k for k, v in enumerate(left) if v != 0) + 1
            last_loud = max(i for i, w in enumerate(playing) if w != 0)
            check(end - first <= last_loud, "the whole sound played after Next!")
            expect_silent(left, 0, first, start, "before the sound")
            expect_whole(left, first, playing, end - first, start)
            expect_tail(left, end, start)
        report.case(name, "Next! while playing stops the sound, and the new one does not play",
                    lambda: tried(report, name, next_stops))

        def default_changed():
            # A second sink made the default while the program is silent: the next Play opens
            # the default device anew and is heard there whole, from a stream on that sink.
            # (PulseAudio moves the recorder of the old sink's monitor along with the default,
            # so the old monitor's recording cannot tell where the sound went.)
            fresh = save_sound(session, program, out, "on-other")
            module = session.run(["pactl", "load-module", "module-null-sink", "sink_name=other",
                                  "rate=44100", "channels=2", "format=s16le"]).decode().strip()
            try:
                session.run(["pactl", "set-default-sink", "other"])
                sinks = session.run(["pactl", "list", "short", "sinks"]).decode().splitlines()
                other_index = next(line.split()[0] for line in sinks if line.split()[1] == "other")
                other = Recording(session, "other.raw", device="other.monitor")
                streams_on = []

                def where():
                    streams_on.extend(re.findall(r"^\s*Sink: (\d+)$", e, re.M)[0]
                                      for e in server.program_streams())
                try:
                    latency = play_from_silence(program, server, other, fresh, during=where)
                finally:
                    other.stop()
                check(streams_on == [other_index], "the program's streams were on sinks %s, "
                      "not only on the new default %s" % (streams_on, other_index))
                report.figure("%s: on the new default device, first sound %.0f ms after the "
                              "click" % (name, latency))
            finally:
                session.run(["pactl", "set-default-sink", "cap"])
                session.run(["pactl", "unload-module", module], check_rc=False)
        report.case(name, "a Play after the default device changed is heard whole on the new "
                    "one",
                    lambda: tried(report, name, default_changed))

        def server_restarted():
            nonlocal recording
            again = save_sound(session, program, out, "again")
            # Killed while a sound plays, the worst moment: the stream dies under the device.
            program.click(*PLAY)
            wait_for("the program's stream", lambda: server.program_streams())
            recording.stop()
            server.kill()
            program.click(*NEXT)  # the window goes on without a server
            check(program.running(), "the program ended with its sound server")
            server.start()
            recording = Recording(session, "monitor-%d.raw" % server.starts)
            # The lost device plays the rest of the sound into nothing and then sleeps; the
            # sound Next! made is the one played now. It is saved first, to compare.
            again = save_sound(session, program, out, "after-restart")
            latency = play_from_silence(program, server, recording, again)
            report.figure("%s: after the server came back, first sound %.0f ms after the click"
                          % (name, latency))
        report.case(name, "after the sound server is killed and started again, the next Play "
                    "is heard whole",
                    lambda: tried(report, name, server_restarted))

        def close():
            program.click(*CLOSE)
            check(program.wait_exit() == 0, "nonzero exit code")
        report.case(name, "closes", close)
    finally:
        program.stop()
        recording.stop()
        server.stop()
        session.set_registry(r"HKCU\Software\Wine\Drivers", "Audio", "")


def main():
    parser = argparse.ArgumentParser(prog="run.sh")
    parser.add_argument("exe", help="plinkbox.exe of the windows-release build")
    parser.add_argument("--host-sound-check", help="not used here")
    parser.add_argument("--only", metavar="TEXT", default="",
                        help="run only the scenarios whose name contains TEXT")
    args = parser.parse_args()
    if args.only not in SCENARIO:
        return 2
    started = time.monotonic()
    report = Report()
    session = None
    try:
        session = Session(args.exe)
        scenario_sound_server(session, report, SCENARIO)
    except TestFailure as failure:
        report.failed += 1
        print("[FAIL] set-up: %s" % failure, flush=True)
    finally:
        if session is not None:
            session.close()
    print("%d passed, %d failed (%.0f s)" % (report.passed, report.failed,
                                             time.monotonic() - started))
    return 0 if report.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

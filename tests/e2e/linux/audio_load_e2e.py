#!/usr/bin/env python3
"""Every sound is heard whole on a busy machine: the program plays its sound many times, each
time from silence (its stream corked again), while a CPU hog at normal priority runs on every
core, and the PulseAudio null sink's monitor, which is what screen recorders and streaming
programs record, must hold each sound sample for sample from its first value.

The threads that feed the device ask for real-time scheduling, as a desktop's audio clients
do: with --realtime granted (the default) the test checks that they got it wherever the system
lets this process have it (root, or an RLIMIT_RTPRIO above 0); with --realtime refused the
program runs without the right (no CAP_SYS_NICE, RLIMIT_RTPRIO 0, no rtkit), its threads must
be ordinary ones, and every sound must still be whole.

Prints the click -> sound delay of each Play (median and range), the starts lost, and for each
lost start how many samples were missing.

Usage: audio_load_e2e.py --program PATH [--sounds N] [--hogs N] [--server pulseaudio|pipewire]
                         [--realtime granted|refused]
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (Program, TestFailure, check, find_sound, heard_as,  # noqa: E402
                     read_wav, silent, wait_for)
from facts import NEXT, PLAY, SAMPLE_RATE, SAMPLES  # noqa: E402
from plinkbox_e2e import close_and_check_exit, save_as, stream_corked  # noqa: E402
from sound_servers import desktop_class  # noqa: E402

# A sound starts within a few tens of milliseconds of its click; this much recording after the
# click leaves room for a late one on a loaded machine and for the silence after it.
HEARD_WITHIN = SAMPLES + SAMPLE_RATE // 2
# How long a Play may take to be heard in full before it counts as lost.
GIVE_UP_AFTER = 10.0


# The kernel's scheduling policy of a thread, from field 41 of /proc/PID/task/TID/stat.
SCHED_OTHER, SCHED_RR = 0, 2
# How the program is started without the right to real-time scheduling: root's CAP_SYS_NICE
# dropped from what it may ever hold, and RLIMIT_RTPRIO 0 (the test's desktop has no system bus,
# so no rtkit either).
REFUSED = ["setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice",
           "prlimit", "--rtprio=0", "--"]


def realtime_possible():
    """Whether this process could give its threads real-time scheduling itself."""
    return os.geteuid() == 0 or resource.getrlimit(resource.RLIMIT_RTPRIO)[0] > 0


def thread_policies(pid):
    """(name, policy, priority) of each thread of process `pid`."""
    found = []
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
            name = f.read().strip()
        found.append((name, int(fields[38]), int(fields[37])))
    return found


def check_scheduling(program, realtime):
    """The program's two threads that feed the device (libpulse's and the feeder) run in real
    time when it was granted, the server's before the feeder, and every thread is an ordinary
    one when it was refused."""
    threads = thread_policies(program.process.pid)
    realtime_threads = sorted((p, name) for name, policy, p in threads if policy == SCHED_RR)
    if realtime == "refused":
        check(not realtime_threads, "threads run in real time without the right: %s" % threads)
        return
    if not realtime_possible():
        print("real-time scheduling not checked: this process may not grant it")
        return
    check(len(realtime_threads) == 2, "not two real-time threads: %s" % threads)
    check(realtime_threads[1][1] == "threaded-ml" and realtime_threads[0][0] > 0 and
          realtime_threads[1][0] > realtime_threads[0][0],
          "libpulse's thread is not the higher real-time one: %s" % threads)


def start_hogs(desktop, count):
    """`count` processes that each keep a core busy at normal priority until the desktop ends."""
    return [desktop.spawn([sys.executable, "-c", "while True: pass"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(count)]


def recorded_frames(desktop):
    return os.path.getsize(desktop.capture_file) // 4 if os.path.exists(desktop.capture_file) else 0


def read_frames(path, start, count):
    """`count` frames of the raw stereo recording from frame `start`, as one value per frame,
    after checking that the channels agree."""
    with open(path, "rb") as f:
        f.seek(4 * start)
        blob = f.read(4 * count)
    values = memoryview(blob).cast("h")
    left, right = values[0::2], values[1::2]
    check(left == right, "the two channels differ")
    return list(left)


def samples_lost(recording, sound):
    """How many of the sound's first samples are missing from `recording`, which holds its
    later part; None when not even that is heard (yet)."""
    probe = SAMPLE_RATE // 10  # far enough into the sound that no lost start reaches it
    for offset in range(-probe, len(recording) - SAMPLES):
        if all(heard_as(recording[offset + i], sound[i]) for i in range(probe, probe + 200)):
            first = probe
            while first > 0 and offset + first > 0 and heard_as(recording[offset + first - 1],
                                                                sound[first - 1]):
                first -= 1
            return first
    return None


def where_it_broke(recording, sound):
    """For a sound heard from its start but not whole: the sample where the recording first
    differs, and what it holds there, a run of silence and the sample it goes on with."""
    lead = next(i for i, w in enumerate(sound) if w != 0)
    at = next(i for i, v in enumerate(recording) if v != 0) - lead
    k = next((i for i in range(SAMPLES) if at + i >= len(recording)
              or not heard_as(recording[at + i], sound[i])), None)
    if k is None:
        return "whole"
    gap = 0
    while at + k + gap < len(recording) and recording[at + k + gap] == 0:
        gap += 1
    probe = recording[at + k + gap:at + k + gap + 32]
    goes_on = next((j for j in range(max(0, k - SAMPLE_RATE), min(SAMPLES - 32, k + SAMPLE_RATE))
                    if len(probe) == 32 and all(heard_as(probe[i], sound[j + i])
                                                for i in range(32))), None)
    then = "the sound's sample %d" % goes_on if goes_on is not None else "nothing of the sound"
    return "sample %d: %d silent frames, then %s" % (k, gap, then)


def describe(missing, recording=None, sound=None):
    if missing is None:
        return "not heard"
    if missing == 0:
        if recording is None:
            return "heard from its start, but not whole after it"
        return "heard from its start, but broken at " + where_it_broke(recording, sound)
    return "its start was lost (%d samples missing)" % missing


def play_from_silence(desktop, program, sound, after):
    """One Play once the stream sleeps, heard after frame `after` of the recording (where the
    sound before ended: under load the recorder can lag the click by more than the silence
    between two sounds). Returns (frames from the click to the sound or None, samples of its
    start that were lost or None when it is whole, where it ended in the recording)."""
    wait_for("the stream to be corked between sounds", lambda: stream_corked(desktop) is True,
             timeout=20)
    mark = recorded_frames(desktop)
    program.click(*PLAY)
    start = max(mark, after)
    deadline = time.monotonic() + GIVE_UP_AFTER
    while True:
        wait_for("the recording to go on",
                 lambda: recorded_frames(desktop) >= start + HEARD_WITHIN, timeout=20)
        length = recorded_frames(desktop) - start
        recording = read_frames(desktop.capture_file, start, length)
        at = find_sound(recording, sound)
        if at is not None:
            check(silent(recording, 0, at), "something was heard before the sound")
            return start + at - mark, None, start + at + SAMPLES
        missing = samples_lost(recording, sound)
        if missing is not None or time.monotonic() > deadline:
            first = next((i for i, v in enumerate(recording) if v != 0), None)
            print("  the first sound after the click's place: frame %s; what was heard there: %s"
                  % (first, recording[first:first + 12] if first is not None else None))
            return None, missing, start + len(recording)
        # Not heard yet: a late sound, so wait for more of the recording.
        wait_for("more of the recording", lambda: recorded_frames(desktop) > start + length + 4410,
                 timeout=20)


def scenario(desktop, binary, sounds, hogs, realtime):
    program = Program(desktop, binary, prefix=REFUSED if realtime == "refused" else ())
    program.click(*NEXT)
    wav = os.path.join(desktop.home, "loaded.wav")
    save_as(desktop, program, wav)
    sound = read_wav(wav)
    check(any(sound), "the saved sound is silence")
    wait_for("the stream to be corked", lambda: stream_corked(desktop) is True, timeout=20)
    check_scheduling(program, realtime)
    start_hogs(desktop, hogs)
    recorder = desktop.start_recording()
    delays, lost = [], []
    started = time.monotonic()
    heard_until = 0
    for n in range(1, sounds + 1):
        delay, missing, heard_until = play_from_silence(desktop, program, sound, heard_until)
        if delay is None:
            lost.append((n, describe(missing)))
            print("sound %d: %s" % (n, describe(missing)), flush=True)
        else:
            delays.append(delay * 1000.0 / SAMPLE_RATE)
    desktop.stop_recording(recorder)
    print("%d sounds in %.0f s with %d CPU hogs: %d whole, %d not (%d with their start lost)" %
          (sounds, time.monotonic() - started, hogs, sounds - len(lost), len(lost),
           sum(1 for _, what in lost if what.startswith("its start"))))
    if delays:
        print("click -> sound by the recording's length at the click: median %.0f ms [%.0f-%.0f]" %
              (statistics.median(delays), min(delays), max(delays)))
    check(not lost, "%d of %d sounds were not heard whole: %s" %
          (len(lost), sounds, ", ".join("#%d %s" % (n, what) for n, what in lost)))
    close_and_check_exit(program)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sounds", type=int, default=200)
    parser.add_argument("--hogs", type=int, default=len(os.sched_getaffinity(0)),
                        help="CPU hogs to run beside it (default: one per core it may use)")
    parser.add_argument("--server", choices=("pulseaudio", "pipewire"), default="pulseaudio")
    parser.add_argument("--realtime", choices=("granted", "refused"), default="granted")
    args = parser.parse_args()
    with desktop_class(args.server)(wm="none", audio="pulse") as desktop:
        try:
            scenario(desktop, os.path.abspath(args.program), args.sounds, args.hogs,
                     args.realtime)
        except TestFailure as failure:
            print("FAILED (audio-load, %s, real time %s): %s" % (args.server, args.realtime,
                                                                 failure))
            for run in desktop.programs:
                out, err = run.output()
                if out or err:
                    print("the program printed:\n" + (out + err).decode(errors="replace")[-4000:])
            return 1
    print("passed (audio-load, %s, real time %s)" % (args.server, args.realtime))
    return 0


if __name__ == "__main__":
    sys.exit(main())

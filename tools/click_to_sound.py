"""Click -> sound by the wall clock, for the measuring scripts: an input event sent through XTest
and stamped on the monotonic clock as it leaves, and a recorder of a sink's monitor whose reads
are each stamped as they arrive, the data kept so that the sound can be found and checked in it.
The time from the click to the arrival of the read that holds a sound's first frame is the
figure. A recording's length at the click is not: a null sink hands its monitor a whole block
the moment it renders it, ahead of that block's play time, so a frame position reads low.

Standard library only (libX11 and libXtst through ctypes).
"""

import bisect
import ctypes
import math
import os
import statistics
import struct
import subprocess
import threading
import time

RATE = 44100


class Sender:
    """Sends pointer clicks and key presses to an X server through XTest. xdotool takes ~100 ms
    to exit after it has sent a click, so its return says nothing of when the click left."""

    def __init__(self, display):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        xtst = self.xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                              ctypes.c_ulong]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit("click_to_sound: cannot open display %s" % display)

    def _send(self, fake, code):
        """Press and release queued together, then one flush: returns the monotonic time just
        before the flush, when the events leave for the server. Waits for the server to have
        taken them, so that the next action cannot overtake them."""
        fake(self.display, code, 1, 0)
        fake(self.display, code, 0, 0)
        sent = time.monotonic()
        self.x11.XFlush(self.display)
        self.x11.XSync(self.display, 0)
        return sent

    def click(self, button=1):
        """A click where the pointer is."""
        return self._send(self.xtst.XTestFakeButtonEvent, button)

    def key(self, name):
        """A press of the key with keysym `name` ("Return") to the window with the focus."""
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        return self._send(self.xtst.XTestFakeKeyEvent, code)


class StampedRecording:
    """parec of `device` (16-bit stereo at 44.1 kHz) into a pipe that a thread drains, each read
    stamped with time.monotonic() as it returns. `latency_ms` is the recorder's fragment: it
    also caps the null sink's block (PipeWire's quantum), and PipeWire's PulseAudio server
    passes a recording on a whole fragment at a time, so it is part of what is measured."""

    def __init__(self, env, device="cap.monitor", latency_ms=20):
        self.process = subprocess.Popen(
            ["parec", "--raw", "--device=" + device, "--format=s16le", "--channels=2",
             "--rate=%d" % RATE, "--latency-msec=%d" % latency_ms],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.stamps, self.ends = [], []  # each read's arrival, and the frames held after it
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()
        # A server just started may hold a monitor's data back a while: it counts as started
        # once data comes.
        deadline = time.monotonic() + 30
        while self.frames() == 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise SystemExit("click_to_sound: the recorder of %s got no data" % device)
            time.sleep(0.01)

    def _drain(self):
        fd = self.process.stdout.fileno()
        while True:
            chunk = os.read(fd, 1 << 16)
            arrived = time.monotonic()
            if not chunk:
                return
            with self.lock:
                self.data += chunk
                self.stamps.append(arrived)
                self.ends.append(len(self.data) // 4)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(10)
        self.thread.join(10)

    def frames(self):
        """The frames recorded so far."""
        with self.lock:
            return self.ends[-1] if self.ends else 0

    def left(self, start=0):
        """The frames from `start` on, as one channel; the two channels must be equal."""
        with self.lock:
            raw = bytes(self.data[4 * start:4 * (len(self.data) // 4)])
        values = struct.unpack("<%dh" % (len(raw) // 2), raw)
        left, right = values[0::2], values[1::2]
        if left != right:
            k = next(k for k in range(len(left)) if left[k] != right[k])
            raise SystemExit("click_to_sound: frame %d: left %d, right %d (the channels differ)"
                             % (start + k, left[k], right[k]))
        return left

    def arrival(self, frame):
        """When the read that holds `frame` arrived, or None if it has not yet."""
        with self.lock:
            k = bisect.bisect_right(self.ends, frame)
            return self.stamps[k] if k < len(self.stamps) else None

    def frames_at(self, moment):
        """The recording's length at `moment`: the frames of the reads arrived by then."""
        with self.lock:
            k = bisect.bisect_right(self.stamps, moment)
            return self.ends[k - 1] if k else 0

    def wait_past(self, frame, timeout=10.0):
        """Waits until the recording holds `frame`; False if it did not in `timeout` s."""
        deadline = time.monotonic() + timeout
        while self.frames() <= frame:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True


def first_loud(left, start=0):
    """The first frame from `start` on that is not silent, or None."""
    return next((i for i in range(start, len(left)) if left[i] != 0), None)


def p90(values):
    """The nearest-rank 90th percentile: a value that was measured."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.9 * len(ordered)) - 1)]


def spread(values, unit=" ms"):
    """"median, p90 [min-max] (n)" of `values`."""
    if not values:
        return "n/a"
    return "%.0f%s, p90 %.0f [%.0f-%.0f] (%d)" % (statistics.median(values), unit, p90(values),
                                                  min(values), max(values), len(values))

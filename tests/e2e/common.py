"""What the Linux and the Windows end-to-end tests share: the facts about the program they
check against (where its window opens, the skin, the WAV file, the two sample scales) and the
small tools of a test (failures, polling). Standard library only."""

import os
import struct
import subprocess
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SKIN_BMP = os.path.join(REPO, "display", "skin", "skin.bmp")
WINDOW_X, WINDOW_Y = 100, 100     # where the program opens its window
ROOT_COLOUR = (0xFF, 0x00, 0xFF)  # behind the window: no skin pixel is this magenta
SAMPLES = 44100                   # one second: every sound, every file

# The WAV header is all constants: every file holds one second.
WAV_HEADER = (b"RIFF" + struct.pack("<I", 88236) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) +
              b"data" + struct.pack("<I", 88200))


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_for(what, probe, timeout=10.0, interval=0.05):
    """Polls `probe` until it returns something true and returns that; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TestFailure("timed out waiting for " + what)
        time.sleep(interval)


class Image:
    """RGB pixels, rows from the top; pixel(x, y) gives (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])


def load_skin():
    """skin.bmp read by hand (24-bit, uncompressed, bottom-up rows padded to 4 bytes), as the
    screen shows it."""
    with open(SKIN_BMP, "rb") as f:
        blob = f.read()
    offset, = struct.unpack_from("<I", blob, 10)
    width, height = struct.unpack_from("<ii", blob, 18)
    bits, = struct.unpack_from("<H", blob, 28)
    check(bits == 24 and height > 0, "skin.bmp is not a bottom-up 24-bit BMP")
    stride = (width * 3 + 3) // 4 * 4
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = offset + (height - 1 - y) * stride
        for x in range(width):
            b, g, r = blob[row + 3 * x:row + 3 * x + 3]
            rgb[3 * (y * width + x):3 * (y * width + x) + 3] = bytes((r, g, b))
    return Image(width, height, bytes(rgb))


def heard_as(recorded, saved):
    """Whether a played value and a saved value come from one sample x: playback sends
    trunc(x * 32766) and the file stores trunc(x * 32765), so they differ by at most one step
    and never in sign."""
    return abs(recorded * 32765 / 32766 - saved) <= 1 and recorded * saved >= 0


def read_wav(path):
    """The file's samples, after checking its bytes and an independent reader's view of it."""
    with open(path, "rb") as f:
        blob = f.read()
    check(len(blob) == 44 + 2 * SAMPLES, "%s is %d bytes, not 88244" % (path, len(blob)))
    check(blob[:44] == WAV_HEADER, "%s has an unexpected header" % path)
    info = subprocess.run(["soxi", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = info.stdout.decode()
    check(info.returncode == 0, "soxi cannot read %s" % path)
    for expected in ("Channels       : 1", "Sample Rate    : 44100", "Precision      : 16-bit",
                     "= 44100 samples", "16-bit Signed Integer PCM"):
        check(expected in text, "soxi does not see %r in %s:\n%s" % (expected, path, text))
    return list(struct.unpack("<%dh" % SAMPLES, blob[44:]))

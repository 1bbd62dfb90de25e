"""Takes what Wine's ALSA driver plays at the pace of a sound card and appends it to a file.

Behind ALSA's file plugin sits its null device, which takes frames as fast as they come: on its
own, Wine would play a second of sound in a sixth of one, and a program's feeder would have to
keep up with a device six times faster than any real one. The plugin writes into the FIFO this
process reads; a small pipe read at 44100 frames a second holds it back to real time.

Usage: paced_capture.py FIFO FILE   (runs until stopped; FILE may be removed between sounds)
"""

import fcntl
import os
import signal
import sys
import time

BYTES_PER_SECOND = 44100 * 4  # s16le stereo
CHUNK = BYTES_PER_SECOND // 200  # 5 ms
F_SETPIPE_SZ = 1031
# A writer that paused (nothing playing) is not owed the time it was away.
LATE_ALLOWED = 0.02


def main():
    fifo, path = sys.argv[1], sys.argv[2]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    # Read and write ends both held here: writers come and go without an end of file, and the
    # pipe, made once, keeps its small size for each of them.
    fd = os.open(fifo, os.O_RDWR)
    fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
    print("ready", flush=True)
    start, taken = time.monotonic(), 0
    while True:
        chunk = os.read(fd, CHUNK)
        now = time.monotonic()
        if now - (start + taken / BYTES_PER_SECOND) > LATE_ALLOWED:
            start, taken = now, 0
        # Opened for each chunk, so that a test may remove the file to start a new capture.
        with open(path, "ab") as f:
            f.write(chunk)
        taken += len(chunk)
        ahead = start + taken / BYTES_PER_SECOND - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)


if __name__ == "__main__":
    main()

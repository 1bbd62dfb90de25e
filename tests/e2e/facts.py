"""What the program is, as the end-to-end tests of both backends and the measuring scripts see it
from outside: where its window opens and what it is called, where its controls are, what its
dialogs and error boxes say, how the trace sits on the screen, and the shape of its sound and of
its files. One place, so a change to the program is a change to one line here.

Constants only, standard library only; tools may read a value with
`python3 -c 'import facts; print(facts.NEXT)'` from this folder.
"""

import os
import struct

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SKIN_BMP = os.path.join(REPO, "data", "skin", "skin.bmp")

# ---- the window ---------------------------------------------------------------------------
WINDOW_CLASS = "plinkboxwc"
WINDOW_TITLE = "Plinkbox"
WINDOW_X, WINDOW_Y = 100, 100     # where the program opens its window
WINDOW_W, WINDOW_H = 400, 300

# Points inside each control, in window pixels.
NEXT, PLAY, SAVE, CLOSE = (350, 60), (350, 180), (350, 240), (380, 20)
# A pixel of the set's front panel, away from the trace: the skin shows there once the first
# frame is up, whatever the sound.
PROBE = (200, 250)

# ---- the test screen ----------------------------------------------------------------------
# Larger than 1024 x 768 so the file chooser fits.
SCREEN_W, SCREEN_H = 1280, 1024
ROOT_COLOUR = (0xFF, 0x00, 0xFF)  # behind the window: no skin pixel is this magenta

# ---- the trace ----------------------------------------------------------------------------
# Point i of the trace (every 100th sample x) is drawn at window pixel
# (int(i * 0.5 + 43), int(x * 60 + 135)); 440 segments join the 441 points.
ZERO_Y = 135
TRACE_X0, TRACE_X_STEP, TRACE_Y_SCALE = 43, 0.5, 60
TRACE_POINTS, TRACE_STRIDE = 440, 100
# The baseline runs from TRACE_LEFT to TRACE_RIGHT, whose own pixel LineTo leaves out.
TRACE_LEFT, TRACE_RIGHT = 39, 274
TRACE_TOP, TRACE_BOTTOM = 75, 196  # rows a sample within [-1, 1] can reach (bottom exclusive)
# Everything a made sound's trace can touch, as client x0, y0, x1, y1 (exclusive): the sound
# stays within [-0.42, 0.42], so rows 100..170 with a margin.
TRACE_BOX = (39, 100, 275, 171)

# ---- dialogs and error boxes --------------------------------------------------------------
SAVE_DIALOG_TITLE = "Save sample as..."
# The error boxes name the product line the program belongs to, not the program: these are the
# program's own texts.
OPEN_ERROR_CAPTION = "Can't open file"
OPEN_ERROR_TEXT = ("Brisk WAVEBASKET can't open this file.\n"
                   "Access denied or file is opened by another application.")
WRITE_ERROR_CAPTION = "Can't write file"
WRITE_ERROR_TEXT = ("Brisk WAVEBASKET can't write this file.\n"
                    "The disk may be full or the device may have been removed.")

# ---- the sound, playback and files --------------------------------------------------------
SAMPLE_RATE = 44100
SAMPLES = 44100                   # one second: every sound, every file
PEAK = 0.42                       # no sample of a made sound reaches this magnitude
BLOCK_FRAMES = 2000               # playback moves through the sound a block at a time
BLOCK_COUNT = 4                   # blocks in the ring the device loops over
NEXT_PAUSE = 0.1                  # seconds Next! waits before it makes the new sound
FRAME_INTERVAL = 0.05             # idle redraws come at most this often, plus a tick
# Playback sends trunc(x * 32766), a file stores trunc(x * 32765).
PLAY_SCALE, FILE_SCALE = 32766, 32765
EXPORT_LIMIT = int(PEAK * FILE_SCALE)

# The WAV header is all constants: every file holds one second.
WAV_HEADER = (b"RIFF" + struct.pack("<I", 36 + 2 * SAMPLES) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 1, SAMPLE_RATE, 2 * SAMPLE_RATE, 2, 16) +
              b"data" + struct.pack("<I", 2 * SAMPLES))
WAV_BYTES = len(WAV_HEADER) + 2 * SAMPLES

# ---- the keys, as xdotool names them --------------------------------------------------------
NEXT_KEYS = ("n",)
PLAY_KEYS = ("space", "p")
SAVE_KEYS = ("ctrl+s",)
BACK_KEYS = ("ctrl+z", "BackSpace")
FORWARD_KEYS = ("ctrl+shift+z", "ctrl+y", "shift+BackSpace")
CLOSE_KEYS = ("Escape", "ctrl+w", "ctrl+q")
# Steps through a history of three sounds, from the newest, with the sound (0, 1, 2: oldest
# first) each leaves on the screen: forward at the newest does nothing, back and forward again
# is the newest.
HISTORY_STEPS = (
    (("ctrl+z", "BackSpace"), 0),
    (("shift+BackSpace",), 1),
    (("ctrl+y",), 2),
    (("ctrl+y",), 2),
    (("ctrl+z", "ctrl+shift+z"), 2),
)
HOLD_SECONDS = 1.5                # a key held this long repeats some 40 times

# ---- moving the window --------------------------------------------------------------------
# Presses that must move the window by the drag's distance and do nothing else: the examples of
# the skin, each control's edge just outside it, and the strip between Next! and Play.
MOVES = (
    ((150, 135), (40, 30), "the screen"),
    ((305, 60), (-25, 15), "just left of Next!"),
    ((306, 240), (30, -20), "just left of save..."),
    ((372, 20), (-15, -10), "just left of the close cross"),
    ((350, 110), (20, 25), "between Next! and Play"),
)

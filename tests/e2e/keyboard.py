"""A keyboard on an X server driven by its key codes through XTest, with the layout's group
locked through XKB: what a person's keyboard sends on a layout that is not US English, where
xdotool would look the letters up in some group of its own choosing instead.

Standard library only (ctypes on libX11 and libXtst).
"""

import ctypes
import ctypes.util

from desktop import check, wait_for

# X key codes (the kernel's plus 8) of a PC keyboard's keys, by the letter a US layout prints
# on them.
KEYCODE = {"q": 24, "y": 29, "s": 39, "z": 52, "n": 57}
CONTROL_L = 37
XKB_USE_CORE_KBD = 0x100


class Keyboard:
    """XTest and XKB on the desktop's X server, through libX11 and libXtst."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XSync", "XkbLockGroup", "XkbGetState", "XCloseDisplay"):
            getattr(self.x11, name).argtypes = None
        self.dpy = ctypes.c_void_p(self.x11.XOpenDisplay(display.encode()))
        check(self.dpy.value, "cannot open the display " + display)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def active_group(self):
        state = ctypes.create_string_buffer(32)  # XkbStateRec; its first byte is the group
        self.x11.XkbGetState(self.dpy, ctypes.c_uint(XKB_USE_CORE_KBD), state)
        return state.raw[0]

    def lock_group(self, group):
        self.x11.XkbLockGroup(self.dpy, ctypes.c_uint(XKB_USE_CORE_KBD), ctypes.c_uint(group))
        self.x11.XSync(self.dpy, 0)
        wait_for("layout group %d" % group, lambda: self.active_group() == group, timeout=3)

    def press(self, letter, ctrl=False):
        """The key a US keyboard prints `letter` on, with Control held if asked."""
        codes = ([CONTROL_L] if ctrl else []) + [KEYCODE[letter]]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.dpy, ctypes.c_uint(code), 1, ctypes.c_ulong(0))
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.dpy, ctypes.c_uint(code), 0, ctypes.c_ulong(0))
        self.x11.XSync(self.dpy, 0)

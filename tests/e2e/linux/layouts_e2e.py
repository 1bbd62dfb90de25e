#!/usr/bin/env python3
"""The program's letter keys on keyboard layouts that are not US English: a Cyrillic layout
beside a Latin one and active, a Cyrillic layout alone, and a Latin layout whose letters sit
elsewhere (German, Z and Y swapped).

Keys go in as the X server's key codes through XTest, with the layout's group locked, so the
program sees exactly what a person's keyboard would send; xdotool would look the letters up in
some group of its own choosing instead.

Usage: layouts_e2e.py --program PATH [--wm none|openbox]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (Program, TestFailure, check, load_skin, require_tools,  # noqa: E402
                     trace_pixels, wait_for)
from plinkbox_e2e import (CHOOSER, cancel_chooser, printed, run_on_desktop,  # noqa: E402
                          wait_dialog, wait_new_trace)
from keyboard import Keyboard  # noqa: E402

def start_on_layout(desktop, binary, layout, group, keyboard):
    desktop.run(["setxkbmap", "-layout", layout])
    program = Program(desktop, binary)
    ox, oy = program.origin()
    # The pointer rests on the set: without a window manager the keyboard follows it.
    desktop.xdotool("mousemove", ox + 150, oy + 135)
    desktop.focus(program.window)
    keyboard.lock_group(group)
    return program


def check_closes(program, keyboard):
    keyboard.press("q", ctrl=True)
    check(program.wait_exit() == 0, "Ctrl+Q did not close the program with code 0")
    check(printed(program) == b"", "the program printed:\n" + printed(program).decode(
        errors="replace"))


def scenario_layouts(desktop, binary):
    require_tools("the layouts scenario", ["setxkbmap"])
    skin = load_skin()
    keyboard = Keyboard(desktop.display)
    try:
        # Russian beside US, and active: N, Ctrl+S and Ctrl+Q by the US layout's letters.
        program = start_on_layout(desktop, binary, "us,ru", 1, keyboard)
        keyboard.press("n")
        wait_new_trace(program, skin, set())
        keyboard.press("s", ctrl=True)
        cancel_chooser(desktop, wait_dialog(desktop, CHOOSER))
        desktop.focus(program.window)
        keyboard.lock_group(1)  # the dialog's keys may have moved it
        check_closes(program, keyboard)

        # Russian alone: the letters at their places on a US keyboard.
        program = start_on_layout(desktop, binary, "ru", 0, keyboard)
        keyboard.press("n")
        wait_new_trace(program, skin, set())
        check_closes(program, keyboard)

        # German: Ctrl+Z is the key marked Z there (a US keyboard's Y) and steps back; the key
        # at a US keyboard's Z is Y there, and at the newest sound steps nowhere.
        program = start_on_layout(desktop, binary, "de", 0, keyboard)
        keyboard.press("n")
        first = wait_new_trace(program, skin, set())
        keyboard.press("n")
        second = wait_new_trace(program, skin, first)
        keyboard.press("z", ctrl=True)  # Ctrl+Y on German
        time.sleep(0.5)
        check(trace_pixels(program.frame(), skin) == second,
              "Ctrl+Y on a German layout changed the sound at the newest one")
        keyboard.press("y", ctrl=True)  # Ctrl+Z on German
        try:
            wait_for("the sound before", lambda: trace_pixels(program.frame(), skin) == first)
        except TestFailure:
            raise TestFailure("Ctrl+Z on a German layout did not step back")
        check_closes(program, keyboard)
    finally:
        keyboard.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    args = parser.parse_args()
    if run_on_desktop("layouts", args.wm, scenario_layouts, "disk", args.program):
        return 1
    print("passed (layouts, %s)" % args.wm)
    return 0


if __name__ == "__main__":
    sys.exit(main())

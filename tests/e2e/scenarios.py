"""The end-to-end scenarios both systems run alike, written once: the keys and the history of
sounds. Each runs against a driver of its system (the Linux program on Xvfb, plinkbox.exe under
Wine), which starts the program and clicks, presses keys, saves, listens and looks as a person
would; a report takes each case as it passes or fails.

A driver has:
  start()                      the program, its first frame up
  stop(program)                ends it if it still runs
  press(program, *keys)        keys as a user gives them, the pointer resting on the set
  hold(program, key, seconds)  a key held down that long
  trace(program)               where the trace is on the screen now: window pixels (x, y)
  check_frame(program)         the window shows the skin and a made sound's trace, nothing else
  save_by_key(program, path)   Ctrl+S, the path typed and confirmed; the file's bytes once whole
  open_save_by_key(program), cancel_save()
                               the save dialog opened by its key, then cancelled
  listen() -> mark, wait_heard(mark), wait_over(mark)
                               what the output plays after the mark: a sound, then its end
  check_closed(program, what)  the program has ended as its close does: exit code 0 (and, where
                               the system lets us read it, nothing printed)
  path(name)                   a new file's path in a folder of the run's own

Standard library only.
"""

from desktop import check, wait_for
from facts import (BACK_KEYS, CLOSE_KEYS, FORWARD_KEYS, HISTORY_STEPS, HOLD_SECONDS, NEXT_KEYS,
                   PLAY_KEYS, ZERO_Y)


def wait_new_trace(driver, program, old):
    """A made sound's trace on the screen, other than `old`, once two looks in a row agree: a
    look taken while a frame is put on the screen may hold part of the last one."""
    def settled():
        first = driver.trace(program)
        if first == old or sum(y != ZERO_Y for _, y in first) <= 200:
            return None
        return first if driver.trace(program) == first else None
    return wait_for("a new sound's trace", settled)


def wait_trace(driver, program, expected, what):
    wait_for(what, lambda: driver.trace(program) == expected)


def scenario_keys(driver, report, name, more=None):
    """Each key does what its control does, and a key held down does it once. `more(program)`,
    when given, checks what only one system has, before the close keys are tried."""
    program = driver.start()
    state = {}
    try:
        def next_key():
            flat = driver.trace(program)
            driver.press(program, *NEXT_KEYS)
            state["shape"] = wait_new_trace(driver, program, flat)
            driver.check_frame(program)
        if not report.case(name, "N makes a new sound", next_key):
            return

        def play_keys():
            for key in PLAY_KEYS:
                mark = driver.listen()
                driver.press(program, key)
                driver.wait_heard(mark)
                driver.wait_over(mark)  # before the next key
            if getattr(driver, "trace_kept_by_play", True):
                check(driver.trace(program) == state["shape"], "Play by key changed the trace")
        report.case(name, "Space and P play the sound", play_keys)

        def save_key():
            driver.open_save_by_key(program)
            driver.cancel_save()
        report.case(name, "Ctrl+S opens the save dialog", save_key)

        def held_next():
            # Held for a second and a half, N repeats some 40 times. Every key reaches the program
            # in order, so one step back shows the sound from before the hold only if the hold,
            # however many repeats it sent, made one sound.
            before = state["shape"]
            driver.hold(program, NEXT_KEYS[0], HOLD_SECONDS)
            held = wait_new_trace(driver, program, before)
            driver.press(program, BACK_KEYS[0])
            wait_trace(driver, program, before, "one step back to show the sound from before "
                       "the held N (it stays on a later one when the repeats made sounds)")
            driver.press(program, FORWARD_KEYS[0])
            wait_trace(driver, program, held, "a step forward to show the held N's sound again")
        report.case(name, "a held N makes one new sound", held_next)

        if more is not None:
            more(program)
    finally:
        driver.stop(program)

    for key in CLOSE_KEYS:
        program = driver.start()
        try:
            def close():
                driver.press(program, key)
                driver.check_closed(program, key)
            report.case(name, "%s closes with exit code 0" % key, close)
        finally:
            driver.stop(program)


def scenario_history(driver, report, name):
    """Three sounds saved; stepping back and forth brings each back, byte for byte."""
    program = driver.start()
    saved = []
    try:
        def three_sounds():
            trace = driver.trace(program)
            for i in range(3):
                driver.press(program, *NEXT_KEYS)
                trace = wait_new_trace(driver, program, trace)
                saved.append(driver.save_by_key(program, driver.path("made-%d.wav" % i)))
            check(len(set(saved)) == 3, "the three sounds are not three different files")
        if not report.case(name, "three sounds made by N, saved by Ctrl+S", three_sounds):
            return
        for n, (keys, expected) in enumerate(HISTORY_STEPS):
            def step():
                # The keys and the save's Ctrl+S reach the program in this order.
                driver.press(program, *keys)
                path = driver.path("step-%d.wav" % n)
                check(driver.save_by_key(program, path) == saved[expected],
                      "the saved file is not sound %d's" % (expected + 1))
            report.case(name, "after %s the saved file is sound %d's, byte for byte" %
                        (" ".join(keys), expected + 1), step)
    finally:
        driver.stop(program)

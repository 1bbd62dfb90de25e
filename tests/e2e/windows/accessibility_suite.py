"""plinkbox.exe under Wine as a screen reader reads it through Active Accessibility, from a
process of its own (plinkbox-msaa-reader.exe): the client object's five children with their
roles, names, keys, default actions and places; the reader's press of Next! making a sound
whose code the screen's name then gives (the code Ctrl+C copies); Tab moving the focus the
reader sees, with the ring drawn; F1's box of keys. Run from suite.py, whose session and
helpers it takes."""

import os
import time

import codes_suite
from desktop import check, wait_for

SCENARIOS = ("read by a screen reader",)

ROLE_PUSHBUTTON, ROLE_GRAPHIC = 0x2B, 0x28
STATE_FOCUSED, STATE_FOCUSABLE = 0x4, 0x100000
# name, key, box (left, top, right, bottom) in window pixels, as the core gives them
BUTTONS = [("Next!", "N", (306, 30, 400, 91)), ("Play", "Space", (306, 130, 400, 227)),
           ("save...", "Ctrl+S", (307, 232, 392, 255)), ("Close", "Esc", (373, 11, 391, 27))]
SCREEN_BOX = (30, 25, 291, 226)
RING = (255, 214, 0)


def reader(session, suite, *args):
    return session.wine_output([suite.build_tool(session, os.path.join(
        "tests", "e2e", "windows", "plinkbox-msaa-reader.exe"))] + [str(a) for a in args])


def tree(session, suite):
    """(the client object's name, its children as dicts, the focused child id)."""
    lines = [line.split("\t") for line in reader(session, suite, "tree").splitlines()]
    check(lines and lines[0][0] == "self", "the reader read %r" % lines)
    children = []
    for fields in lines[1:-1]:
        children.append({"id": int(fields[0]), "role": int(fields[1]), "name": fields[2],
                          "description": fields[3], "action": fields[4], "shortcut": fields[5],
                          "state": int(fields[6]),
                          "location": tuple(int(v) for v in fields[7].split())})
    return lines[0][1], children, int(lines[-1][1])


def screen_code(session, suite):
    name = tree(session, suite)[1][4]["name"]
    return name[len("Sound "):] if name.startswith("Sound ") else None


def ring_on(image, origin, box):
    ox, oy = origin
    left, top, right, bottom = box[0] + 2, box[1] + 2, box[2] - 2, box[3] - 2
    return all(image.pixel(ox + x, oy + y) == RING
               for x, y in ((left, top), (right - 1, bottom - 1), ((left + right) // 2, top)))


def still_for(session, program, seconds):
    """Whether the trace's box showed the same pixels, colours too, for `seconds`."""
    ox, oy = program.origin()

    def box():
        image = session.screenshot()
        return [image.pixel(ox + x, oy + y) for y in range(75, 196, 2) for x in range(39, 275, 2)]
    first = box()
    time.sleep(seconds)
    return box() == first


def windows_pid(session):
    """The process Wine runs plinkbox.exe in (named after its exe), in the session's prefix: not
    the wine launcher the session started, which only waits for it."""
    def find():
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/comm" % entry) as f:
                    if f.read().strip() != "plinkbox.exe":
                        continue
                with open("/proc/%s/environ" % entry, "rb") as f:
                    env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
            except OSError:
                continue
            if env.get(b"WINEPREFIX", b"").decode() == session.env["WINEPREFIX"]:
                return int(entry)
        return None
    return wait_for("plinkbox.exe's process", find)


def idle_figures(pid, seconds):
    """Wake-ups a second of the process's threads (those alive throughout), and its CPU share,
    over `seconds`."""
    def now():
        switches = {}
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                    switches[task] = sum(int(line.split()[1]) for line in f if line.startswith(
                        ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            except OSError:  # a thread gone meanwhile
                pass
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return switches, int(fields[11]) + int(fields[12])
    wakes0, cpu0 = now()
    start = time.monotonic()
    time.sleep(seconds)
    wakes1, cpu1 = now()
    took = time.monotonic() - start
    woke = sum(wakes1[t] - wakes0[t] for t in wakes0 if t in wakes1)
    return woke / took, 100.0 * (cpu1 - cpu0) / os.sysconf("SC_CLK_TCK") / took


def scenario(session, report, picture, name, suite):
    program = suite.Program(session, "accessibility.log")
    try:
        def parts():
            suite.wait_for_picture(session, program, picture, flat=True)
            own, children, focus = tree(session, suite)
            check(own == "Plinkbox", "the client object is named %r" % own)
            check(len(children) == 5, "the client object has %d children" % len(children))
            ox, oy = program.origin()
            for child, (label, key, box) in zip(children, BUTTONS):
                check(child["role"] == ROLE_PUSHBUTTON, "%s has role %#x" % (label, child["role"]))
                check(child["name"] == label, "a button is named %r" % child["name"])
                check(child["description"] == key and child["shortcut"] == key,
                      "%s: description %r, shortcut %r" % (label, child["description"],
                                                            child["shortcut"]))
                check(child["action"] == "Press", "%s's default action is %r" % (
                    label, child["action"]))
                check(child["state"] & STATE_FOCUSABLE, "%s is not focusable" % label)
                want = (ox + box[0], oy + box[1], box[2] - box[0], box[3] - box[1])
                check(child["location"] == want, "%s lies at %s, not %s" % (
                    label, child["location"], want))
            screen = children[4]
            check(screen["role"] == ROLE_GRAPHIC, "the screen has role %#x" % screen["role"])
            check(screen["name"] == "No sound yet", "the first screen is named %r" %
                  screen["name"])
            check(screen["action"] == "", "the screen has an action %r" % screen["action"])
        if not report.case(name, "the controls and the screen, with names, roles and actions",
                           parts):
            return

        def press():
            reader(session, suite, "press", 1)
            suite.wait_for_new_sound(session, program, picture)
            code = wait_for("the screen's name to follow", lambda: screen_code(session, suite))
            check(tree(session, suite)[1][4]["description"] == "1 of 1",
                  "the screen's description is not \"1 of 1\"")
            suite.press(session, program, "ctrl+c")
            copied = wait_for("the code on the clipboard", lambda: codes_suite.clipboard(session, suite))
            check(copied == code, "Ctrl+C copied %r, the screen says %r" % (copied, code))
            said = wait_for("the announcement", lambda: reader(session, suite, "value", 5).strip())
            check(said == "Code %s copied" % code, "the screen's value says %r" % said)
        if not report.case(name, "the reader's press of Next! makes a sound its name gives",
                           press):
            return

        def focus():
            check(tree(session, suite)[2] in (-1, 0), "a part is focused before any key")
            suite.press(session, program, "Tab")
            wait_for("the ring on Next!", lambda: ring_on(session.screenshot(), program.origin(),
                                                         BUTTONS[0][2]))
            _, children, focused = wait_for("the focus on Next!", lambda: (
                lambda t: t if t[2] == 1 else None)(tree(session, suite)))
            check(children[0]["state"] & STATE_FOCUSED, "Next! is focused but not in its state")
            suite.press(session, program, "shift+Tab")
            wait_for("the ring on Close", lambda: ring_on(session.screenshot(), program.origin(),
                                                         BUTTONS[3][2]))
            check(tree(session, suite)[2] == 4, "Shift+Tab did not focus Close")
            # Round to Next! again, which a stray Enter leaves open.
            suite.press(session, program, "Tab")
            wait_for("the focus back on Next!", lambda: tree(session, suite)[2] == 1)
        report.case(name, "Tab moves the focus the reader sees, with the ring drawn", focus)

        def keys_box():
            suite.press(session, program, "F1")
            wait_for("the box of keys", lambda: session.windows_named("^Plinkbox keys$"))
            # The box has the keyboard, as a modal box does.
            session.xdotool("key", "Return")
            wait_for("the box to close", lambda: not session.windows_named("^Plinkbox keys$"))
        report.case(name, "F1 shows the keys in a message box", keys_box)

        # A program that reads the setting as it starts: Wine 8 does not carry a change made
        # by another process to one already running (the core's following of a change is
        # tested in the program's own process, by the unit tests).
        def still():
            wait_for("the trace to move", lambda: not still_for(session, program, 0.3))
            wakes, cpu = idle_figures(windows_pid(session), 5.0)
            report.figure("under Wine, moving and idle: %.1f wake-ups/s (all threads), "
                          "CPU %.2f %%" % (wakes, cpu))
            program.stop()
            reader(session, suite, "animation", "off")
            try:
                quiet = suite.Program(session, "accessibility-still.log")
                try:
                    suite.wait_for_picture(session, quiet, picture, flat=True)
                    suite.press(session, quiet, "n")
                    suite.wait_for_new_sound(session, quiet, picture)
                    time.sleep(0.3)
                    check(still_for(session, quiet, 1.5), "the trace moved with animations off")
                    wakes, cpu = idle_figures(windows_pid(session), 5.0)
                    report.figure("under Wine, still and idle: %.1f wake-ups/s (all threads), "
                                  "CPU %.2f %%" % (wakes, cpu))
                finally:
                    quiet.stop()
            finally:
                reader(session, suite, "animation", "on")
        report.case(name, "with animations off the trace stands still", still)
    finally:
        program.stop()


def run(session, report, picture, wanted, suite):
    if wanted(SCENARIOS[0]):
        scenario(session, report, picture, SCENARIOS[0], suite)

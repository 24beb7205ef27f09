#!/usr/bin/env python3
"""A log replayed at the receiver's own pace, read and driven only through
the accessibility bus.

Started by ../run_in_a11y_session.sh inside a private X server and D-Bus
session. The Replay window is opened from the menu before the replay, so the
speed is chosen first. samples/cold-start.pgl gets its first fix 32 s into
the log: at x1 the title shows "Trovix  32 Sec" (give or take a second) no
sooner than 30 s after the file was chosen; at x4 the same title comes after
7 to 10 s. The record file of the x4 run holds the replayed bytes, and the
Replay window shows the file, the position and the end of the replay.
"""
import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))
import a11y_test as at  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import received  # noqa: E402
from gi.repository import Atspi  # noqa: E402

check = at.check
SAMPLE = "cold-start.pgl"
RECORD_NAME = "replaytest"
TITLE_RE = re.compile(r"^Trovix  (\d+) Sec$")


def choose_item(box, name):
    """Chooses a list item of a combo box by its action."""
    item = at.find(at.children(box)[0], name=name)
    if not check(item is not None, "%r offered in %r" % (name, box.name)):
        return False
    at.act(item)
    return bool(at.wait_for("%r reads %r" % (box.name, name), lambda: at.text_of(box) == name or box.name == name
                            or name in (at.text_of(box) or "")))


def answer_file_dialog(app, path):
    """Types the path into the open-file dialog's name field and opens it."""
    dialog = at.wait_for("the file dialog 'WAVE Files'",
                         lambda: at.find(app, pred=lambda a: a.name == "WAVE Files"
                                         and a.getRoleName() in ("dialog", "frame")), 10)
    if not dialog:
        return None
    field = at.wait_for("its file name field", lambda: at.find(
        dialog, role="text", pred=lambda a: "editable" in at.states(a) and "File name" in (a.name or "")))
    if not field:
        at.save(dialog, OUT, "tree-file-dialog.txt")
        return None
    field.queryEditableText().setTextContents(path)
    time.sleep(0.3)
    button = at.find(dialog, role="push button", name="Open")
    if not check(button is not None and at.enabled(button), "'Open' ready"):
        return None
    at.act(button)
    return time.monotonic()


def replay(app, panel, window, speed, path, expect_lo, expect_hi, record):
    """One replay of the sample at `speed`; returns the seconds until the title."""
    if not choose_item(at.find(window, role="combo box", name="Speed"), speed):
        return None
    at.act(at.find(panel, role="push button", name="Start GPS"))
    chosen = answer_file_dialog(app, path)
    if chosen is None:
        return None
    if not at.wait_for("replay opened ('Close GPS')",
                       lambda: at.find(panel, role="push button", name="Close GPS")):
        return None
    frame = at.find(app, role="frame", pred=lambda a: (a.name or "").startswith("Trovix"))
    shown = at.wait_for("title shows a time to first fix at %s" % speed,
                        lambda: TITLE_RE.match(frame.name or ""), expect_hi + 5)
    took = time.monotonic() - chosen
    if not shown:
        return None
    seconds = int(shown.group(1))
    print("%s: %r after %.1f s" % (speed, frame.name, took), flush=True)
    check(abs(seconds - 32) <= 1, "the receiver's own figure: %d s (32 in the log)" % seconds)
    check(expect_lo <= took <= expect_hi,
          "at %s the title came after %.1f s (%d to %d)" % (speed, took, expect_lo, expect_hi))
    name = at.find(window, role="label", name=SAMPLE)
    check(name is not None, "the Replay window names the file")
    position = at.find(window, role="slider", name="Position")
    if check(position is not None, "a 'Position' track bar"):
        value = position.queryValue().currentValue
        check(30 <= value <= 34, "its value is the position in seconds: %s" % value)
    at.wait_for("the Replay window shows the replay ended",
                lambda: at.find(window, role="label", name="The replay has ended."), 60)
    return took


def keyboard_walk(window, speed):
    """Tab and Shift+Tab move through the controls that can take the focus
    (no replay is open: Position, Pause and Step are disabled) and wrap
    around, as in a dialog box; the focus never sticks in the window."""
    def focused():
        f = at.find(window, pred=lambda a: "focused" in at.states(a))
        return f.name if f is not None else None

    speed.queryComponent().grabFocus()
    if not check(at.wait_for("'Speed' focused", lambda: focused() == "Speed", 10), "'Speed' takes the focus"):
        return
    for shift, expected in ((False, "Pause at"), (False, "Speed"), (True, "Pause at"), (True, "Speed")):
        if shift:
            Atspi.generate_keyboard_event(0xFFE1, None, Atspi.KeySynthType.PRESS)  # Shift
        at.key(0xFF09)  # Tab
        if shift:
            Atspi.generate_keyboard_event(0xFFE1, None, Atspi.KeySynthType.RELEASE)
        check(at.wait_for("%s moves the focus to %r" % ("Shift+Tab" if shift else "Tab", expected),
                          lambda: focused() == expected, 10),
              "%s: %r has the focus" % ("Shift+Tab" if shift else "Tab", expected))


def take_shot(app, panel, window, path, png, seconds):
    at.act(at.find(panel, role="push button", name="Start GPS"))
    if answer_file_dialog(app, path) is None:
        return 1
    time.sleep(seconds)
    x, y, w, h = window.queryComponent().getExtents(Atspi.CoordType.SCREEN)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", png],
                   check=False)
    return 0


def main():
    global OUT
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--samples", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--shot", help="instead of the checks: replay drive.pgl at x1 and save the "
                    "Replay window as PNG here after --shot-seconds")
    ap.add_argument("--shot-seconds", type=int, default=20)
    args = ap.parse_args()
    OUT = args.out
    os.makedirs(args.out, exist_ok=True)
    sample = os.path.abspath(os.path.join(args.samples, SAMPLE))
    expected = open(sample, "rb").read()
    expected = expected[: expected.rfind(b"\n") + 1]
    record = os.path.join(os.path.dirname(os.path.realpath(args.app)), RECORD_NAME + "_log.txt")
    if os.path.exists(record):
        os.remove(record)
    log = open(os.path.join(args.out, "app.log"), "w")
    proc = subprocess.Popen([args.app], stdout=log, stderr=subprocess.STDOUT)
    try:
        app = at.wait_for("program on the accessibility bus", lambda: at.find_app(proc.pid), 20)
        if not app:
            return 1
        app.set_cache_mask(Atspi.Cache.NONE)
        start = at.wait_for("control panel shown", lambda: at.find(app, role="push button", name="Start GPS"))
        if not start:
            return 1
        panel = start.parent
        if not choose_item(at.find(panel, role="combo box", name="COM Port"), "Log File:"):
            return 1
        at.act(at.find(app, role="menu item", name="Replay..."))
        window = at.wait_for("Replay window shown",
                             lambda: at.find(app, pred=lambda a: a.name == "Replay"
                                             and a.getRoleName() in ("dialog", "frame")))
        if not window:
            return 1
        at.save(window, args.out, "tree-replay-closed.txt")
        speed = at.find(window, role="combo box", name="Speed")
        check(speed is not None and at.text_of(speed) == "x1", "Speed reads x1 at start")
        for role, name in (("push button", "Pause"), ("push button", "Step"), ("text", "Pause at"),
                           ("slider", "Position")):
            check(at.find(window, role=role, name=name) is not None, "%s %r in the Replay window" % (role, name))

        keyboard_walk(window, speed)

        if args.shot:
            return take_shot(app, panel, window, os.path.abspath(os.path.join(args.samples, "drive.pgl")),
                             args.shot, args.shot_seconds)
        replay(app, panel, window, "x1", sample, 30, 36, None)
        at.save(window, args.out, "tree-replay-x1.txt")
        at.act(at.find(panel, role="push button", name="Close GPS"))
        at.wait_for("replay closed", lambda: at.find(panel, role="push button", name="Start GPS"))

        # The x4 run is recorded.
        name_field = at.find(panel, role="text", name="Log File")
        name_field.queryEditableText().setTextContents(RECORD_NAME)
        log_box = at.find(panel, role="check box", name="Log File")
        at.act(log_box)
        at.wait_for("record file made", lambda: os.path.exists(record))
        replay(app, panel, window, "x4", sample, 7, 10, record)
        at.act(log_box)
        at.wait_for("'Log File' unchecked", lambda: "checked" not in at.states(log_box))
        time.sleep(0.5)
        got = received(record)
        check(got == expected, "the record holds the replayed bytes (%d of %d)" % (len(got), len(expected)))
        at.save(window, args.out, "tree-replay-x4.txt")
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        if os.path.exists(record):
            os.remove(record)
    if at.failures:
        print("%d check(s) failed" % len(at.failures))
        return 1
    print("all checks passed")
    return 0


OUT = "."
if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The Signals window read through the accessibility bus.

Started by ../run_in_a11y_session.sh inside a private X server and D-Bus session.
The simulator plays a multi-GNSS receiver (NMEA 4.10) with wrong checksums and
garbled lines. The program opens the link, then its Signals window from the
menu; the window's areas are read only through AT-SPI, by their names, which
carry their key figures. After the simulator is stopped the figures must
equal what the simulator sent after the link opened (its --tee copy): lines,
bad checksums, satellites in view per system.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))
import a11y_test as at  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import sim_first, sim_gaps  # noqa: E402
from gi.repository import Atspi  # noqa: E402

PORT_NAME = "Signals GPS"
SYSTEMS = {"GP": "GPS", "GL": "GLONASS", "GA": "Galileo", "GB": "BeiDou"}
check = at.check


def sentence(line):
    """The sentence between its leading '$'s and '*', or None when its checksum is wrong."""
    body = line.rstrip(b"\r\n")
    start = len(body) - len(body.lstrip(b"$"))
    if start == 0 or len(body) < 3 or body[-3:-2] != b"*":
        return None
    text = body[start:-3]
    x = 0
    for c in text:
        x ^= c
    try:
        return text.decode("ascii") if int(body[-2:], 16) == x else None
    except ValueError:
        return None


def expected(sent):
    """Lines, bad checksums and, per system, the satellites of the last GSV runs."""
    lines = [l for l in sent.split(b"\n")[:-1]]  # the last piece has no line feed yet
    bad = sum(1 for l in lines if l.startswith(b"$") and sentence(l) is None)
    runs, run = [], None
    for l in lines:
        s = sentence(l)
        address = l.rstrip(b"\r\n").lstrip(b"$").split(b",")[0]
        if s is None and address[2:] == b"GSV" and run is not None:
            continue  # a damaged GSV inside a run does not end it
        if s and s[2:5] == "GSV":
            run = run if run is not None else {}
            f = s.split(",")
            for j in range((len(f) - 4) // 4):
                if f[4 + 4 * j]:
                    run.setdefault(SYSTEMS[f[0][:2]], set()).add(int(f[4 + 4 * j]))
        elif run is not None:
            runs.append(run)
            run = None
    return len(lines), bad, runs, run


def select_port(panel):
    """Chooses the simulator's port in the port box with the arrow keys."""
    box = at.find(panel, role="combo box", name="COM Port")
    items = [c.name for c in at.children(at.children(box)[0])]
    target = next((i for i, n in enumerate(items) if n.startswith(PORT_NAME)), None)
    if not check(target is not None, "port list offers %r: %s" % (PORT_NAME, items)):
        return False
    box.queryComponent().grabFocus()
    field = at.children(box)[1]
    for _ in range(len(items)):
        current = at.text_of(field) or ""
        if current.startswith(PORT_NAME):
            break
        down = current not in items or items.index(current) < target
        at.key(0xFF54 if down else 0xFF52)  # Down / Up
        at.wait_for("the port box to move off %r" % current,
                    lambda: (at.text_of(field) or "") != current)
    return check((at.text_of(field) or "").startswith(PORT_NAME), "port %r selected" % PORT_NAME)


def figure(name, label):
    m = re.search(label + r" (\d+)", name or "")
    return int(m.group(1)) if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--shot", help="after the checks, let the stream run and save the window as PNG here")
    ap.add_argument("--shot-seconds", type=int, default=90)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    tee = os.path.join(args.out, "sent.nmea")
    simlog = os.path.join(args.out, "sim.log")
    if os.path.exists(simlog):
        os.remove(simlog)  # the simulator appends to its log
    log = open(os.path.join(args.out, "app.log"), "w")
    sim = subprocess.Popen([args.sim, "--style", "gnss", "--nmea41", "--start", "hot", "--stationary",
                            "--seed", "7", "--fault", "checksum:0.1", "--fault", "garble:0.03",
                            "--name", PORT_NAME, "--tee", tee, "--log", simlog], stdout=log,
                           stderr=subprocess.STDOUT, preexec_fn=sim_first)
    ports = os.path.join(os.environ["XDG_RUNTIME_DIR"], "starvane", "ports", PORT_NAME)
    proc = None
    try:
        if not at.wait_for("simulator registered its port", lambda: os.path.islink(ports), 30):
            return 1
        proc = subprocess.Popen([args.app], stdout=log, stderr=subprocess.STDOUT)
        app = at.wait_for("program on the accessibility bus", lambda: at.find_app(proc.pid), 60)
        if not app:
            return 1
        app.set_cache_mask(Atspi.Cache.NONE)
        start = at.wait_for("control panel shown", lambda: at.find(app, role="push button", name="Start GPS"))
        if not start or not select_port(start.parent):
            return 1
        # The simulator waits, stopped, while the link opens: what it sends
        # from here on is what the program can count, however long the
        # opening takes (the port's input is emptied as it opens).
        sim.send_signal(signal.SIGSTOP)
        opened_at = os.path.getsize(tee)
        at.act(start)
        if not at.wait_for("link opened", lambda: at.find(app, role="push button", name="Close GPS")):
            return 1
        sim.send_signal(signal.SIGCONT)

        at.act(at.find(app, role="menu item", name="Signals..."))
        window = at.wait_for("Signals window shown", lambda: at.find(app, role="frame", name="Signals"))
        if not window:
            return 1

        def area(prefix):
            return at.find(window, pred=lambda a: (a.name or "").startswith(prefix))

        health = at.wait_for("Stream health counts lines with bad checksums",
                             lambda: (lambda a: a if a and (figure(a.name, "lines") or 0) > 60
                                      and (figure(a.name, "bad checksums") or 0) > 0 else None)(
                                 area("Stream health:")), 40)
        at.act(at.find(app, role="menu item", name="Signals..."))  # a second choice: the same window
        check(len([a for a in at.children(app) if a.getRoleName() == "frame" and a.name == "Signals"]) == 1,
              "one Signals window after a second choice")
        if not health:
            at.save(app, args.out, "tree-signals.txt")
            return 1

        sim.send_signal(signal.SIGSTOP)
        with open(tee, "rb") as f:
            f.seek(opened_at)
            sent = f.read()
        lines, bad, runs, partial = expected(sent)
        # The last lines arrive and the areas are named anew: the line count
        # comes within reach of the lines sent and stays for two seconds.
        seen = {"lines": None, "since": 0.0}

        def counted():
            got = figure(area("Stream health:").name, "lines")
            now = time.monotonic()
            if got != seen["lines"]:
                seen.update(lines=got, since=now)
            return got is not None and got >= lines - 3 and now - seen["since"] >= 2
        at.wait_for("the last lines counted", counted, 60)
        at.save(app, args.out, "tree-signals.txt")
        health = area("Stream health:").name
        sats = area("Satellites:").name
        print("read: " + health + "\n      " + sats, flush=True)

        got_lines = figure(health, "lines")
        got_bad = figure(health, "bad checksums")
        # Lines on their way when the link opened may or may not have been read.
        check(got_lines is not None and 0 <= lines - got_lines <= 3,
              "lines %s of the %d sent after the link opened" % (got_lines, lines))
        check(got_bad is not None and 0 <= bad - got_bad <= 1 and got_bad > 0,
              "bad checksums %s of the %d sent" % (got_bad, bad))
        check(re.search(r"line load \d+% of \d+ baud", health) is not None, "line load against the baud rate")
        check(figure(health, "since last line") is not None, "time since the last line")
        # Satellites: those of the last whole GSV run, with a run cut by the
        # stop added to them.
        want = dict((k, set(v)) for k, v in runs[-1].items()) if runs else {}
        for k, v in (partial or {}).items():
            want.setdefault(k, set()).update(v)
        for name in SYSTEMS.values():
            got = figure(sats, name)
            check(got is not None and got == len(want.get(name, ())),
                  "%s: %s in view, %d sent" % (name, got, len(want.get(name, ()))))
        check("signals L1 C/A" in sats, "signals named as the standard names them: " + sats.split("signals")[-1])
        history = area("History:")
        check(history is not None and (figure(history.name, "History:") or 0) >= 2,
              "history holds samples: " + (history.name if history else "none"))
        if args.shot:
            sim.send_signal(signal.SIGCONT)
            time.sleep(args.shot_seconds)
            x, y, w, h = window.queryComponent().getExtents(Atspi.CoordType.SCREEN)
            subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                            args.shot], check=False)
    finally:
        if proc:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
        sim.send_signal(signal.SIGCONT)
        sim.terminate()
        sim.wait(10)
    if at.failures:
        print("%d check(s) failed" % len(at.failures))
        # A sentence the simulator itself sent with a gap inside may have
        # reached the program cut in two (its log says which).
        for line in sim_gaps(simlog):
            print("the simulator ran late inside: %r" % line)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

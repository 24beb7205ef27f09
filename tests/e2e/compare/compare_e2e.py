#!/usr/bin/env python3
"""The Compare window read through the accessibility bus.

Started by ../run_in_a11y_session.sh inside a private X server and D-Bus session.
Two simulators of one seed and one start time play the same still multi-GNSS
receiver at 5 Hz; B's positions lie 2 m east of A's and its signal values 3 dB
above. The main window's link opens on A; the Compare window (from the menu)
first refuses A's port, then opens its own link on B. Its figures, read only
through AT-SPI, must show B - A as 2 m east, nothing north or up, and +3 dB for
every system and signal; Stop closes B's link.
"""
import argparse
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))
import a11y_test as at  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import sim_first  # noqa: E402
from gi.repository import Atspi  # noqa: E402

NAME_A, NAME_B = "Compare GPS A", "Compare GPS B"
check = at.check


def choose(box, prefix):
    """Chooses the first item of a combo box whose name starts with `prefix`,
    by the item's own action, as a screen reader's user does."""
    items = at.children(at.children(box)[0])
    item = next((i for i in items if (i.name or "").startswith(prefix)), None)
    if not check(item is not None, "%r offers %r: %s" % (box.name, prefix, [i.name for i in items])):
        return False
    at.act(item)
    return at.wait_for("%r shows %r" % (box.name, prefix), lambda: (at.text_of(box) or "").startswith(prefix), 10)


def field(window, name):
    acc = at.find(window, role="text", name=name)
    return at.text_of(acc) if acc else None


def number(text):
    m = re.match(r"(-?\d+(?:\.\d+)?)", text or "")
    return float(m.group(1)) if m else None


def start_sim(args, name, extra):
    log = open(os.path.join(args.out, name.replace(" ", "-") + ".log"), "w")
    return subprocess.Popen([args.sim, "--style", "gnss", "--rate", "5", "--baud", "115200", "--start", "hot",
                             "--stationary", "--seed", "21", "--start-time", "2024-05-01T12:00:00Z",
                             "--name", name] + extra, stdout=log, stderr=subprocess.STDOUT, preexec_fn=sim_first)


def tab_walk(window, port):
    """From the port list, Tab goes to the baud list, then to Start: the
    panel's controls are in the window's tab order."""
    def focused():
        f = at.find(window, pred=lambda a: "focused" in at.states(a))
        return f.name if f is not None else None

    port.queryComponent().grabFocus()
    if not check(at.wait_for("'Port' focused", lambda: focused() == "Port", 10), "'Port' takes the focus"):
        return
    for expected in ("Baud rate", "Start"):
        at.key(0xFF09)  # Tab
        check(at.wait_for("Tab to %r" % expected, lambda: focused() == expected, 10),
              "Tab: %r has the focus" % expected)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--shot", help="after the figures are read, save the window as PNG here")
    ap.add_argument("--positions", type=int, default=40, help="pairs with positions before the figures are read")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    sims = [start_sim(args, NAME_A, []), start_sim(args, NAME_B, ["--offset", "2,0,0", "--cn0-offset", "3"])]
    ports = os.path.join(os.environ["XDG_RUNTIME_DIR"], "starvane", "ports")
    proc = None
    try:
        if not at.wait_for("simulators registered their ports",
                           lambda: all(os.path.islink(os.path.join(ports, n)) for n in (NAME_A, NAME_B)), 30):
            return 1
        proc = subprocess.Popen([args.app], stdout=open(os.path.join(args.out, "app.log"), "w"),
                                stderr=subprocess.STDOUT)
        app = at.wait_for("program on the accessibility bus", lambda: at.find_app(proc.pid), 60)
        if not app:
            return 1
        app.set_cache_mask(Atspi.Cache.NONE)
        start = at.wait_for("control panel shown", lambda: at.find(app, role="push button", name="Start GPS"))
        if not start or not choose(at.find(start.parent, role="combo box", name="COM Port"), NAME_A):
            return 1
        if not choose(at.find(start.parent, role="combo box", name="Baud Rate"), "115200"):
            return 1
        at.act(start)
        if not at.wait_for("main link opened on A", lambda: at.find(app, role="push button", name="Close GPS")):
            return 1

        at.act(at.find(app, role="menu item", name="Compare..."))
        window = at.wait_for("Compare window shown", lambda: at.find(app, role="frame", name="Compare"))
        if not window:
            return 1
        port = at.find(window, role="combo box", name="Port")
        go = at.find(window, role="push button", name="Start")
        if port:
            tab_walk(window, port)
        if not port or not go or not choose(port, NAME_A):
            at.save(app, args.out, "tree-compare.txt")
            return 1
        at.act(go)
        check(at.wait_for("A's own port refused", lambda: at.find(
            window, pred=lambda a: "receiver A's" in (a.name or "")), 10) is not None and
            at.find(window, role="push button", name="Start") is not None, "nothing opened on A's port")
        if not choose(port, NAME_B) or not choose(at.find(window, role="combo box", name="Baud rate"), "115200"):
            return 1
        at.act(go)
        if not at.wait_for("Compare link opened on B", lambda: at.find(window, role="push button", name="Stop")):
            at.save(app, args.out, "tree-compare.txt")
            return 1
        if not at.wait_for("%d pairs with positions" % args.positions,
                           lambda: (number(field(window, "Positions")) or 0) >= args.positions, 90):
            at.save(app, args.out, "tree-compare.txt")
            return 1
        at.save(app, args.out, "tree-compare.txt")
        shown = {name: field(window, name) for name in
                 ("Pairs", "Positions", "Unpaired A", "Unpaired B", "Mean dE", "Mean dN", "Mean dU", "Sigma dE",
                  "CEP50 B-A", "A fix avail.", "B fix avail.", "B lines", "B bad checksums", "A mean e", "B mean e")}
        print("read: %s" % shown, flush=True)
        for name, want in (("Mean dE", 2.0), ("Mean dN", 0.0), ("Mean dU", 0.0)):
            got = number(shown[name])
            check(got is not None and abs(got - want) <= 0.01, "%s %r, want %.2f +- 0.01 m" % (name, shown[name], want))
        # Each side's mean is over all of its own points, and the two links
        # deliver independently: B may hold a point or two that A has not
        # yet (the first fixes lie centimetres off), so this figure is only
        # as close as 5 cm; the paired differences above are the exact ones.
        # About its own mean instead, B's figure would be 0.
        check(abs((number(shown["B mean e"]) or 99) - (number(shown["A mean e"]) or 0) - 2.0) <= 0.05,
              "B 2 m east of A about the shared reference: %r, %r" % (shown["A mean e"], shown["B mean e"]))
        # The simulators' first second has no fix; an epoch or two of it may be seen.
        for side in "AB":
            got = number(shown[side + " fix avail."])
            check(got is not None and 80 <= got <= 100, "%s fix availability %r" % (side, shown[side + " fix avail."]))
        check((number(shown["B lines"]) or 0) > 0 and shown["B bad checksums"].startswith("0 "),
              "B's stream: %r lines, %r bad" % (shown["B lines"], shown["B bad checksums"]))

        table = at.find(window, pred=lambda a: (a.name or "").startswith("Signals B - A:"))
        summary = (table.name if table else "")[len("Signals B - A:"):]
        means = re.findall(r"(\w+) ([^;]+?) ([+-]?\d+\.\d) dB \((\d+)\)", summary)
        print("signals: %s" % (table.name if table else None), flush=True)
        systems = {m[0] for m in means}
        check({"GPS", "GLONASS", "Galileo", "BeiDou"} <= systems, "every system has a mean difference: %s" % systems)
        for system, name, value, count in means:
            check(abs(float(value) - 3.0) <= 0.1 and int(count) > 0,
                  "%s %s: %s dB over %s pairs" % (system, name, value, count))

        if args.shot:
            x, y, w, h = window.queryComponent().getExtents(Atspi.CoordType.SCREEN)
            subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                            args.shot], check=False)

        at.act(at.find(window, role="push button", name="Stop"))
        check(at.wait_for("Stop closes B's link", lambda: at.find(window, role="push button", name="Start"), 10)
              is not None, "Start shown again")
        check(at.find(app, role="push button", name="Close GPS") is not None, "the main link stays open")
    finally:
        if proc:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
        for sim in sims:
            sim.send_signal(signal.SIGTERM)
            sim.wait(10)
    if at.failures:
        print("%d check(s) failed" % len(at.failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The Accuracy window read through the accessibility bus.

Started by ../run_in_a11y_session.sh inside a private X server and D-Bus session.
The simulator plays a still receiver at 5 Hz whose fixes carry Gaussian noise
(2 m east and north, 4 m up) and GST. The program opens the link, then its
Accuracy window from the menu; the figures are read only through AT-SPI, each
a field named by its label ("CEP50" -> "1.234 m"). After the simulator is
stopped, the window's CEP50 must equal what starvane-decode --accuracy prints
for the same fixes (the last N GGA lines the simulator sent, N the window's
point count), to the millimetre shown.
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))
import a11y_test as at  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "signals"))
from signals_e2e import select_port, sentence  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import sim_first  # noqa: E402
from gi.repository import Atspi  # noqa: E402

PORT_NAME = "Signals GPS"  # select_port looks for this name
check = at.check


def field(window, name):
    """The text of the read-only field the label `name` names."""
    acc = at.find(window, role="text", name=name)
    return at.text_of(acc) if acc else None


def metres(text):
    m = re.match(r"(-?\d+\.\d{3}) m$", text or "")
    return float(m.group(1)) if m else None


def fixes_of(sent):
    """The whole lines sent, and the indexes of the GGA lines with a fix and a
    right checksum."""
    lines = sent.split(b"\n")[:-1]  # the last piece has no line feed yet
    ggas = []
    for i, line in enumerate(lines):
        s = sentence(line)
        if s and s[2:5] == "GGA" and s.split(",")[6] not in ("", "0"):
            ggas.append(i)
    return lines, ggas


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--decode", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--shot", help="after the checks, save the window as PNG here")
    ap.add_argument("--seconds", type=int, default=25, help="seconds of fixes before the stop")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    tee = os.path.join(args.out, "sent.nmea")
    log = open(os.path.join(args.out, "app.log"), "w")
    sim = subprocess.Popen([args.sim, "--rate", "5", "--baud", "38400", "--start", "hot", "--stationary",
                            "--seed", "5", "--noise", "2,2,4", "--gst", "--name", PORT_NAME, "--tee", tee],
                           stdout=log, stderr=subprocess.STDOUT, preexec_fn=sim_first)
    ports = os.path.join(os.environ["XDG_RUNTIME_DIR"], "starvane", "ports", PORT_NAME)
    proc = None
    try:
        if not at.wait_for("simulator registered its port", lambda: os.path.islink(ports), 10):
            return 1
        proc = subprocess.Popen([args.app], stdout=log, stderr=subprocess.STDOUT)
        app = at.wait_for("program on the accessibility bus", lambda: at.find_app(proc.pid), 20)
        if not app:
            return 1
        app.set_cache_mask(Atspi.Cache.NONE)
        start = at.wait_for("control panel shown", lambda: at.find(app, role="push button", name="Start GPS"))
        if not start or not select_port(start.parent):
            return 1
        at.act(start)
        if not at.wait_for("link opened", lambda: at.find(app, role="push button", name="Close GPS")):
            return 1

        at.act(at.find(app, role="menu item", name="Accuracy..."))
        window = at.wait_for("Accuracy window shown", lambda: at.find(app, role="frame", name="Accuracy"))
        if not window:
            return 1
        at.act(at.find(app, role="menu item", name="Accuracy..."))  # a second choice: the same window
        check(len([a for a in at.children(app) if a.getRoleName() == "frame" and a.name == "Accuracy"]) == 1,
              "one Accuracy window after a second choice")
        points = at.wait_for("points come in", lambda: int(field(window, "Points") or 0) >= 5 * args.seconds,
                             args.seconds + 30)
        if not points:
            at.save(app, args.out, "tree-accuracy.txt")
            return 1
        check(metres(field(window, "GST e")) == 2.0, "GST sigma e shown: %r" % field(window, "GST e"))

        sim.send_signal(signal.SIGSTOP)
        time.sleep(3)  # the last lines arrive; the figures are computed again
        at.save(app, args.out, "tree-accuracy.txt")
        shown = {name: field(window, name) for name in
                 ("Points", "Source", "CEP50", "CEP95", "2DRMS", "Sigma e", "Sigma n", "Sigma u")}
        print("read: %s" % shown, flush=True)
        count = int(shown["Points"] or 0)
        with open(tee, "rb") as f:
            sent = f.read()
        lines, ggas = fixes_of(sent)
        if not check(0 < count <= len(ggas), "%d points of the %d fixes sent" % (count, len(ggas))):
            return 1
        same = os.path.join(args.out, "same-fixes.nmea")
        with open(same, "wb") as f:
            f.write(b"\n".join(lines[ggas[-count]:]) + b"\n")
        out = subprocess.run([args.decode, "--accuracy", same], capture_output=True, timeout=60)
        if not check(out.returncode == 0, "starvane-decode --accuracy: %s" % out.stderr.decode()):
            return 1
        want = json.loads(out.stdout)
        print("decode: %s" % out.stdout.decode().strip(), flush=True)
        check(want["points"] == count, "decode took %d points, the window %d" % (want["points"], count))
        check(shown["Source"] == "GGA", "source %r" % shown["Source"])

        # Equal to the millimetre the window shows (the decoder prints
        # micrometres, rounded once more here).
        def same(text, value):
            return metres(text) is not None and abs(metres(text) - value) <= 0.0005 + 1e-6

        for name, key in (("CEP50", "cep50"), ("CEP95", "cep95"), ("2DRMS", "2drms")):
            check(same(shown[name], want[key]), "%s: window %r, decode %.6f m" % (name, shown[name], want[key]))
        for axis in "enu":
            check(same(shown["Sigma " + axis], want["sigma"][axis]),
                  "sigma %s: window %r, decode %.6f m" % (axis, shown["Sigma " + axis], want["sigma"][axis]))
        if args.shot:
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
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

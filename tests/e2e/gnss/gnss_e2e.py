#!/usr/bin/env python3
"""A multi-GNSS receiver, end to end.

The simulator sends GPS, GLONASS, Galileo and BeiDou satellites, each system
numbered from 1 under its own talker, with NMEA 4.10 signal and system ids
(BeiDou under GB, or with --beidou-talker PQ as some modules' firmware sends
it).
The program runs on its own X server and is driven with xdotool: the port and
38400 baud are chosen, recording is switched on, the link opened. When a whole
output cycle has arrived the simulator is paused (SIGSTOP), so the screen and
the record end at the same line. Then:

- the display panel on screen equals, pixel for pixel, the panel that
  starvane-decode draws after the recorded lines (the same decoding code);
- the satellites in view and used, system by system, are those of the
  simulator's last cycle the program took in, as read here from the
  simulator's own output (--tee).
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import (LOG_CHECK, START, Failure, Session, lines_of, log, received,  # noqa: E402
                     received_so_far, run_test, sim_gaps, wait)

# The display panel below the control panel, in client pixels (x, y, w, h).
DISPLAY = (0, 300, 574, 252)
TITLE_FIX = re.compile(r"^Trovix  (\d+) Sec$")
# Talker -> (system name, label of satellite n).
SYSTEMS = {
    "GP": ("GPS", lambda n: f"{n:02d}"),
    "GL": ("GLONASS", lambda n: f"{n:02d}"),
    "GA": ("Galileo", lambda n: f"E{n:02d}"),
    "GB": ("BeiDou", lambda n: f"C{n:02d}"),
    "BD": ("BeiDou", lambda n: f"C{n:02d}"),
    "PQ": ("BeiDou", lambda n: f"C{n:02d}"),
}
# GSA system id -> talker of the same system.
SYSTEM_IDS = {"1": "GP", "2": "GL", "3": "GA", "4": "GB"}


def last_cycle(sent):
    """Per system: the labels (in view, used) of the last cycle of the bytes sent."""
    lines = sent.decode("ascii", "replace").split("\r\n")
    starts = [i for i, l in enumerate(lines) if l[3:6] == "RMC"]
    if len(starts) < 2:
        raise Failure("the simulator sent less than two cycles")
    view, used = {}, {}
    for line in lines[starts[-1]:]:
        body = line.split("*")[0].split(",")
        if body[0][3:] == "GSV":
            name, label = SYSTEMS[body[0][1:3]]
            blocks = body[4:]
            for j in range(0, len(blocks) - 3, 4):  # a lone signal id is no block
                view.setdefault(name, set()).add(label(int(blocks[j])))
        elif body[0][3:] == "GSA":
            name, label = SYSTEMS[SYSTEM_IDS[body[18]]]
            used.setdefault(name, set()).update(label(int(n)) for n in body[3:15] if n)
    return view, used


def cut_in_last_cycle(tee, simlog):
    """Whether the simulator reports a gap of its own inside a sentence of the
    last cycle in its output (GSV sentences repeat from cycle to cycle, so a
    gap in an equal one before counts too)."""
    data = open(tee, "rb").read()
    cycle = data[data.rfind(b"RMC,") - 3:]
    cut = sim_gaps(simlog)
    return any(line in cut for line in lines_of(cycle))


def system_of(label):
    if label.startswith("E"):
        return "Galileo"
    if label.startswith("C"):
        return "BeiDou"
    return "GLONASS" if 65 <= int(label) <= 96 else "GPS"


def cycles_in(record, beidou_talker):
    """How many cycles the record holds to their end (the last message of
    BeiDou's GSV group, under its talker)."""
    ends = 0
    for line in received_so_far(record).split(b"\r\n"):
        f = line.split(b"*")[0].split(b",")
        ends += f[0] == b"$" + beidou_talker.encode() + b"GSV" and len(f) > 2 and f[1] == f[2]
    return ends


def cycle_complete(tee, beidou_talker):
    """The simulator's output ends with the last message of the last GSV group
    (BeiDou's, under its talker)."""
    try:
        data = open(tee, "rb").read()
    except OSError:
        return False
    if not data.endswith(b"\r\n"):
        return False
    last = data[:-2].rsplit(b"\r\n", 1)[-1].split(b"*")[0].split(b",")
    return (last[0] == b"$" + beidou_talker.encode() + b"GSV" and len(last) > 2
            and last[1] == last[2])


def test(args):
    s = Session(args.program, args.out)
    try:
        tee = s.start_sim(args.sim, "GNSS receiver", "--style", "gnss", "--nmea41", "--baud",
                          "38400", "--start", "hot", "--stationary", "--seed", "5",
                          "--beidou-talker", args.beidou_talker)
        s.start_program()
        s.choose_port_and_baud("GNSS", 38400)
        s.shot("port-and-baud")
        record = s.start_recording("e2e_gnss")
        s.click(*START)
        wait("the time to first fix in the title", lambda: TITLE_FIX.match(s.title()), 60)
        wait("three whole cycles in the record",
             lambda: cycles_in(record, args.beidou_talker) >= 3, 60, step=0.5)
        for _ in range(5):
            wait("the end of a cycle", lambda: cycle_complete(tee, args.beidou_talker), 30,
                 step=0.02)
            os.kill(s.sim.pid, signal.SIGSTOP)
            if not cut_in_last_cycle(tee, s.simlog):
                break
            # The program may have lost part of that cycle (a reader drops a
            # line after 100 ms without a byte): the next one.
            log("the simulator ran late inside a sentence of this cycle; taking the next")
            size = os.path.getsize(tee)
            os.kill(s.sim.pid, signal.SIGCONT)
            wait("the next cycle to start", lambda: os.path.getsize(tee) > size, 30, step=0.02)
        else:
            raise Failure("the simulator ran late inside a sentence of five cycles in a row")
        sent = open(tee, "rb").read()
        last_line = sent[sent.rfind(b"\r\n", 0, len(sent) - 2) + 2:]
        wait("the simulator's last line in the record",
             lambda: received_so_far(record).endswith(last_line), 30, step=0.2)
        s.click(*LOG_CHECK)  # recording off: the record ends here

        drawn = os.path.join(args.out, "decoded.png")
        r = subprocess.run([args.decode, "--final", "--png", drawn, record],
                           env=dict(s.env, QT_QPA_PLATFORM="offscreen"), capture_output=True,
                           text=True, timeout=60)
        if r.returncode != 0:
            raise Failure(f"starvane-decode failed: {r.stderr.strip()}")
        state = json.loads(r.stdout.strip().splitlines()[-1])

        # Same panel on screen as drawn from the record, once the program has
        # painted the last cycle.
        b = s.crop(drawn, DISPLAY, False, "panel-decoded.png")
        differing = []

        def same_panel():
            a = s.crop(s.shot("cycle-shown"), DISPLAY, True, "panel-screen.png")
            cmp = subprocess.run(["compare", "-metric", "AE", a, b,
                                  os.path.join(args.out, "panel-diff.png")],
                                 capture_output=True, text=True, timeout=20)
            differing.append(float((cmp.stderr.split() or ["inf"])[0]))
            return differing[-1] == 0
        try:
            wait("the display panel to equal the decoded record", same_panel, 30, step=1)
        except Failure:
            raise Failure(f"the display panel differs from the decoded record in {differing[-1]} "
                          "pixels")
        s.click(*START)  # Close GPS
        os.kill(s.sim.pid, signal.SIGCONT)
        s.keep(tee)
        log("display panel on screen equals the panel drawn from the record")

        # The simulator's output up to the last line the program took in (it
        # may have written further lines before it was paused).
        got = received(record)
        sent = open(tee, "rb").read()
        end = sent.rfind(got[-400:])
        if len(got) < 400 or end < 0:
            raise Failure("the record's last lines are not among the lines the simulator sent")
        view, used = last_cycle(sent[:end + 400])
        shown_view, shown_used = {}, {}
        for sat in state["sats"]:
            system = system_of(sat["label"])
            if sat["view"]:
                shown_view.setdefault(system, set()).add(sat["label"])
            if sat["used"]:
                shown_used.setdefault(system, set()).add(sat["label"])
        for system in ("GPS", "GLONASS", "Galileo", "BeiDou"):
            sv, ss = view.get(system, set()), shown_view.get(system, set())
            uv, us = used.get(system, set()), shown_used.get(system, set())
            log(f"{system}: {len(ss)} in view ({len(sv)} sent), {len(us)} used ({len(uv)} sent)")
            if sv != ss:
                raise Failure(f"{system} in view: sent {sorted(sv)}, shown {sorted(ss)}")
            if uv != us:
                raise Failure(f"{system} used: sent {sorted(uv)}, shown {sorted(us)}")
        if not view.get("Galileo") or not view.get("BeiDou"):
            raise Failure("the simulator sent no Galileo or BeiDou satellites")
    finally:
        s.close()


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--program", "--sim", "--decode", "--out"):
        ap.add_argument(opt, required=True)
    # BeiDou's talker: GB, BD, or PQ as some modules' firmware sends it.
    ap.add_argument("--beidou-talker", default="GB", choices=("GB", "BD", "PQ"))
    sys.exit(run_test(test, ap.parse_args()))

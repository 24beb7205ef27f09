#!/usr/bin/env python3
"""Nothing lost on a fast drive.

The simulator drives its loop at 10 fixes a second (no timing, into a file);
the stretch on the highway, above 100 km/h, is then replayed on a virtual port
at its own pace at 115200 baud with garbled lines (bursts of random bytes,
0x00 and 0x80-0xFF among them). The program, driven with xdotool on its own X
server, records while the link is open. Its record must hold, line for line,
a run of what the simulator put on the line (--tee): no line lost, none
glued to the next, every byte as sent, NULs included. Every RMC above
100 km/h turns its console line green, which must not hold up the stream.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import (LOG_CHECK, START, Failure, Session, file_size, log,  # noqa: E402
                     match_sent, received, run_test, sim_gaps, wait, wait_steady)

HIGHWAY_FROM_S = 100  # seconds into the loop: on the highway (120 km/h)
SECONDS = 15


def kmh(rmc):
    f = rmc.split(b",")
    try:
        return float(f[7]) * 1.852
    except (IndexError, ValueError):
        return 0.0


def highway(args, folder):
    """A 10 Hz log of the highway stretch, made by the simulator."""
    drive = subprocess.run([args.sim, "--style", "gps", "--rate", "10", "--baud", "115200",
                            "--stdout", "--no-pace", "--duration", str(HIGHWAY_FROM_S + SECONDS),
                            "--seed", "3", "--start", "hot", "--start-time",
                            "2024-05-01T12:00:00Z"], capture_output=True, timeout=60, check=True)
    lines = drive.stdout.split(b"\r\n")
    rmc = [i for i, l in enumerate(lines) if l[3:6] == b"RMC"]
    first = rmc[HIGHWAY_FROM_S * 10]
    path = os.path.join(folder, "highway.nmea")
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines[first:]))
    fast = sum(1 for l in lines[first:] if l[3:6] == b"RMC" and kmh(l) > 100)
    log(f"highway log: {len(lines) - first} lines, {fast} RMC above 100 km/h")
    return path


def test(args):
    s = Session(args.program, args.out)
    try:
        log_file = highway(args, s.tmp)
        tee = s.start_sim(args.sim, "Highway receiver", "--replay", log_file, "--baud", "115200",
                          "--fault", "garble:0.1", "--seed", "9")
        # The simulator waits, stopped, until the link opens, so that the
        # whole stretch reaches the record however long the clicks take.
        s.sim.send_signal(signal.SIGSTOP)
        s.start_program()
        s.choose_port_and_baud("Highway", 115200)
        record = s.start_recording("e2e_record")
        s.click(*START)
        wait("the link to open (the title reads Trovix)", lambda: s.title() == "Trovix", 60)
        s.sim.send_signal(signal.SIGCONT)
        started = time.monotonic()
        wait("lines in the record", lambda: file_size(record) > 10000, 60)
        # The simulator ends with its replay; the program then takes in the
        # last lines and the record stops growing.
        wait("the end of the replay", lambda: s.sim.poll() is not None, SECONDS + 120, step=0.2)
        wait_steady("the record to stop growing", lambda: file_size(record), 1.5, 60)
        s.click(*LOG_CHECK)
        s.shot("replay-ended")
        s.click(*START)  # Close GPS
        s.keep(tee)
        log(f"recorded for {time.monotonic() - started:.1f} s")

        got = received(record)
        sent = open(tee, "rb").read()
        # The record begins at a line start somewhere in the simulator's
        # output (lines sent before the link opened are not in it) and from
        # there holds every line sent.
        if not got:
            raise Failure("the record is empty")
        s.keep(s.simlog)
        gaps = sim_gaps(s.simlog)
        problem, after = match_sent(got, sent, gaps)
        if problem:
            raise Failure(f"the record is not the lines the simulator sent: {problem}")
        missing = len(after)
        got_lines = got.split(b"\n")
        fast = sum(1 for l in got_lines if l[3:6] == b"RMC" and kmh(l) > 100)
        garbled = sum(1 for l in got_lines if any(b >= 0x80 or b == 0 for b in l))
        log(f"record: {len(got_lines)} lines equal to those sent, {fast} RMC above 100 km/h, "
            f"{garbled} garbled; {missing} bytes sent after recording stopped; the simulator "
            f"ran late inside {len(gaps)} sentences")
        if missing > 2000:
            raise Failure(f"{missing} bytes sent while recording are missing from the record")
        if fast < 100:
            raise Failure(f"only {fast} RMC lines above 100 km/h were recorded")
        if garbled < 5:
            raise Failure("the simulator garbled too few lines to show anything")
    finally:
        s.close()


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--program", "--sim", "--out"):
        ap.add_argument(opt, required=True)
    sys.exit(run_test(test, ap.parse_args()))

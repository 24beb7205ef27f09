#!/usr/bin/env python3
"""The program on a receiver over the network, end to end.

The simulator runs on a virtual port; starvane-hub takes it as its source and
serves it on a loopback TCP port. The program, on its own X server, first
chooses "Network:" with an address where nothing listens: the dialog takes
HOST:PORT, Start is refused and the console says so in one line. Then it
opens the hub's TCP port the same way, records, and must show the time to
first fix; the record must equal the simulator's bytes (its --tee) from its
first whole line on, with nothing dropped. Cold Start goes through the
connection to the simulator. The hub stopped closes the link with a message
in the console.
"""

import argparse
import os
import re
import signal
import socket
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import (LOG_CHECK, PORT_ARROW, START, Failure, Session, log,  # noqa: E402
                     new_window, pick_from_list, received, received_so_far, run_test,
                     shown_windows, wait)

TITLE_FIX = re.compile(r"^Trovix  (\d+) Sec$")
COLD_START = (7 * 2 + 55, 46 * 2 + 13)  # the button's centre, from its dialog units
CONSOLE_TEXT = (22, 152, 480, 134)  # the console's text, without border and scroll bar


def start_hub(s, hub, source):
    err = open(os.path.join(s.tmp, "hub.err"), "w+")
    p = subprocess.Popen([hub, source + ":38400", "--tcp-server", "0", "--quiet"],
                         env=s.env, stdout=subprocess.DEVNULL, stderr=err)
    s.procs.append(p)

    def port():
        if p.poll() is not None:
            raise Failure(f"the hub ended with {p.returncode}")
        m = re.search(r"output tcp 127\.0\.0\.1:(\d+)", open(err.name).read())
        return int(m.group(1)) if m else None

    return p, wait("the hub's TCP output", port, 30)


def unused_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def choose_network(s, address):
    """Chooses "Network:" in the port list and gives the address in its dialog."""
    before = shown_windows(s.xdo, s.prog.pid)

    def keys():
        s.xdo("type", "--delay", "20", "Network")
        s.xdo("key", "Return")

    pick_from_list(s.xdo, s.prog.pid, lambda: s.click(*PORT_ARROW), keys)
    dialog = wait("the network dialog", lambda: new_window(s.xdo, s.prog.pid, before), 30)
    wait("the dialog's keyboard focus", lambda: s.xdo("getwindowfocus") == dialog, 30)
    # Into the address field (the layer's modal box does not focus it at start).
    geo = dict(line.split("=") for line in s.xdo("getwindowgeometry", "--shell",
                                                  dialog).splitlines())
    s.xdo("mousemove", "--sync", str(int(geo["X"]) + 100), str(int(geo["Y"]) + 2 * 18 + 13))
    s.xdo("click", "1")
    s.xdo("type", "--delay", "20", address)
    s.xdo("key", "Return")
    wait("the dialog to close", lambda: dialog not in shown_windows(s.xdo, s.prog.pid), 30)


def console_line(s, name):
    """(width, height) of the console's ink; one line of text is under 30 high."""
    png = s.shot(name)
    x, y, w, h = CONSOLE_TEXT
    x, y = x + s.origin[0], y + s.origin[1] + 20
    r = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace",
                        "gray", "-threshold", "70%", "-format", "%@", "info:"],
                       capture_output=True, text=True, timeout=20)
    m = re.match(r"(\d+)x(\d+)\+", r.stdout.strip())
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def one_long_line(s, name):
    """One line of text in the console, longer than "ComPort ERROR!!" (a
    network message names the address and what went wrong)."""
    w, h = console_line(s, name)
    return 0 < h < 30 and w > 250


def test(args):
    s = Session(args.program, args.out)
    try:
        tee = s.start_sim(args.sim, "Sim receiver", "--baud", "38400", "--start", "hot",
                          "--ttff", "3", "--stationary", "--seed", "5")
        ports = os.path.join(s.env["XDG_RUNTIME_DIR"], "starvane", "ports")
        s.start_program()

        # Nothing listens: Start is refused, and the console says why.
        choose_network(s, f"127.0.0.1:{unused_port()}")
        s.click(*START)
        wait("the refusal in the console", lambda: one_long_line(s, "refused"), 30, step=0.5)
        log("a refused connection: one line in the console")

        hub, tcp_port = start_hub(s, args.hub, os.path.join(ports, "Sim receiver"))
        choose_network(s, f"127.0.0.1:{tcp_port}")
        s.shot("network-chosen")
        record = s.start_recording("e2e_network")
        s.click(*START)
        m = wait("the time to first fix in the title", lambda: TITLE_FIX.match(s.title()), 60)
        log(f"title: {m.group(0)}")
        wait("a few lines in the record", lambda: len(received_so_far(record)) >= 1200, 60,
             step=0.2)
        s.click(*LOG_CHECK)  # recording off
        s.shot("fix-shown")

        s.click(*COLD_START)
        wait("the simulator to restart",
             lambda: re.search(r"restart: \w+ start", open(s.simlog).read()), 30)
        log("Cold Start reached the simulator through the connection")

        # The hub stops: the link closes, with a message.
        hub.send_signal(signal.SIGINT)
        if hub.wait(timeout=10) != 0:
            raise Failure(f"the hub ended with {hub.returncode} on Ctrl+C")
        wait("the closed connection in the console", lambda: one_long_line(s, "hub-stopped"), 30,
             step=0.5)
        log("the hub stopped: the link closed with one line in the console")
        s.keep(tee)

        sent = open(tee, "rb").read()
        got = received(record)
        first_whole = got.find(b"\n") + 1
        whole = got[first_whole:]
        if len(whole) < 1000:
            raise Failure(f"the record holds only {len(whole)} bytes of whole lines")
        if whole not in sent:
            raise Failure("the record is not the simulator's bytes, from its first whole line")
        log(f"record: {len(whole)} bytes from its first whole line, the simulator's exactly")
    finally:
        s.close()


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--program", "--sim", "--hub", "--out"):
        ap.add_argument(opt, required=True)
    sys.exit(run_test(test, ap.parse_args()))

#!/usr/bin/env python3
"""The program on a receiver shared by the hub, end to end.

The simulator runs on a virtual port of its own; starvane-hub takes it as its
source and offers it again as the virtual port "Hub receiver", and to TCP
clients. The program, on its own X server, chooses the hub's port at 38400
baud, records, and opens the link: the title must show the time to first fix,
the record must hold the simulator's bytes (its --tee) in order, and a TCP
client of the hub must get the same bytes at the same time. Cold Start goes
through the hub to the simulator, which restarts: the title resets and shows
the new fix.
"""

import argparse
import os
import re
import signal
import socket
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import (LOG_CHECK, START, Failure, Session, log, received,  # noqa: E402
                     received_so_far, run_test, wait)

TITLE_FIX = re.compile(r"^Trovix  (\d+) Sec$")
COLD_START = (7 * 2 + 55, 46 * 2 + 13)  # the button's centre, from its dialog units


def start_hub(s, hub, source):
    err = open(os.path.join(s.tmp, "hub.err"), "w+")
    p = subprocess.Popen([hub, source + ":38400", "--port", "Hub receiver", "--tcp-server", "0",
                          "--quiet", "--status-json", os.path.join(s.tmp, "hub.json")],
                         env=s.env, stdout=subprocess.DEVNULL, stderr=err)
    s.procs.append(p)

    def port():
        if p.poll() is not None:
            raise Failure(f"the hub ended with {p.returncode}")
        m = re.search(r"output tcp 127\.0\.0\.1:(\d+)", open(err.name).read())
        return int(m.group(1)) if m else None

    return p, wait("the hub's outputs", port, 30)


def test(args):
    s = Session(args.program, args.out)
    try:
        tee = s.start_sim(args.sim, "Sim receiver", "--baud", "38400", "--start", "hot",
                          "--ttff", "3", "--stationary", "--seed", "5")
        ports = os.path.join(s.env["XDG_RUNTIME_DIR"], "starvane", "ports")
        hub, tcp_port = start_hub(s, args.hub, os.path.join(ports, "Sim receiver"))
        client = socket.create_connection(("127.0.0.1", tcp_port), timeout=5)
        client.setblocking(False)
        s.start_program()
        s.choose_port_and_baud("Hub", 38400)
        s.shot("hub-port-chosen")
        record = s.start_recording("e2e_hub")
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
        wait("the title to reset", lambda: s.title() == "Trovix", 30, step=0.05)
        m = wait("the fix after the cold start", lambda: TITLE_FIX.match(s.title()), 60)
        log(f"after Cold Start through the hub: {m.group(0)}")
        s.shot("fix-after-cold-start")
        s.click(*START)  # Close GPS
        tcp = b""
        while True:
            try:
                chunk = client.recv(65536)
            except BlockingIOError:
                break
            if not chunk:
                break
            tcp += chunk
        s.keep(tee)

        sent = open(tee, "rb").read()
        got = received(record)
        if len(got) < 400:
            raise Failure(f"the record holds only {len(got)} bytes")
        # A reader drops a line broken by a long gap, so compare the middle
        # of the record, which the simulator sent at a steady pace.
        middle = got[len(got) // 3: len(got) // 3 + 300]
        if middle not in sent:
            raise Failure("the record's bytes are not the simulator's")
        if len(tcp) < 400 or tcp not in sent:
            raise Failure("the TCP client's bytes are not the simulator's, byte for byte")
        log(f"record {len(got)} bytes and TCP client {len(tcp)} bytes, both the simulator's")

        hub.send_signal(signal.SIGINT)
        if hub.wait(timeout=10) != 0:
            raise Failure(f"the hub ended with {hub.returncode} on Ctrl+C")
        if "Hub receiver" in os.listdir(ports):
            raise Failure("the hub's port is still registered after it ended")
    finally:
        s.close()


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--program", "--sim", "--hub", "--out"):
        ap.add_argument(opt, required=True)
    sys.exit(run_test(test, ap.parse_args()))

#!/usr/bin/env python3
"""starvane-hub.exe from the portable package under Wine: the Windows way to
share a receiver.

Wine's port table maps COM5 to the pseudo-terminal of starvane-sim (a Linux
build's). starvane-hub.exe reads COM5 and serves TCP on loopback. A reader on
the Linux side receives every byte the simulator sent while it was connected,
in order (a contiguous part of the simulator's --tee). starvane.exe from the
same package chooses "Network:", gives 127.0.0.1 and the hub's port in the
dialog, and shows the fix in its title; its Cold Start reaches the simulator
through the hub. Ctrl+C (SIGINT to the Wine process) ends the hub with 0.

Skipped (exit 77) when wine64, Xvfb, xdotool or ImageMagick is missing, or
when no starvane-sim is given.
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from wine_e2e import COLD_START_BUTTON, TITLE_FIX, Run, find_wine  # noqa: E402
from xdriver import PORT_ARROW, START, Failure, log, wait  # noqa: E402

SKIP = 77
HUB_COM = "COM5"


class Reader:
    """A client of the hub on the Linux side, gathering what it is sent."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setblocking(False)
        self.got = b""
        self.closed = False

    def pump(self):
        while not self.closed:
            try:
                chunk = self.sock.recv(65536)
            except BlockingIOError:
                return
            if not chunk:
                self.closed = True
                return
            self.got += chunk


def start_hub(run, folder):
    err = os.path.join(run.out, "hub.err")
    hub = subprocess.Popen([run.wine, "starvane-hub.exe", HUB_COM + ":38400", "--tcp-server", "0",
                            "--quiet"], cwd=folder, env=run.env, stdout=subprocess.DEVNULL,
                           stderr=open(err, "w"))
    run.procs.append(hub)

    def port():
        if hub.poll() is not None:
            raise Failure(f"starvane-hub.exe ended with {hub.returncode}: {open(err).read()}")
        m = re.search(r"output tcp 127\.0\.0\.1:(\d+)", open(err).read())
        return int(m.group(1)) if m else None

    tcp_port = wait("starvane-hub.exe's TCP output", port, 60, step=0.2)
    log(f"starvane-hub.exe reads {HUB_COM} and serves 127.0.0.1:{tcp_port}")
    return hub, tcp_port


def choose_network(run, address):
    """"Network:" is the last item of the port list; its dialog takes the
    address. Moving down the open list chooses item after item; choosing
    "Network:" brings the dialog up at once."""
    run.click(*PORT_ARROW)
    time.sleep(0.5)
    for _ in range(20):
        run.xdo("key", "Down")
        if run.window("^Network$"):
            break
    dialog = wait("the network dialog", lambda: run.window("^Network$"), 30, step=0.2)
    run.focus(dialog)
    run.shot("network-dialog")
    run.type_text(address)
    run.xdo("key", "Return")
    wait("the network dialog to close", lambda: not run.window("^Network$"), 30, step=0.2)


def test(run):
    os.makedirs(run.out, exist_ok=True)
    run.start_x()
    run.prepare_prefix()
    folder = run.unpack()
    if not os.path.exists(os.path.join(folder, "starvane-hub.exe")):
        raise Failure("the package holds no starvane-hub.exe")
    tee = run.start_live_sim("Wine hub receiver", "--baud", "38400", "--start", "hot", "--ttff",
                             "3", "--stationary", com=HUB_COM)
    hub, tcp_port = start_hub(run, folder)
    reader = Reader(tcp_port)

    run.start_program(folder)
    choose_network(run, f"127.0.0.1:{tcp_port}")
    run.click(*START)

    def fixed():
        reader.pump()
        return TITLE_FIX.match(run.title())

    m = wait('"Trovix  N Sec" in the title', fixed, 90, step=0.2)
    log(f"starvane.exe on the hub's TCP port: {m.group(0)}")
    run.shot("fix-through-hub")
    run.click(*COLD_START_BUTTON)

    def restarted():
        reader.pump()
        return run.sim_logged("cold restart")

    wait("the simulator's cold restart through the hub", restarted, 30)
    log("Cold Start reached the simulator through starvane-hub.exe")
    run.click(*START)  # Close GPS

    end = time.monotonic() + 3
    while time.monotonic() < end:
        reader.pump()
        time.sleep(0.1)
    if reader.closed:
        raise Failure("the hub closed the Linux reader's connection")
    sent = open(tee, "rb").read()
    if len(reader.got) < 2000:
        raise Failure(f"the Linux reader got only {len(reader.got)} bytes")
    if reader.got not in sent:
        raise Failure("the Linux reader's bytes are not the simulator's, in order")
    log(f"the Linux reader got {len(reader.got)} bytes, the simulator's in order")

    hub.send_signal(signal.SIGINT)
    try:
        rc = hub.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("starvane-hub.exe did not end on Ctrl+C")
    if rc != 0:
        raise Failure(f"starvane-hub.exe ended with {rc} on Ctrl+C")
    log("Ctrl+C: starvane-hub.exe ended with 0")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zip", required=True, help="the portable package")
    ap.add_argument("--prefix", required=True, help="the Wine prefix, made when missing")
    ap.add_argument("--out", required=True)
    ap.add_argument("--sim", help="starvane-sim of a Linux build: the receiver")
    args = ap.parse_args()
    args.prefix = os.path.abspath(args.prefix)
    found = find_wine()
    if not found:
        print("SKIP: wine64 is not installed (Debian: apt-get install wine64)")
        return SKIP
    for tool in ("Xvfb", "xdotool", "import", "convert"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    if not args.sim:
        print("SKIP: no starvane-sim of a Linux build given")
        return SKIP
    run = Run(args, *found)
    try:
        test(run)
        log("passed")
        return 0
    except Failure as e:
        log(f"FAILED: {e}")
        try:
            run.shot("failure")
        except Exception:
            pass
        return 1
    finally:
        run.cleanup()


if __name__ == "__main__":
    sys.exit(main())

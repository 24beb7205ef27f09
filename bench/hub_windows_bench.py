#!/usr/bin/env python3
"""starvane-hub.exe's Windows seam (a reader thread per COM port that wakes
the select() wait through a loopback connection) under Wine, beside the
Linux hub as the peer, on the same source in the same script: the latency
from a line written on the serial source to the line read by a TCP client.

  python3 bench/hub_windows_bench.py BUILD_DIR BUILD_WIN_DIR [--runs 3] [--lines 250]
                                     [--prefix WINEPREFIX]

The source is a pseudo-terminal: the Linux hub opens its slave as its serial
device; under Wine, the port table maps COM5 to it. The script writes one
numbered sentence every 20 ms on the master, timestamps each line as it
reads it from the hub's TCP output (select, monotonic clock), and prints a
Markdown table of medians over the runs (bench/RESULTS.md keeps the
figures). Each run starts both hubs afresh, Linux first.
"""

import argparse
import os
import re
import select
import socket
import statistics
import subprocess
import sys
import termios
import time
import tty

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


def wait_for(what, test, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = test()
        if v:
            return v
        time.sleep(0.05)
    raise SystemExit(f"hub_windows_bench: timed out waiting for {what}")


def sentence(n):
    body = f"GPTXT,01,01,02,probe {n:06d}"
    cs = 0
    for c in body.encode():
        cs ^= c
    return f"${body}*{cs:02X}\r\n".encode()


def measure(argv, env, master, lines, err_path):
    """Starts a hub, feeds `lines` probes, returns (latencies ms, missing)."""
    err = open(err_path, "w+")
    hub = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        def port():
            if hub.poll() is not None:
                raise SystemExit(f"the hub ended: {open(err_path).read()}")
            m = re.search(r"output tcp 127\.0\.0\.1:(\d+)", open(err_path).read())
            return int(m.group(1)) if m else None

        tcp = socket.create_connection(("127.0.0.1", wait_for("the hub's port", port)))
        time.sleep(1.0)  # the hub has the client
        tcp.setblocking(False)
        sent, got, buf = {}, {}, b""
        next_at = time.monotonic()
        n = 0
        end = None
        while True:
            now = time.monotonic()
            if n < lines and now >= next_at:
                os.write(master, sentence(n))
                sent[n] = time.monotonic()
                n += 1
                next_at += 0.02
                if n == lines:
                    end = time.monotonic() + 2
            if end and time.monotonic() > end:
                break
            r, _, _ = select.select([tcp], [], [], max(0, min(0.02, next_at - time.monotonic())))
            if r:
                chunk = tcp.recv(65536)
                stamp = time.monotonic()
                buf += chunk
                while b"\n" in buf:
                    line, buf = buf.split(b"\n", 1)
                    m = re.search(rb"probe (\d+)", line)
                    if m:
                        got[int(m.group(1))] = stamp
        lat = [(got[i] - sent[i]) * 1000 for i in sent if i in got]
        return lat, len(sent) - len(lat)
    finally:
        hub.terminate()
        try:
            hub.wait(timeout=10)
        except subprocess.TimeoutExpired:
            hub.kill()


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("build_win")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--lines", type=int, default=250)
    ap.add_argument("--prefix", default="/tmp/hub-windows-bench-wine")
    a = ap.parse_args()
    master, slave = os.openpty()
    tty.setraw(slave)
    attrs = termios.tcgetattr(slave)
    attrs[4] = attrs[5] = termios.B38400
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    device = os.ttyname(slave)
    wenv = dict(os.environ, WINEPREFIX=a.prefix, WINEARCH="win64", WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d")
    if not os.path.isdir(os.path.join(a.prefix, "drive_c")):
        subprocess.run([WINE, "wineboot", "-i"], env=wenv, capture_output=True, timeout=300)
    subprocess.run([WINE, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM5", "/d",
                    device, "/f"], env=wenv, capture_output=True, timeout=60, check=True)
    subprocess.run([WINESERVER, "-k"], env=wenv, capture_output=True, timeout=30)
    subprocess.run([WINESERVER, "-w"], env=wenv, capture_output=True, timeout=30)
    results = {"linux": [], "wine": []}
    for run in range(a.runs):
        for name, argv, env in (
                ("linux", [os.path.join(a.build, "starvane-hub"), device + ":38400",
                           "--tcp-server", "0", "--quiet"], dict(os.environ)),
                ("wine", [WINE, os.path.join(a.build_win, "starvane-hub.exe"), "COM5:38400",
                          "--tcp-server", "0", "--quiet"], wenv)):
            lat, missing = measure(argv, env, master, a.lines, f"/tmp/hub-windows-bench-{name}.err")
            results[name].append((statistics.median(lat), pct(lat, 99), missing, len(lat)))
            print(f"run {run + 1} {name}: median {results[name][-1][0]:.3f} ms, "
                  f"p99 {results[name][-1][1]:.3f} ms, missing {missing}", file=sys.stderr)
    med = {k: statistics.median(r[0] for r in v) for k, v in results.items()}
    p99 = {k: statistics.median(r[1] for r in v) for k, v in results.items()}
    missing = {k: sum(r[2] for r in v) for k, v in results.items()}
    total = {k: sum(r[2] + r[3] for r in v) for k, v in results.items()}
    print("| measurement (median of %d runs, %d probe lines each) | result |" % (a.runs, a.lines))
    print("|---|---|")
    for k, label in (("linux", "Linux hub (the peer)"), ("wine", "starvane-hub.exe under Wine")):
        runs = " ".join(f"{r[0]:.2f}" for r in results[k])
        print(f"| {label}: latency source -> TCP client, median / p99 | "
              f"{med[k]:.3f} / {p99[k]:.3f} ms (medians of the runs: {runs}) |")
        print(f"| {label}: probe lines missing | {missing[k]} of {total[k]} |")
    print(f"| Windows seam against the Linux hub, median latency | {med['wine'] / med['linux']:.2f} x |")


if __name__ == "__main__":
    main()

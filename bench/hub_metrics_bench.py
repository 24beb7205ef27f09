#!/usr/bin/env python3
"""What --metrics costs starvane-hub: its CPU while it shares a 10 Hz
multi-GNSS receiver (starvane-sim at 115200 baud) with a TCP client, in four
set-ups run one after another in the same minutes, each started afresh:

  plain     no --metrics (the peer every other figure is compared with)
  watched   --metrics, never scraped: the hub's own observer of the lines
  1/s       --metrics, scraped once a second, as Prometheus would
  20/s      --metrics, scraped 20 times a second, to resolve one scrape's cost

  python3 bench/hub_metrics_bench.py BUILD_DIR [--runs 3] [--seconds 30]

Prints a Markdown table of medians (bench/RESULTS.md keeps the figures).
CPU is the hub's time on a core from /proc/PID/schedstat (nanoseconds, not
the 10 ms ticks of /proc/PID/stat) over the measuring window, after 3 s of
warm-up. A scrape is a whole HTTP exchange on loopback, read to its end; the
scraper's own time is not the hub's.
"""

import argparse
import os
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SETUPS = [("plain", None), ("watched", 0), ("1/s", 1), ("20/s", 20)]


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def wait_for(what, test, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = test()
        if v:
            return v
        time.sleep(0.05)
    raise SystemExit(f"hub_metrics_bench: timed out waiting for {what}")


def scrape(port):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(b"GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n")
        got = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
    if not got.startswith(b"HTTP/1.1 200 OK") or b"starvane_receiver_lines_total" not in got:
        raise SystemExit("hub_metrics_bench: a scrape failed")
    return len(got)


def one_run(build, metrics, per_second, seconds):
    """The hub's CPU in percent of one core, the scrapes made, their size."""
    tmp = tempfile.mkdtemp(prefix="hub-metrics-bench-")
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(tmp, "run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    ports = os.path.join(env["XDG_RUNTIME_DIR"], "starvane", "ports")
    procs, client = [], None
    try:
        procs.append(subprocess.Popen(
            [os.path.join(build, "starvane-sim"), "--style", "gnss", "--rate", "10", "--baud",
             "115200", "--stationary", "--start", "hot", "--seed", "1", "--name", "Receiver"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for("the simulator", lambda: os.path.isdir(ports) and "Receiver" in os.listdir(ports))
        err = os.path.join(tmp, "hub.err")
        argv = [os.path.join(build, "starvane-hub"), os.path.join(ports, "Receiver") + ":115200",
                "--tcp-server", "0", "--quiet"]
        if metrics is not None:
            argv += ["--metrics", "0", "--label", "bench"]
        hub = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=open(err, "w"))
        procs.append(hub)
        text = wait_for("the hub", lambda: (lambda t: t if "output tcp" in t and
                                            (metrics is None or "metrics http" in t) else None)(
                                                open(err).read()))
        tcp = int(re.search(r"output tcp 127\.0\.0\.1:(\d+)", text).group(1))
        mport = metrics is not None and int(re.search(r"metrics http://127\.0\.0\.1:(\d+)",
                                                      text).group(1))
        client = socket.create_connection(("127.0.0.1", tcp))
        client.setblocking(False)
        scrapes, size = 0, 0
        start = time.monotonic()
        measuring_from, before = start + 3, None
        end = measuring_from + seconds
        next_scrape = start
        received = 0
        while True:
            now = time.monotonic()
            if before is None and now >= measuring_from:
                before, scrapes = cpu_ns(hub.pid), 0
            if now >= end:
                break
            if per_second and now >= next_scrape:
                size = scrape(mport)
                scrapes += 1
                next_scrape += 1 / per_second
            wait = min(end, next_scrape if per_second else end) - time.monotonic()
            if select.select([client], [], [], max(0, min(wait, 0.2)))[0]:
                try:
                    received += len(client.recv(65536))
                except BlockingIOError:
                    pass
        used = cpu_ns(hub.pid) - before
        if received == 0:
            raise SystemExit("hub_metrics_bench: the TCP client received nothing")
        return 100 * used / 1e9 / seconds, scrapes, size
    finally:
        if client:
            client.close()
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGINT)
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=30)
    a = ap.parse_args()
    cpu = {name: [] for name, _ in SETUPS}
    per_scrape_us, sizes = [], []
    for run in range(a.runs):
        got = {}
        for name, per_second in SETUPS:
            got[name] = one_run(a.build, None if name == "plain" else True, per_second, a.seconds)
            cpu[name].append(got[name][0])
        # One scrape's cost from the 20/s run against the unscraped one of
        # the same round.
        scrapes = got["20/s"][1]
        per_scrape_us.append((got["20/s"][0] - got["watched"][0]) / 100 * a.seconds / scrapes * 1e6)
        sizes.append(got["20/s"][2])
        print(f"run {run + 1}: " + ", ".join(f"{n} {got[n][0]:.3f} %" for n, _ in SETUPS) +
              f"; {per_scrape_us[-1]:.0f} us a scrape", file=sys.stderr)
    med = statistics.median

    def runs(v):
        return " ".join(f"{x:.3f}" for x in sorted(v))
    print(f"| measurement (median of {a.runs} runs, {a.seconds:.0f} s each) | result |")
    print("|---|---|")
    print(f"| hub CPU without --metrics (the peer) | {med(cpu['plain']):.3f} % of one core "
          f"(runs: {runs(cpu['plain'])}) |")
    print(f"| with --metrics, never scraped | {med(cpu['watched']):.3f} % "
          f"(runs: {runs(cpu['watched'])}) |")
    print(f"| with --metrics, scraped every second | {med(cpu['1/s']):.3f} % "
          f"(runs: {runs(cpu['1/s'])}) |")
    print(f"| with --metrics, scraped 20 times a second | {med(cpu['20/s']):.3f} % "
          f"(runs: {runs(cpu['20/s'])}) |")
    print(f"| one scrape ({med(sizes):.0f} bytes), from the 20/s runs | {med(per_scrape_us):.0f} us "
          f"(runs: {' '.join(f'{x:.0f}' for x in sorted(per_scrape_us))}) |")
    print(f"| a scrape every second, from that | {med(per_scrape_us) / 1e4:.4f} % of one core "
          f"(target < 0.1 %) |")


if __name__ == "__main__":
    main()

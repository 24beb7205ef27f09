#!/usr/bin/env python3
"""starvane-hub under load: its CPU while it shares a 10 Hz multi-GNSS
receiver (starvane-sim at 115200 baud) with three readers (two virtual ports
and a TCP client, all read at once), next to gpsd serving the same receiver's
NMEA to three raw clients; and the latency from a byte written on the
source to the line read on each output.

  python3 bench/hub_bench.py BUILD_DIR [--runs 3] [--seconds 20] [--lines 1000]

Prints a Markdown table of medians (bench/RESULTS.md keeps the figures).
CPU is the process's utime + stime from /proc/PID/stat over the measuring
window, after 3 s of warm-up; everything is started afresh for each run.
Latency: the script writes one numbered sentence every 20 ms on a
pseudo-terminal that the hub opens as its serial source and timestamps each
line as it reads it from the three outputs (select, monotonic clock); the
figures include this script's own reading time.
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
import termios
import time
import tty

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def wait_for(what, test, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = test()
        if v:
            return v
        time.sleep(0.05)
    raise SystemExit(f"hub_bench: timed out waiting for {what}")


class Rig:
    """Processes and files of one run; everything ends in close()."""

    def __init__(self, build):
        self.build = build
        self.tmp = tempfile.mkdtemp(prefix="hub-bench-")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(self.tmp, "run"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.ports = os.path.join(self.env["XDG_RUNTIME_DIR"], "starvane", "ports")
        self.procs, self.fds = [], []

    def start(self, argv, err=None):
        p = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                             stderr=open(err, "w") if err else subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def start_sim(self):
        self.start([os.path.join(self.build, "starvane-sim"), "--style", "gnss", "--rate", "10",
                    "--baud", "115200", "--stationary", "--start", "hot", "--seed", "1",
                    "--name", "Receiver"])
        wait_for("the simulator", lambda: os.path.isdir(self.ports) and
                 "Receiver" in os.listdir(self.ports))
        return os.path.join(self.ports, "Receiver")

    def start_hub(self, source):
        err = os.path.join(self.tmp, "hub.err")
        hub = self.start([os.path.join(self.build, "starvane-hub"), source, "--port", "Out A",
                          "--port", "Out B", "--tcp-server", "0", "--quiet"], err)
        m = wait_for("the hub", lambda: re.search(r"output tcp 127\.0\.0\.1:(\d+)",
                                                   open(err).read()))
        readers = [self.open_port(os.path.join(self.ports, n)) for n in ("Out A", "Out B")]
        s = socket.create_connection(("127.0.0.1", int(m.group(1))))
        self.fds.append(s)
        readers.append(s.fileno())
        return hub, readers

    def open_port(self, path):
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(fd, termios.TCSANOW)
        self.fds.append(fd)
        return fd

    def close(self):
        for fd in self.fds:
            try:
                fd.close() if isinstance(fd, socket.socket) else os.close(fd)
            except OSError:
                pass
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGINT)
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)


def drain(fds, seconds):
    """Reads every fd until `seconds` have passed; the bytes read from each."""
    got = [0] * len(fds)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select(fds, [], [], 0.2)
        for fd in ready:
            try:
                got[fds.index(fd)] += len(os.read(fd, 65536))
            except BlockingIOError:
                pass
    return got


def hub_cpu(build, seconds):
    rig = Rig(build)
    try:
        source = rig.start_sim() + ":115200"
        hub, readers = rig.start_hub(source)
        drain(readers, 3)
        before = cpu_seconds(hub.pid)
        got = drain(readers, seconds)
        used = cpu_seconds(hub.pid) - before
        if min(got) == 0:
            raise SystemExit("hub_bench: an output received nothing")
        return 100 * used / seconds, sum(got) / len(got) / seconds
    finally:
        rig.close()


def gpsd_cpu(build, seconds):
    gpsd = shutil.which("gpsd") or "/usr/sbin/gpsd"
    if not os.path.exists(gpsd):
        return None
    rig = Rig(build)
    try:
        device = os.path.realpath(rig.start_sim())
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        daemon = rig.start([gpsd, "-N", "-n", "-b", "-S", str(port), "-F",
                            os.path.join(rig.tmp, "gpsd.sock"), device])
        clients = []
        for _ in range(3):
            s = wait_for("gpsd", lambda: try_connect(port))
            s.sendall(b'?WATCH={"enable":true,"raw":1};\n')
            rig.fds.append(s)
            clients.append(s.fileno())
        drain(clients, 3)
        before = cpu_seconds(daemon.pid)
        drain(clients, seconds)
        return 100 * (cpu_seconds(daemon.pid) - before) / seconds
    finally:
        rig.close()


def try_connect(port):
    try:
        return socket.create_connection(("127.0.0.1", port), timeout=1)
    except OSError:
        return None


def latency(build, lines):
    rig = Rig(build)
    master, slave = os.openpty()
    tty.setraw(slave, termios.TCSANOW)
    try:
        hub, readers = rig.start_hub(os.ttyname(slave) + ":115200")
        for fd in readers:
            os.set_blocking(fd, False)
        drain(readers, 1)
        sent, arrived = {}, [dict() for _ in readers]
        partial = [b""] * len(readers)
        n, next_at = 0, time.monotonic()
        end = None
        while True:
            now = time.monotonic()
            if n < lines and now >= next_at:
                body = f"GPTXT,01,01,02,{n:06d} latency probe".encode()
                sum_ = 0
                for b in body:
                    sum_ ^= b
                os.write(master, b"$" + body + b"*%02X\r\n" % sum_)
                sent[n] = time.monotonic()
                n += 1
                next_at += 0.02
                if n == lines:
                    end = now + 2
            if end and now > end:
                break
            ready, _, _ = select.select(readers, [], [], max(0, min(next_at - now, 0.02)))
            t = time.monotonic()
            for fd in ready:
                i = readers.index(fd)
                try:
                    partial[i] += os.read(fd, 65536)
                except BlockingIOError:
                    continue
                *done, partial[i] = partial[i].split(b"\n")
                for line in done:
                    m = re.search(rb"GPTXT,01,01,02,(\d{6})", line)
                    if m:
                        arrived[i][int(m.group(1))] = t
        each = [(arrived[i][k] - sent[k]) * 1000 for i in range(len(readers))
                for k in sent if k in arrived[i]]
        every = [(max(a[k] for a in arrived) - sent[k]) * 1000 for k in sent
                 if all(k in a for a in arrived)]
        missing = len(sent) * len(readers) - len(each)
        return each, every, missing
    finally:
        os.close(master)
        os.close(slave)
        rig.close()


def p99(values):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(0.99 * (len(values) - 1))))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--lines", type=int, default=1000)
    a = ap.parse_args()
    hub, rates, peer, medians, p99s, all_medians, all_p99s, lost = [], [], [], [], [], [], [], 0
    for run in range(a.runs):
        cpu, rate = hub_cpu(a.build, a.seconds)
        hub.append(cpu)
        rates.append(rate)
        g = gpsd_cpu(a.build, a.seconds)
        if g is not None:
            peer.append(g)
        each, every, missing = latency(a.build, a.lines)
        medians.append(statistics.median(each))
        p99s.append(p99(each))
        all_medians.append(statistics.median(every))
        all_p99s.append(p99(every))
        lost += missing
        print(f"run {run + 1}: hub {cpu:.2f} %, gpsd {g if g is None else round(g, 2)} %, "
              f"latency median {medians[-1]:.3f} ms p99 {p99s[-1]:.3f} ms", file=sys.stderr)
    med = statistics.median
    print(f"| measurement (median of {a.runs} runs) | result |")
    print("|---|---|")
    print(f"| hub CPU, 10 Hz multi-GNSS to two virtual ports and a TCP client "
          f"({med(rates):.0f} B/s each) | {med(hub):.2f} % of one core "
          f"(runs: {' '.join(f'{v:.2f}' for v in sorted(hub))}) |")
    if peer:
        print(f"| gpsd on the same receiver with three raw clients | {med(peer):.2f} % "
              f"(runs: {' '.join(f'{v:.2f}' for v in sorted(peer))}) |")
        print(f"| hub against gpsd | {med(hub) / med(peer):.2f} x |")
    print(f"| latency source -> an output, median / p99 | {med(medians):.3f} / "
          f"{med(p99s):.3f} ms |")
    print(f"| latency source -> all three outputs, median / p99 | {med(all_medians):.3f} / "
          f"{med(all_p99s):.3f} ms |")
    print(f"| probe lines missing at an output | {lost} |")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Two receivers watched by Prometheus through their hubs, end to end.

Two simulators (a GPS-only module and a multi-GNSS one with NMEA 4.10 system
ids, both at 5 Hz) run on virtual ports of their own; a starvane-hub with
--metrics takes each. Debian's prometheus scrapes both hubs every second on
loopback, and what it stored is read back through its HTTP query API:

- satellites used per system equal those of the GSA sentences each simulator
  sent (its --tee), counted here independently of the hub;
- the rate of the line counter over 20 s is the simulator's own line rate
  (lines of its --tee over their receiver time) within 5 %;
- the simulator of receiver A unplugged: A's source shows as closed and its
  time since the last line grows, while B's stays below a second.
"""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SKIP = 77
RECEIVERS = {
    "bench A": ["--style", "gps", "--baud", "38400", "--seed", "11"],
    "bench B": ["--style", "gnss", "--nmea41", "--baud", "115200", "--seed", "12"],
}
GSA_SYSTEMS = {1: "GPS", 2: "GLONASS", 3: "Galileo", 4: "BeiDou", 5: "QZSS", 6: "NavIC"}


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def wait(what, test, timeout, step=0.2):
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(step)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def query(prom_port, expr):
    """The instant vector of `expr` as {receiver: value}."""
    url = f"http://127.0.0.1:{prom_port}/api/v1/query?" + urllib.parse.urlencode({"query": expr})
    with urllib.request.urlopen(url, timeout=5) as r:
        answer = json.load(r)
    if answer.get("status") != "success":
        raise Failure(f"query {expr}: {answer}")
    return {tuple(sorted(s["metric"].items())): float(s["value"][1])
            for s in answer["data"]["result"]}


def by_label(result, label):
    return {dict(k).get(label): v for k, v in result.items()}


def epochs(tee):
    """Per epoch (from one RMC to the next): the receiver time in seconds and
    the satellites used per system by its GSA sentences, with the number of
    lines since the start."""
    out = []
    lines = 0
    for raw in open(tee, "rb").read().decode("ascii", "replace").splitlines():
        lines += 1
        body = raw.split("*")[0]
        f = body.split(",")
        if len(f) > 1 and f[0].endswith("RMC") and re.match(r"\d{6}", f[1]):
            t = int(f[1][0:2]) * 3600 + int(f[1][2:4]) * 60 + float(f[1][4:])
            out.append({"t": t, "lines": lines - 1, "used": {}})
        elif out and f[0].endswith("GSA") and len(f) >= 15:
            sysid = int(f[18]) if len(f) > 18 and f[18].isdigit() else 1
            for n in (int(x) for x in f[3:15] if x.isdigit()):
                system = GSA_SYSTEMS.get(sysid, "Other")
                if system == "GPS" and f[0][1:3] in ("GP", "GN") and 33 <= n <= 64:
                    system = "SBAS"
                out[-1]["used"][system] = out[-1]["used"].get(system, 0) + 1
    return out


def line_rate(tee, seconds):
    """Lines per second of receiver time over the last `seconds` of the tee."""
    ep = epochs(tee)[:-1]  # the last epoch may still be arriving
    last = ep[-1]
    first = next(e for e in ep if e["t"] >= last["t"] - seconds)
    return (last["lines"] - first["lines"]) / (last["t"] - first["t"])


def test(args, tmp):
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(tmp, "run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    ports = os.path.join(env["XDG_RUNTIME_DIR"], "starvane", "ports")
    procs = []

    def start(tag, argv):
        p = subprocess.Popen(argv, env=env, stdout=open(os.path.join(tmp, tag + ".out"), "w"),
                             stderr=open(os.path.join(tmp, tag + ".err"), "w"))
        procs.append(p)
        return p

    def err(tag):
        return open(os.path.join(tmp, tag + ".err")).read()

    try:
        sims, hubs, tees, hub_procs = {}, {}, {}, []
        for i, (name, opts) in enumerate(RECEIVERS.items()):
            tees[name] = os.path.join(tmp, f"tee{i}")
            sims[name] = start(f"sim{i}", [args.sim, "--name", name, "--rate", "5", "--start", "hot",
                                           "--stationary", "--tee", tees[name]] + opts)
        for i, name in enumerate(RECEIVERS):
            wait(f"the simulator of {name}", lambda: os.path.exists(os.path.join(ports, name)), 15)
            baud = RECEIVERS[name][RECEIVERS[name].index("--baud") + 1]
            hub_procs.append(start(f"hub{i}", [args.hub, os.path.join(ports, name) + ":" + baud, "--metrics", "0",
                                               "--label", name, "--quiet"]))
            m = wait(f"the metrics port of {name}'s hub",
                     lambda: re.search(r"metrics http://127\.0\.0\.1:(\d+)/", err(f"hub{i}")), 15)
            hubs[name] = int(m.group(1))
        log(f"hubs: {hubs}")

        prom_port = free_port()
        config = os.path.join(tmp, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                    "scrape_configs:\n  - job_name: starvane\n    static_configs:\n"
                    "      - targets: [" +
                    ", ".join(f"'127.0.0.1:{p}'" for p in hubs.values()) + "]\n")
        start("prometheus", ["prometheus", f"--config.file={config}",
                             f"--storage.tsdb.path={os.path.join(tmp, 'tsdb')}",
                             f"--web.listen-address=127.0.0.1:{prom_port}"])

        def both_up():
            try:
                up = query(prom_port, 'up{job="starvane"}')
            except OSError:
                return False
            return len(up) == 2 and all(v == 1 for v in up.values())
        wait("prometheus to scrape both hubs", both_up, 60)
        started = time.monotonic()
        log("prometheus scrapes both hubs")

        # Satellites used per system, once both have a fix: what the last
        # epochs of each tee said.
        def used_by_receiver():
            used = query(prom_port, "starvane_receiver_satellites_used")
            got = {name: {dict(k)["system"]: int(v) for k, v in used.items()
                          if dict(k)["receiver"] == name and v > 0} for name in RECEIVERS}
            return got if all(got.values()) else None
        used = wait("satellites used of both receivers", used_by_receiver, 20)
        for name in RECEIVERS:
            got = used[name]
            recent = [e["used"] for e in epochs(tees[name])[-25:]]
            if got not in recent:
                raise Failure(f"{name}: satellites used {got}, the simulator sent {recent[-1]}")
            log(f"{name}: satellites used {got}")

        # The line counter's rate against the simulator's line rate.
        time.sleep(max(0.0, started + 22 - time.monotonic()))
        rates = by_label(query(prom_port, "rate(starvane_receiver_lines_total[20s])"), "receiver")
        for name in RECEIVERS:
            sent = line_rate(tees[name], 20)
            if not sent or abs(rates.get(name, 0) / sent - 1) > 0.05:
                raise Failure(f"{name}: line rate {rates.get(name)} /s in Prometheus, "
                              f"the simulator sent {sent:.2f} /s")
            log(f"{name}: {rates[name]:.2f} lines/s in Prometheus, {sent:.2f} sent")

        # Receiver A unplugged: its time since the last line grows.
        sims["bench A"].send_signal(signal.SIGUSR2)
        sims["bench A"].wait(timeout=10)
        age = "starvane_receiver_last_line_age_seconds"
        wait("A's source closed in Prometheus", lambda: by_label(
            query(prom_port, "starvane_source_connected"), "receiver").get("bench A") == 0, 15)
        first = wait("A's silence over 2 s",
                     lambda: (lambda a: a if a.get("bench A", 0) > 2 else None)(
                         by_label(query(prom_port, age), "receiver")), 15)
        time.sleep(3)
        second = by_label(query(prom_port, age), "receiver")
        if not second["bench A"] >= first["bench A"] + 2:
            raise Failure(f"A's time since the last line did not grow: {first} then {second}")
        if not second["bench B"] < 1.5:
            raise Failure(f"B, still running, shows {second['bench B']} s since its last line")
        log(f"A unplugged: {first['bench A']:.1f} s then {second['bench A']:.1f} s since its "
            f"last line; B {second['bench B']:.2f} s")
        for i, p in enumerate(hub_procs):
            if p.poll() is not None:
                raise Failure(f"hub {i} ended with {p.returncode}: {err(f'hub{i}')}")
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
        for p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def main():
    ap = argparse.ArgumentParser()
    for opt in ("--sim", "--hub", "--out"):
        ap.add_argument(opt, required=True)
    args = ap.parse_args()
    if not shutil.which("prometheus"):
        print("skipped: prometheus is not installed (apt-get install prometheus)")
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="hub_metrics_")
    try:
        test(args, tmp)
    except Failure as e:
        print(f"FAILED: {e}")
        for name in sorted(os.listdir(tmp)):
            if name.endswith(".err"):
                shutil.copy(os.path.join(tmp, name), args.out)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

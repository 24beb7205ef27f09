#!/usr/bin/env python3
"""CPU share and resident memory while monitoring a receiver, side by side
with the programs a Linux user would otherwise pick, in the same seconds.

Each program gets its own simulator (the same seed and start time, so the
same bytes): a 10 Hz multi-GNSS receiver at 115200 baud standing still after
a hot start.

- Starvane, the real program on a private X server (Xvfb), its link opened
  as a user opens it: the port and baud chosen and Start GPS clicked with
  xdotool.
- gpsd in the foreground (-N), polling its device without waiting for a
  client (-n), on a port of its own (-S, so no system socket is involved),
  with xgps, the GTK satellite view, on the same X server.
- gpsmon, the terminal monitor, on its simulator's device, in a detached
  tmux session on a tmux server of its own.

After a settling time, each process tree's user + system time (utime + stime
from /proc/PID/stat, children included) is read at the start and end of the
measured seconds; gpsd and xgps are summed, as are their resident memories
(VmRSS). For our program (and the build before) the same seconds also give
exact counts per line received (the lines its simulator wrote, from the
simulator's --tee copy): voluntary and involuntary context switches of all
its threads (/proc/PID/task/*/status) and, where `perf` can count the
kernel's raw_syscalls:sys_enter tracepoint, its system calls. Everything is started afresh for each run; the medians of the runs
are reported with the ratios of ours to the peers.

With --before OLD_STARVANE another build of the program (the one before a
change) runs as well, on a simulator of its own, in the same seconds: its
window is started first, its link opened, and it is moved aside before
ours starts over it. The ratio of ours to it is taken per run (a pair in
the same window), and the median of those ratios reported.

usage: monitor_peers.py STARVANE SIM [--runs 3] [--seconds 30] [--settle 5]
                        [--before OLD_STARVANE]

Output: one line per run, then a summary line of key=value pairs.
"""

import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xdriver import START, Failure, Session, wait  # noqa: E402

SIM_OPTIONS = ["--style", "gnss", "--rate", "10", "--baud", "115200", "--stationary", "--start",
               "hot", "--seed", "19", "--start-time", "2026-05-01T12:00:00Z"]
TICK = os.sysconf("SC_CLK_TCK")


def stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()  # fields from the state on


def tree(pid):
    """pid and all its descendants alive now."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(int(stat_fields(entry)[1]), []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def cpu_ticks(pids):
    """utime + stime of the processes; a process gone meanwhile counts 0."""
    total = 0
    for pid in pids:
        try:
            f = stat_fields(pid)
            total += int(f[11]) + int(f[12])
        except (OSError, ValueError, IndexError):
            pass
    return total


def rss_kb(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except (OSError, ValueError):
            pass
    return total


def task_switches(pid):
    """Voluntary and involuntary context switches of all threads of pid."""
    vol = invol = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0, 0
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        vol += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        invol += int(line.split()[1])
        except (OSError, ValueError):
            pass
    return vol, invol


def lines_sent(tee):
    try:
        with open(tee, "rb") as f:
            return f.read().count(b"\n")
    except OSError:
        return 0


class SyscallCount:
    """perf stat counting the system calls of a process until stop()."""

    def __init__(self, pid):
        self.p = None
        if shutil.which("perf"):
            self.p = subprocess.Popen(["perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter",
                                       "-p", str(pid)], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, text=True)

    def stop(self):
        if not self.p:
            return None
        self.p.send_signal(signal.SIGINT)
        try:
            err = self.p.communicate(timeout=10)[1]
        except subprocess.TimeoutExpired:
            self.p.kill()
            return None
        for line in err.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and "raw_syscalls:sys_enter" in fields[2]:
                try:
                    return int(fields[0])
                except ValueError:
                    return None
        return None


def holds(pid, path):
    """Whether process pid has the file open."""
    try:
        return any(os.path.realpath(f"/proc/{pid}/fd/{fd}") == path
                   for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Run(Session):
    """One X server, three simulators, the program and its peers."""

    def start_receiver(self, sim, name):
        """A simulator on the virtual port `name`; returns its device path.
        A copy of what it sends goes to self.tees[name]."""
        self.tees = getattr(self, "tees", {})
        self.tees[name] = os.path.join(self.tmp, f"{name}.tee")
        p = subprocess.Popen([sim, "--name", name, "--tee", self.tees[name], *SIM_OPTIONS],
                             env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        link = os.path.join(self.env["XDG_RUNTIME_DIR"], "starvane", "ports", name)
        wait(f"the simulator '{name}'", lambda: os.path.islink(link), 10)
        return os.path.realpath(link)

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def start_ours(self, sim, program=None, name="Ours"):
        if program:
            self.program = program
        device = self.start_receiver(sim, name)
        self.start_program()
        self.choose_port_and_baud(name, 115200)
        self.click(*START)
        wait(f"the program's link ({name})", lambda: holds(self.prog.pid, device), 10)
        return [self.prog.pid]

    def move_aside(self):
        """Moves the last program's window towards the screen's lower right."""
        self.xdo("windowmove", self.wid, "440", "260")

    def start_gpsd_xgps(self, sim):
        device = self.start_receiver(sim, "Gpsd")
        port = free_port()
        gpsd = self.spawn(["gpsd", "-N", "-n", "-S", str(port), device])
        wait("gpsd's device", lambda: holds(gpsd.pid, device), 10)
        wait("gpsd's port", lambda: self.connects(port), 10)
        xgps = self.spawn(["xgps", f"localhost:{port}"])
        wait("xgps's window", lambda: self.xdo("search", "--onlyvisible", "--pid",
                                               str(xgps.pid), "--name", ".") != "", 20)
        return gpsd.pid, xgps.pid

    def start_gpsmon(self, sim):
        device = self.start_receiver(sim, "Mon")
        self.tmux = ["tmux", "-L", f"starvane-bench-{os.getpid()}", "-f", "/dev/null"]
        subprocess.run([*self.tmux, "new-session", "-d", "-x", "120", "-y", "50", "gpsmon", device],
                       env=self.env, check=True, timeout=10)
        pane = subprocess.run([*self.tmux, "list-panes", "-F", "#{pane_pid}"], env=self.env,
                              capture_output=True, text=True, timeout=10).stdout.split()
        pid = int(pane[0])
        wait("gpsmon's device", lambda: holds(pid, device), 10)
        return pid

    @staticmethod
    def connects(port):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False

    def close(self):
        if getattr(self, "tmux", None):
            subprocess.run([*self.tmux, "kill-server"], env=self.env, capture_output=True,
                           timeout=10)
        super().close()


def one_run(args, out):
    r = Run(args.starvane, out)
    try:
        before = None
        if args.before:
            before = r.start_ours(args.sim, program=args.before, name="Before")
            r.move_aside()
        ours = r.start_ours(args.sim, program=args.starvane)
        gpsd, xgps = r.start_gpsd_xgps(args.sim)
        gpsmon = r.start_gpsmon(args.sim)
        time.sleep(args.settle)
        groups = {"ours": lambda: tree(ours[0]), "gpsd_xgps": lambda: tree(gpsd) + tree(xgps),
                  "gpsmon": lambda: tree(gpsmon)}
        if before:
            groups["before"] = lambda: tree(before[0])
        programs = {"ours": (ours[0], "Ours")}
        if before:
            programs["before"] = (before[0], "Before")
        counters = {k: SyscallCount(pid) for k, (pid, _) in programs.items()}
        counts0 = {k: (task_switches(pid), lines_sent(r.tees[name]))
                   for k, (pid, name) in programs.items()}
        before_ticks = {k: cpu_ticks(g()) for k, g in groups.items()}
        t0 = time.monotonic()
        time.sleep(args.seconds)
        pids = {k: g() for k, g in groups.items()}
        after = {k: cpu_ticks(p) for k, p in pids.items()}
        wall = time.monotonic() - t0
        counts1 = {k: (task_switches(pid), lines_sent(r.tees[name]))
                   for k, (pid, name) in programs.items()}
        syscalls = {k: c.stop() for k, c in counters.items()}
        for name, p in (("the program", r.prog), ("gpsd", None)):
            if p is not None and p.poll() is not None:
                raise Failure(f"{name} ended during the run")
        result = {}
        for k in groups:
            result[f"{k}_cpu_pct"] = 100.0 * (after[k] - before_ticks[k]) / TICK / wall
            result[f"{k}_rss_kb"] = rss_kb(pids[k])
        for k in programs:
            (v0, i0), l0 = counts0[k]
            (v1, i1), l1 = counts1[k]
            lines = max(1, l1 - l0)
            result[f"{k}_lines"] = l1 - l0
            result[f"{k}_vcs_per_line"] = (v1 - v0) / lines
            result[f"{k}_ivcs_per_line"] = (i1 - i0) / lines
            result[f"{k}_syscalls_per_line"] = (syscalls[k] / lines if syscalls[k] is not None
                                                 else float("nan"))
        if before:
            b = result["before_cpu_pct"]
            result["ratio_before_pct"] = 100.0 * result["ours_cpu_pct"] / b if b else float("nan")
        return result
    finally:
        r.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("starvane")
    ap.add_argument("sim")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--settle", type=float, default=5)
    ap.add_argument("--before", help="another build of the program, run in the same seconds")
    args = ap.parse_args()
    missing = [t for t in ("Xvfb", "xdotool", "gpsd", "xgps", "gpsmon", "tmux")
               if not shutil.which(t)]
    if missing:
        print(f"monitor_peers: not installed: {' '.join(missing)}", file=sys.stderr)
        return 77
    out = tempfile.mkdtemp(prefix="monitor-peers-")
    runs = []
    try:
        for i in range(args.runs):
            res = one_run(args, out)
            runs.append(res)
            print(f"run={i + 1} " + " ".join(f"{k}={v:.2f}" if isinstance(v, float) else f"{k}={v}"
                                            for k, v in res.items()), flush=True)
    except Failure as e:
        print(f"monitor_peers: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(out, ignore_errors=True)
    med = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
    ours, gx, mon = med["ours_cpu_pct"], med["gpsd_xgps_cpu_pct"], med["gpsmon_cpu_pct"]
    summary = dict(med)
    summary["ratio_gpsd_xgps"] = ours / gx if gx else float("nan")
    summary["ratio_gpsmon"] = ours / mon if mon else float("nan")
    if args.before:
        # The median of the per-run ratios (ours against the build before,
        # in the same window), as a plain ratio.
        summary["ratio_before"] = med["ratio_before_pct"] / 100.0
        summary["ratio_before_runs"] = ",".join(
            f"{r['ratio_before_pct'] / 100.0:.2f}" for r in
            sorted(runs, key=lambda r: r["ratio_before_pct"]))
    summary["ours_cpu_runs"] = ",".join(f"{r['ours_cpu_pct']:.2f}" for r in
                                        sorted(runs, key=lambda r: r["ours_cpu_pct"]))
    print("summary " + " ".join(f"{k}={v:.2f}" if isinstance(v, float) else f"{k}={v}"
                                for k, v in summary.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A multi-GNSS receiver, end to end.

The simulator sends GPS, GLONASS, Galileo and BeiDou satellites, each system
numbered from 1 under its own talker, with NMEA 4.10 signal and system ids.
The program runs on its own X server and is driven with xdotool: the port and
38400 baud are chosen, recording is switched on, the link opened. When a whole
output cycle has arrived the simulator is paused (SIGSTOP), so the screen and
the record end at the same line. Then:

- the display panel on screen equals, pixel for pixel, the panel that
  starvane-decode draws after the recorded lines (the same decoding code);
- the satellites in view and used, system by system, are those of the
  simulator's last cycle, as read here from its own output (--tee).
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
MENU_BAR = 20
PORT_ARROW = (530, 11)  # the port list's arrow, in client pixels
BAUD_ARROW = (202, 45)  # the baud list's arrow
START = (68 * 2 + 59, 31 * 2 + 13)
LOG_NAME = (217 * 2 + 47, 59 * 2 + 13)
LOG_CHECK = (181 * 2 + 8, 61 * 2 + 10)
# The display panel below the control panel, in client pixels (x, y, w, h).
DISPLAY = (0, 300, 574, 252)
TITLE_FIX = re.compile(r"^Trovix  (\d+) Sec$")
# Talker -> (system name, label of satellite n).
SYSTEMS = {
    "GP": ("GPS", lambda n: f"{n:02d}"),
    "GL": ("GLONASS", lambda n: f"{n:02d}"),
    "GA": ("Galileo", lambda n: f"E{n:02d}"),
    "GB": ("BeiDou", lambda n: f"C{n:02d}"),
}
# GSA system id -> talker of the same system.
SYSTEM_IDS = {"1": "GP", "2": "GL", "3": "GA", "4": "GB"}


class Failure(Exception):
    pass


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def wait(what, test, timeout, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(step)


def received(record):
    """The bytes a record file holds (UTF-16LE after FF FE, a unit a byte)."""
    data = open(record, "rb").read()
    if data[:2] != b"\xff\xfe":
        raise Failure(f"{record} does not start with FF FE")
    return bytes(data[2::2])


def last_cycle(sent):
    """Per system label: (in view, used) of the last cycle of the bytes sent."""
    lines = sent.decode("ascii", "replace").split("\r\n")
    starts = [i for i, l in enumerate(lines) if l[3:6] == "RMC"]
    if len(starts) < 2:
        raise Failure("the simulator sent less than two cycles")
    cycle = lines[starts[-1]:]
    view, used = {}, {}
    for line in cycle:
        body = line.split("*")[0].split(",")
        if body[0][3:] == "GSV":
            talker = body[0][1:3]
            name, label = SYSTEMS[talker]
            blocks = body[4:]
            for j in range(0, len(blocks) - 3, 4):  # a lone signal id is no block
                view.setdefault(name, set()).add(label(int(blocks[j])))
        elif body[0][3:] == "GSA":
            name, label = SYSTEMS[SYSTEM_IDS[body[18]]]
            used.setdefault(name, set()).update(label(int(n)) for n in body[3:15] if n)
    return view, used


def system_of(label):
    if label.startswith("E"):
        return "Galileo"
    if label.startswith("C"):
        return "BeiDou"
    return "GLONASS" if 65 <= int(label) <= 96 else "GPS"


class Run:
    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="starvane-e2e-gnss-")
        self.procs = []
        self.shots = 0

    def xdo(self, *argv):
        return subprocess.run(["xdotool", *argv], env=self.env, capture_output=True, text=True,
                              timeout=10).stdout.strip()

    def click(self, x, y):
        self.xdo("mousemove", "--sync", str(self.origin[0] + x),
                 str(self.origin[1] + MENU_BAR + y))
        self.xdo("click", "1")

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.args.out, f"{self.shots:02d}-{name}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True,
                       capture_output=True, timeout=20)
        return path

    def crop(self, png, box, dx, dy, name):
        x, y, w, h = box
        out = os.path.join(self.args.out, name)
        subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x + dx}+{y + dy}", "+repage", out],
                       check=True, capture_output=True, timeout=20)
        return out

    def start_x(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=[w],
                                stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(w)
        number = b""
        end = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise Failure("Xvfb did not start")
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env["DISPLAY"] = ":" + number.decode().strip()
        env["XDG_RUNTIME_DIR"] = os.path.join(self.tmp, "run")
        env["XDG_CONFIG_HOME"] = os.path.join(self.tmp, "config")
        env["TZ"] = "UTC"
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env = env

    def start_sim(self):
        self.tee = os.path.join(self.tmp, "sim.tee")
        argv = [self.args.sim, "--style", "gnss", "--nmea41", "--baud", "38400", "--start", "hot",
                "--stationary", "--seed", "5", "--name", "GNSS receiver", "--tee", self.tee]
        self.sim = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.procs.append(self.sim)
        ports = os.path.join(self.env["XDG_RUNTIME_DIR"], "starvane", "ports")
        wait("the simulator's virtual port",
             lambda: os.path.isdir(ports) and any("GNSS" in n for n in os.listdir(ports)), 10)

    def start_program(self):
        self.prog = subprocess.Popen([self.args.program], env=self.env,
                                     stdout=open(os.path.join(self.args.out, "program.out"), "w"),
                                     stderr=subprocess.STDOUT)
        self.procs.append(self.prog)

        def window():
            if self.prog.poll() is not None:
                raise Failure(f"the program ended with {self.prog.returncode}")
            ids = self.xdo("search", "--onlyvisible", "--pid", str(self.prog.pid), "--name",
                           "^Starvane$").split()
            return ids[0] if ids else None

        self.wid = wait("the main window", window, 20)
        geo = dict(l.split("=") for l in self.xdo("getwindowgeometry", "--shell",
                                                   self.wid).splitlines())
        self.origin = (int(geo["X"]), int(geo["Y"]))
        time.sleep(0.3)

    def choose(self, arrow, typed=None, down=0):
        """Drops a list down and picks an item by its first letters, or by
        moving down from the current one."""
        self.click(*arrow)
        time.sleep(0.5)
        if typed:
            self.xdo("type", "--delay", "20", typed)
        for _ in range(down):
            self.xdo("key", "Down")
        self.xdo("key", "Return")
        time.sleep(0.3)

    def cycle_complete(self):
        """The tee ends with the last message of the last GSV group."""
        try:
            data = open(self.tee, "rb").read()
        except OSError:
            return False
        if not data.endswith(b"\r\n"):
            return False
        last = data[:-2].rsplit(b"\r\n", 1)[-1].split(b"*")[0].split(b",")
        return last[0] == b"$GBGSV" and len(last) > 2 and last[1] == last[2]

    def run(self):
        self.start_x()
        self.start_sim()
        self.start_program()
        self.choose(PORT_ARROW, "GNSS")
        self.choose(BAUD_ARROW, down=4)  # 4800, the rate selected at start, to 38400
        baud = self.shot("baud-chosen")
        name = f"e2e_gnss_{os.getpid()}"
        self.record = os.path.join(os.path.dirname(os.path.abspath(self.args.program)),
                                   name + "_log.txt")
        self.click(*LOG_NAME)
        self.xdo("key", "End")
        self.xdo("key", "--repeat", "40", "BackSpace")
        self.xdo("type", "--delay", "20", name)
        self.click(*LOG_CHECK)
        self.click(*START)
        wait("the time to first fix in the title",
             lambda: TITLE_FIX.match(self.xdo("getwindowname", self.wid)), 30)
        time.sleep(3)  # a few whole cycles
        wait("the end of a cycle", self.cycle_complete, 10, step=0.02)
        os.kill(self.sim.pid, signal.SIGSTOP)
        time.sleep(1.5)  # the program takes in the last lines
        self.click(*LOG_CHECK)  # recording off: the record ends here
        time.sleep(0.5)
        screen = self.shot("cycle-shown")
        self.click(*START)  # Close GPS
        os.kill(self.sim.pid, signal.SIGCONT)

        drawn = os.path.join(self.args.out, "decoded.png")
        env = dict(self.env, QT_QPA_PLATFORM="offscreen")
        r = subprocess.run([self.args.decode, "--final", "--png", drawn, self.record], env=env,
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            raise Failure(f"starvane-decode failed: {r.stderr.strip()}")
        state = json.loads(r.stdout.strip().splitlines()[-1])

        # Same panel on screen as drawn from the record.
        a = self.crop(screen, DISPLAY, self.origin[0], self.origin[1] + MENU_BAR, "panel-screen.png")
        b = self.crop(drawn, DISPLAY, 0, 0, "panel-decoded.png")
        cmp = subprocess.run(["compare", "-metric", "AE", a, b,
                              os.path.join(self.args.out, "panel-diff.png")],
                             capture_output=True, text=True, timeout=20)
        differing = float((cmp.stderr.split() or ["inf"])[0])
        if differing != 0:
            raise Failure(f"the display panel differs from the decoded record in {differing} pixels")
        log("display panel on screen equals the panel drawn from the record")

        # Satellites, system by system, as the simulator reported them.
        # The simulator's output up to the last line the program took in (the
        # simulator may have written further lines before it was paused).
        got = received(self.record)
        sent = open(self.tee, "rb").read()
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

    def cleanup(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    p.send_signal(signal.SIGCONT)
                    p.terminate()
                    p.wait(timeout=5)
                except Exception:
                    p.kill()
        if getattr(self, "record", None) and os.path.exists(self.record):
            shutil.copy(self.record, self.args.out)
            os.remove(self.record)
        if os.path.exists(getattr(self, "tee", "")):
            shutil.copy(self.tee, self.args.out)
        shutil.rmtree(self.tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    for opt in ("--program", "--sim", "--decode", "--out"):
        ap.add_argument(opt, required=True)
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "import", "convert", "compare"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            return SKIP
    os.makedirs(args.out, exist_ok=True)
    run = Run(args)
    try:
        run.run()
        log("passed")
        return 0
    except Failure as e:
        log(f"FAILED: {e}")
        return 1
    finally:
        run.cleanup()


if __name__ == "__main__":
    sys.exit(main())

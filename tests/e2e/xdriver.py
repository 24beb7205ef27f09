"""Driving the real program on its own X server, for the end-to-end tests:
Xvfb, the program's main window, clicks at client-area pixels, typed keys,
screenshots, the receiver simulator on a private virtual port, and record
files turned back into the bytes they hold."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

SKIP = 77
MENU_BAR = 20
# Control panel places in client pixels (two pixels a dialog unit).
PORT_ARROW = (530, 11)
BAUD_ARROW = (229, 44)
START = (68 * 2 + 59, 31 * 2 + 13)
LOG_NAME = (217 * 2 + 47, 59 * 2 + 13)
LOG_CHECK = (181 * 2 + 8, 61 * 2 + 10)
# Rows of the baud list below 4800, the rate selected at start.
BAUD_STEPS = {9600: 1, 14400: 2, 19200: 3, 38400: 4, 57600: 5, 115200: 6}
TOOLS = ("Xvfb", "xdotool", "import", "convert", "compare")


class Failure(Exception):
    pass


def missing_tool():
    return next((t for t in TOOLS if not shutil.which(t)), None)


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


def wait_steady(what, value, still, timeout, step=0.2):
    """Waits until value() has stayed the same for `still` seconds (a file that
    stopped growing); returns that value."""
    last = {"value": None, "since": None}

    def settled():
        now, v = time.monotonic(), value()
        if last["since"] is None or v != last["value"]:
            last.update(value=v, since=now)
            return None
        return (v,) if now - last["since"] >= still else None

    return wait(what, settled, timeout, step)[0]


def file_size(path):
    """The size of a file; 0 while it does not exist yet."""
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def shown_windows(xdo, pid):
    """The ids of the shown windows of process `pid`; xdo runs xdotool."""
    return set(xdo("search", "--onlyvisible", "--pid", str(pid), "--name", "").split())


def new_window(xdo, pid, before):
    """A window of `pid` shown now that was not among `before`, or None."""
    return next(iter(shown_windows(xdo, pid) - before), None)


def pick_from_list(xdo, pid, open_list, keys):
    """Drops a list down with open_list(), waits until it is shown, sends
    keys() to it and waits until it has closed: a key sent before the list
    shows would change the closed box instead."""
    before = shown_windows(xdo, pid)
    open_list()
    popup = wait("the list to drop down", lambda: new_window(xdo, pid, before), 30)
    keys()
    wait("the list to close", lambda: popup not in shown_windows(xdo, pid), 30)


def wait_focus(xdo, wid, what):
    """Waits until window `wid` has the keyboard focus."""
    wait(f"{what} to have the keyboard focus", lambda: xdo("getwindowfocus") == wid, 30)


def darkest(png, box):
    """The darkest grey level (0..1) inside the screen box (x, y, w, h) of a
    screenshot."""
    x, y, w, h = box
    r = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace",
                        "gray", "-format", "%[fx:minima]", "info:"],
                       capture_output=True, text=True, timeout=20)
    return float(r.stdout.strip() or 1)


def screenshot(env, path, timeout=20):
    """The whole screen of the X server in `env` as a PNG file at `path`."""
    subprocess.run(["import", "-window", "root", path], env=env, check=True,
                   capture_output=True, timeout=timeout)
    return path


def received(record):
    """The bytes a record file holds: UTF-16LE after FF FE, each unit one
    received byte (0x80-0xFF widened to U+FF80-U+FFFF)."""
    data = open(record, "rb").read()
    if data[:2] != b"\xff\xfe":
        raise Failure(f"{record} does not start with FF FE")
    if len(data) % 2:
        raise Failure(f"{record} holds an odd number of bytes")
    out = bytearray()
    for i in range(2, len(data) - 1, 2):
        unit = data[i] | data[i + 1] << 8
        if 0x80 <= unit < 0xFF80:
            raise Failure(f"{record}: unit U+{unit:04X} is no received byte")
        out.append(unit & 0xFF)
    return bytes(out)


def received_so_far(record):
    """What a record that is still being written holds so far; empty while
    it cannot be read yet."""
    try:
        return received(record)
    except (OSError, Failure):
        return b""


def start_xvfb(procs):
    """An X server of its own (Xvfb, 1024 x 768, 24 bits) on a display it
    picks; the process joins `procs`. Returns the display, ":N"."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[w],
                            stderr=subprocess.DEVNULL)
    procs.append(xvfb)
    os.close(w)
    number = b""
    end = time.monotonic() + 60
    while not number.endswith(b"\n") and time.monotonic() < end:
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        raise Failure("Xvfb did not start")
    return ":" + number.decode().strip()


def sim_first():
    """For a simulator's process, before it starts: a higher scheduling
    priority where the system allows it (root), so that on a loaded machine
    it runs late inside a sentence less often. Its log says when it did."""
    try:
        os.nice(-10)
    except OSError:
        pass


def lines_of(data):
    """`data` cut after each line feed; the last item is what follows the last one."""
    parts = data.split(b"\n")
    return [p + b"\n" for p in parts[:-1]] + [parts[-1]]


def sim_gaps(simlog):
    """The sentences the simulator's log reports a gap of its own inside, each
    with the offsets the gaps came after."""
    def unescape(m):
        code = m.group(1)
        return {b"r": b"\r", b"n": b"\n"}.get(code) or bytes([int(code[1:], 16)])

    gaps = {}
    for entry in open(simlog, "rb").read().splitlines():
        m = re.search(rb"line gap \d+ ms after (\d+) bytes of: (.*)$", entry)
        if m:
            line = re.sub(rb"\\(x[0-9a-fA-F]{2}|r|n)", unescape, m.group(2))
            gaps.setdefault(line, set()).add(int(m.group(1)))
    return gaps


def match_sent(got, sent, gaps):
    """Whether `got` is whole lines that the simulator sent in a row (`sent`
    is its tee), from one of its line starts: (None, the bytes sent after
    them) when it is, else (what differs, b"").

    The simulator reports where it ran late inside a sentence (a loaded
    machine). A reader that waits 100 ms for the next byte drops the line so
    far and takes the rest as a line, so such a sentence may be in `got`
    whole or as what followed the gap."""
    got_lines, sent_lines = lines_of(got), lines_of(sent)
    if got_lines[-1]:
        return f"the record ends inside a line: {got_lines[-1][-60:]!r}", b""
    got_lines.pop()
    if not got_lines:
        return None, b""

    def fits(line, sent_line):
        return line == sent_line or any(line == sent_line[k:] for k in gaps.get(sent_line, ()))

    best = None  # (lines matched, start)
    for start, first in enumerate(sent_lines):
        if not fits(got_lines[0], first):
            continue
        n = 0
        while (n < len(got_lines) and start + n < len(sent_lines) and
               fits(got_lines[n], sent_lines[start + n])):
            n += 1
        if n == len(got_lines):
            return None, b"".join(sent_lines[start + n:])
        best = max(best or (n, start), (n, start))
    if best is None:
        return f"its first line is no line the simulator sent: {got_lines[0]!r}", b""
    n, start = best
    theirs = sent_lines[start + n] if start + n < len(sent_lines) else b"(nothing)"
    return f"its line {n + 1} is {got_lines[n]!r}, the simulator sent {theirs!r}", b""


class Session:
    """One X server, simulator and program; everything ends in close()."""

    def __init__(self, program, out):
        self.program = program
        self.out = out
        self.tmp = tempfile.mkdtemp(prefix="starvane-e2e-")
        self.procs = []
        self.shots = 0
        self.records = []
        os.makedirs(out, exist_ok=True)
        self.start_x()

    def start_x(self):
        display = start_xvfb(self.procs)
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env["DISPLAY"] = display
        env["XDG_RUNTIME_DIR"] = os.path.join(self.tmp, "run")
        env["XDG_CONFIG_HOME"] = os.path.join(self.tmp, "config")
        env["TZ"] = "UTC"
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env = env

    def start_sim(self, sim, name, *options):
        """The simulator on a virtual port named `name`; returns its tee file.
        Its log goes to `self.simlog`."""
        tee = os.path.join(self.tmp, "sim.tee")
        self.simlog = os.path.join(self.tmp, "sim.log")
        self.sim = subprocess.Popen([sim, "--name", name, "--tee", tee, "--log", self.simlog,
                                     *options], env=self.env, preexec_fn=sim_first,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.sim)
        ports = os.path.join(self.env["XDG_RUNTIME_DIR"], "starvane", "ports")
        wait("the simulator's virtual port",
             lambda: os.path.isdir(ports) and name in os.listdir(ports), 30)
        return tee

    def start_program(self):
        self.prog = subprocess.Popen([self.program], env=self.env,
                                     stdout=open(os.path.join(self.out, "program.out"), "w"),
                                     stderr=subprocess.STDOUT)
        self.procs.append(self.prog)

        def window():
            if self.prog.poll() is not None:
                raise Failure(f"the program ended with {self.prog.returncode}")
            ids = self.xdo("search", "--onlyvisible", "--pid", str(self.prog.pid), "--name",
                           "^Starvane$").split()
            return ids[0] if ids else None

        self.wid = wait("the main window", window, 60)
        geo = dict(l.split("=") for l in self.xdo("getwindowgeometry", "--shell",
                                                   self.wid).splitlines())
        self.origin = (int(geo["X"]), int(geo["Y"]))
        # Painted: the Start GPS button shows its label.
        x, y = self.origin[0] + START[0] - 40, self.origin[1] + MENU_BAR + START[1] - 6
        shot = os.path.join(self.tmp, "first-paint.png")
        wait("the first paint", lambda: darkest(screenshot(self.env, shot), (x, y, 80, 12)) < 0.3,
             60, step=0.5)

    def xdo(self, *argv):
        return subprocess.run(["xdotool", *argv], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout.strip()

    def title(self):
        return self.xdo("getwindowname", self.wid)

    def click(self, x, y):
        self.xdo("mousemove", "--sync", str(self.origin[0] + x),
                 str(self.origin[1] + MENU_BAR + y))
        self.xdo("click", "1")

    def choose(self, arrow, typed=None, down=0):
        """Drops a list down and picks an item by its first letters, or by
        moving down from the current one."""
        def keys():
            if typed:
                self.xdo("type", "--delay", "20", typed)
            for _ in range(down):
                self.xdo("key", "Down")
            self.xdo("key", "Return")

        pick_from_list(self.xdo, self.prog.pid, lambda: self.click(*arrow), keys)

    def choose_port_and_baud(self, port, baud):
        self.choose(PORT_ARROW, typed=port)
        if baud != 4800:
            self.choose(BAUD_ARROW, down=BAUD_STEPS[baud])

    def start_recording(self, stem):
        """Names the record and checks Log File; returns the record's path."""
        name = f"{stem}_{os.getpid()}"
        path = os.path.join(os.path.dirname(os.path.abspath(self.program)), name + "_log.txt")
        self.records.append(path)
        self.click(*LOG_NAME)
        self.xdo("key", "End")
        self.xdo("key", "--repeat", "40", "BackSpace")
        self.xdo("type", "--delay", "20", name)
        self.click(*LOG_CHECK)
        return path

    def shot(self, name):
        self.shots += 1
        return screenshot(self.env, os.path.join(self.out, f"{self.shots:02d}-{name}.png"))

    def crop(self, png, box, on_screen, name):
        """The client-area box (x, y, w, h) of a screenshot or of a client-area image."""
        x, y, w, h = box
        if on_screen:
            x, y = x + self.origin[0], y + self.origin[1] + MENU_BAR
        out = os.path.join(self.out, name)
        subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", out],
                       check=True, capture_output=True, timeout=20)
        return out

    def keep(self, path):
        """Copies a file of the run to the output folder."""
        if path and os.path.exists(path):
            shutil.copy(path, self.out)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    p.send_signal(signal.SIGCONT)
                    p.terminate()
                    p.wait(timeout=5)
                except Exception:
                    p.kill()
        for record in self.records:
            if os.path.exists(record):
                shutil.copy(record, self.out)
                os.remove(record)
        shutil.rmtree(self.tmp, ignore_errors=True)


def run_test(body, args):
    """Runs body(args) with the usual exit codes: 0, 1 failed, 77 skipped."""
    tool = missing_tool()
    if tool:
        print(f"skipped: {tool} is not installed")
        return SKIP
    try:
        body(args)
        log("passed")
        return 0
    except Failure as e:
        log(f"FAILED: {e}")
        return 1

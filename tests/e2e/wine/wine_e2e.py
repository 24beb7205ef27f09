#!/usr/bin/env python3
"""The Windows package under Wine, as a person uses it.

starvane.exe, unpacked from the portable zip, runs under Wine (wine64) on its
own Xvfb display with its own Wine prefix, and is driven with xdotool: clicks
at the control panel's places (two pixels a dialog unit, below Wine's menu
bar) and typed keys.

Steps: Log File is named and checked; "Log File:" is chosen in the port list
and Start GPS opens Windows' own file dialog, where the sample's Z:\\ path is
typed; the title shows "Trovix  N Sec"; the record file equals, byte for byte,
FF FE and the UTF-16LE of the replayed bytes (each byte one unit, 0x80-0xFF
sign-extended to U+FF80-U+FFFF); the display panel has its signal bars and
satellite markers at the same pixels as the panel that starvane-decode of a
Linux build draws after the same file (texts differ: Wine draws the real
System font); Close GPS; Alt+F4 closes the window and the program ends with 0.
starvane-ttff.exe, when the package has it, prints its usage and ends with 0.

Then the live link. Wine makes no device of the Ports class for a serial
port, so the device enumeration finds none; it does list its ports in the
serial device map (HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM), which the port list
reads too. Wine's own port table (a value COMn = device path under
HKLM\\Software\\Wine\\Ports, read when the wine server starts) maps COM1 to
the pseudo-terminal of starvane-sim. Through it: "Serial port (COM1)" is
listed and chosen, Start GPS opens it (CreateFile on \\\\.\\COM1,
SetCommState, time-outs, ReadFile), the title shows the fix, Get Version is
written (the simulator logs it) and answered (the reply in the record, the
version field drawn), the record equals the simulator's --tee from its first
line, Cold Start restarts the simulator (its log) and a new fix shows, and
the simulator unplugging itself closes the link (Cold Start greyed, as after
Close GPS). Finally starvane-ttff.exe runs a three-start campaign against a
new simulator on COM1 and reports each start.

What Wine cannot show: the console's text ("ComPort ERROR!!" after the
unplug) and the version field's text are not read (no accessibility bus
under Wine here); the test checks that the version field has text drawn in
it, and the link's closed state.

The prefix is made once (wineboot -i) in the build folder and reused by later
runs. Screenshots of each step go to the output folder. Skipped (exit 77)
when wine64, Xvfb, xdotool or ImageMagick is missing.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import (LOG_CHECK, LOG_NAME, PORT_ARROW, START, Failure, log,  # noqa: E402
                     match_sent, received, screenshot, sim_first, sim_gaps, start_xvfb, wait)

SKIP = 77
TITLE_FIX = re.compile(r"^Trovix  (\d+) Sec$")
# A replay plays at the receiver's own pace (x1): the shortest sample, 52 s.
SAMPLE = "cold-start.pgl"
# Dialogs Wine would offer to install from the network, and the desktop
# entries it would write into the home folder.
DLL_OVERRIDES = "mscoree,mshtml,winemenubuilder.exe=d"
# The display panel: the sky plot with its markers, and the signal bars.
SKY = (0, 0, 157, 157)
BARS = (315, 0, 259, 200)
# Cold Start's face in client pixels, inside its border (two pixels a dialog unit).
COLD_START = (7 * 2 + 3, 46 * 2 + 3, 55 * 2 - 6, 13 * 2 - 6)
# Button centres and the core version field's inside, in client pixels.
COLD_START_BUTTON = ((7 + 27) * 2, (46 + 6) * 2)
GET_VERSION_BUTTON = ((68 + 29) * 2, (46 + 6) * 2)
CORE_VERSION = (180 * 2 + 4, 17 * 2 + 4, 90 * 2 - 8, 14 * 2 - 8)
# The COM port Wine's port table maps to the simulator's pseudo-terminal.
LIVE_COM = "COM1"
# RGB of the panel's pens and brushes.
BLUE, GREEN, RED, WHITE = (0, 0, 255), (0, 255, 0), (255, 0, 0), (255, 255, 255)


def find_wine():
    """(wine64, wineserver) or None."""
    for wine in (shutil.which("wine64"), "/usr/lib/wine/wine64", shutil.which("wine")):
        if wine and os.access(wine, os.X_OK):
            here = os.path.dirname(wine)
            for server in (os.path.join(here, "wineserver"), os.path.join(here, "wineserver64"),
                           shutil.which("wineserver")):
                if server and os.access(server, os.X_OK):
                    return wine, server
    return None


def windows_path(path):
    """The Z:\\ path under which Wine shows a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def pixels(png, box):
    """Rows of RGB tuples of box (x, y, w, h) of an image."""
    x, y, w, h = box
    raw = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                          "rgb:-"], capture_output=True, check=True, timeout=30).stdout
    if len(raw) != w * h * 3:
        raise Failure(f"{png} does not cover {box}")
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


class Run:
    def __init__(self, args, wine, server):
        self.args = args
        self.wine, self.server = wine, server
        self.out = args.out
        self.procs = []
        self.shots = 0
        self.prog = None

    # ------------------------------------------------------------ plumbing
    def xdo(self, *argv):
        return subprocess.run(["xdotool", *argv], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout.strip()

    def shot(self, name):
        self.shots += 1
        return screenshot(self.env, os.path.join(self.out, f"{self.shots:02d}-{name}.png"),
                          timeout=30)

    def click(self, x, y):
        """A click at client pixel (x, y) of the main window."""
        self.xdo("mousemove", "--sync", str(self.origin[0] + x), str(self.origin[1] + y))
        self.xdo("click", "1")

    def type_text(self, text):
        self.xdo("type", "--delay", "20", text)

    def title(self):
        return self.xdo("getwindowname", self.wid)

    def window(self, name):
        ids = self.xdo("search", "--onlyvisible", "--name", name).split()
        return ids[0] if ids else None

    def geometry(self, wid):
        geo = dict(line.split("=") for line in
                   self.xdo("getwindowgeometry", "--shell", wid).splitlines())
        return int(geo["X"]), int(geo["Y"]), int(geo["WIDTH"]), int(geo["HEIGHT"])

    def focus(self, wid):
        # No window manager gives Wine the keyboard focus: the test does.
        self.xdo("windowfocus", "--sync", wid)
        time.sleep(0.2)

    # ------------------------------------------------------------ set-up
    def start_x(self):
        display = start_xvfb(self.procs)
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "WINELOADER", "WINESERVER"):
            env.pop(name, None)
        env.update(DISPLAY=display, WINEPREFIX=self.args.prefix,
                   WINEARCH="win64", WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES, TZ="UTC")
        self.env = env
        log(f"X server on {env['DISPLAY']}")

    def prepare_prefix(self):
        """Makes the Wine prefix once; later runs reuse it."""
        ready = os.path.join(self.args.prefix, ".starvane-ready")
        # Whatever an interrupted run left running in the prefix ends first:
        # its desktop would draw on an X server that is gone.
        if os.path.isdir(self.args.prefix):
            subprocess.run([self.server, "-k"], env=self.env, capture_output=True, timeout=30)
        if os.path.exists(ready):
            log(f"Wine prefix reused: {self.args.prefix}")
            return
        shutil.rmtree(self.args.prefix, ignore_errors=True)
        started = time.monotonic()
        try:
            subprocess.run([self.wine, "wineboot", "-i"], env=self.env, timeout=240,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run([self.server, "-w"], env=self.env, timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("Wine took more than 5 minutes to make its prefix")
        if not os.path.isdir(os.path.join(self.args.prefix, "drive_c", "windows")):
            raise Failure("wineboot made no Wine prefix")
        open(ready, "w").close()
        log(f"Wine prefix made in {time.monotonic() - started:.0f} s: {self.args.prefix}")

    def unpack(self):
        """The package as a user unpacks it; returns the program's folder."""
        root = os.path.join(self.out, "unpacked")
        shutil.rmtree(root, ignore_errors=True)
        with zipfile.ZipFile(self.args.zip) as z:
            z.extractall(root)
        folders = os.listdir(root)
        if len(folders) != 1:
            raise Failure(f"the zip holds {folders}, not one folder")
        return os.path.join(root, folders[0])

    def start_program(self, folder):
        self.prog = subprocess.Popen([self.wine, "starvane.exe"], cwd=folder, env=self.env,
                                     stdout=open(os.path.join(self.out, "program.out"), "w"),
                                     stderr=subprocess.STDOUT)
        self.procs.append(self.prog)
        started = time.monotonic()

        def main_window():
            if self.prog.poll() is not None:
                raise Failure(f"the program ended with {self.prog.returncode}")
            return self.window("^Starvane$")

        self.wid = wait("the main window", main_window, 60, step=0.2)
        log(f"main window after {time.monotonic() - started:.1f} s")
        time.sleep(1)  # the first paint
        self.focus(self.wid)
        x, y, width, height = self.geometry(self.wid)
        # Wine's X window holds the menu bar above the client area. The menu
        # bar ends where, at the right edge, the colour first changes.
        column = [row[0] for row in pixels(self.shot("started"), (x + width - 3, y, 1, 60))]
        menu = next((i for i, c in enumerate(column) if c != column[0]), None)
        if not menu:
            raise Failure("no menu bar found above the client area")
        self.origin = (x, y + menu)
        self.client = (width, height - menu)
        log(f"client area {self.client[0]}x{self.client[1]} at {self.origin}, menu bar {menu} px")

    # ------------------------------------------------------------ steps
    def step_replay(self, folder):
        sample = os.path.join(folder, "samples", SAMPLE)
        replayed = open(sample, "rb").read()
        replayed = replayed[:replayed.rfind(b"\n") + 1]  # a last line without LF is never read
        if replayed != open(os.path.join(self.args.samples, SAMPLE), "rb").read()[:len(replayed)]:
            raise Failure(f"samples\\{SAMPLE} in the package differs from the sources")
        # Each received byte one UTF-16LE unit, 0x80-0xFF sign-extended.
        expected = b"\xff\xfe" + b"".join(
            (b if b < 0x80 else 0xFF00 | b).to_bytes(2, "little") for b in replayed)

        name = "wine_replay"
        self.record = os.path.join(folder, name + "_log.txt")
        self.click(*LOG_NAME)
        self.xdo("key", "End")
        self.xdo("key", "--repeat", "40", "BackSpace")
        self.type_text(name)
        self.click(*LOG_CHECK)
        wait("the record file", lambda: os.path.exists(self.record), 10)
        # "Log File:", after the serial ports and before "Network:", the
        # list's last item. Down stops at the last item (End would move the
        # edit field's caret); choosing "Network:" asks for an address, which
        # is cancelled, and one Up from there is "Log File:".
        self.click(*PORT_ARROW)
        time.sleep(0.5)
        self.shot("port-list")
        for _ in range(12):
            self.xdo("key", "Down")
            if self.window("^Network$"):
                break
        network = wait('the "Network:" dialog', lambda: self.window("^Network$"), 20, step=0.2)
        self.focus(network)
        self.xdo("key", "Escape")
        wait('the "Network:" dialog to close', lambda: not self.window("^Network$"), 20, step=0.2)
        self.focus(self.wid)
        self.click(*PORT_ARROW)
        time.sleep(0.5)
        self.xdo("key", "Up")
        self.xdo("key", "Return")
        time.sleep(0.3)

        self.click(*START)
        dialog = wait("Windows' file dialog", lambda: self.window("^WAVE Files$"), 20, step=0.2)
        time.sleep(0.5)
        self.focus(dialog)
        self.shot("file-dialog")
        self.type_text(windows_path(sample))  # into "File name", which has the focus
        self.shot("path-typed")
        self.xdo("key", "Return")
        started = time.monotonic()
        wait('"Trovix  N Sec" in the title', lambda: TITLE_FIX.match(self.title()), 240, step=0.2)
        log(f"title: {self.title()!r}")

        def size():
            return os.path.getsize(self.record) if os.path.exists(self.record) else 0
        wait("the whole sample in the record", lambda: size() >= len(expected), 240, step=0.5)
        log(f"replayed in {time.monotonic() - started:.0f} s")
        time.sleep(1)  # the last line's paint
        self.replayed_png = self.shot("replayed")
        self.click(*LOG_CHECK)
        time.sleep(0.5)
        got = open(self.record, "rb").read()
        if got != expected:
            at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                      min(len(got), len(expected)))
            raise Failure(f"the record ({len(got)} bytes) differs from FF FE + the UTF-16LE of "
                          f"the sample ({len(expected)} bytes) from byte {at}")
        log(f"record: {len(got)} bytes, FF FE + UTF-16LE of the {len(replayed)} replayed bytes")

    def step_same_panel(self, folder):
        if not self.args.decode:
            log("panel comparison left out: no starvane-decode of a Linux build given")
            return
        drawn = os.path.join(self.out, "decoded.png")
        r = subprocess.run([self.args.decode, "--final", "--png", drawn,
                            os.path.join(folder, "samples", SAMPLE)],
                           env=dict(self.env, QT_QPA_PLATFORM="offscreen"), capture_output=True,
                           text=True, timeout=120)
        if r.returncode != 0:
            raise Failure(f"starvane-decode failed: {r.stderr.strip()}")
        sats = json.loads(r.stdout.strip().splitlines()[-1])["sats"]
        height = int(subprocess.run(["identify", "-format", "%h", drawn], capture_output=True,
                                    text=True, check=True, timeout=30).stdout)
        # The display panel starts below the control panel, at half the
        # client height and 30 pixels.
        wine_top = self.origin[1] + self.client[1] // 2 + 30
        ours_top = height // 2 + 30
        rows = min(self.client[1], height) // 2 - 30
        # There the sky plot's black corner starts.
        for png, x, y in ((self.replayed_png, self.origin[0], wine_top), (drawn, 0, ours_top)):
            corner = [row[0] for row in pixels(png, (x + 2, y - 1, 1, 2))]
            if corner[0] == (0, 0, 0) or corner[1] != (0, 0, 0):
                raise Failure(f"the display panel of {os.path.basename(png)} is not at y {y}")
        for png, x, y, name in ((self.replayed_png, self.origin[0], wine_top, "panel-wine.png"),
                                (drawn, 0, ours_top, "panel-decoded.png")):
            subprocess.run(["convert", png, "-crop", f"{self.client[0]}x{rows}+{x}+{y}", "+repage",
                            os.path.join(self.out, name)], check=True, timeout=30)
        wine = os.path.join(self.out, "panel-wine.png")
        ours = os.path.join(self.out, "panel-decoded.png")
        subprocess.run(["compare", wine, ours, os.path.join(self.out, "panel-diff.png")],
                       capture_output=True, timeout=30)
        self.compare_bars(wine, ours)
        self.compare_markers(wine, ours, sats)

    def compare_bars(self, wine, ours):
        """Every pixel of the bar area that is bar or background on both
        sides is the same; pixels of text on either side are left out."""
        a, b = pixels(wine, BARS), pixels(ours, BARS)
        paint = (BLUE, GREEN, WHITE)
        compared = {BLUE: 0, GREEN: 0}
        total = {BLUE: 0, GREEN: 0}
        for y, (row_a, row_b) in enumerate(zip(a, b)):
            for x, (pa, pb) in enumerate(zip(row_a, row_b)):
                for p in (pa, pb):
                    if p in total:
                        total[p] += 1
                if pa in paint and pb in paint:
                    if pa != pb:
                        raise Failure(f"bar pixel ({BARS[0] + x}, {y}) of the panel is {pa} "
                                      f"under Wine, {pb} under our layer")
                    if pa in compared:
                        compared[pa] += 2
        if total[BLUE] == 0 or sum(compared.values()) < 0.6 * sum(total.values()):
            raise Failure(f"too few bar pixels to compare: {compared} of {total}")
        log(f"signal bars: {sum(compared.values()) // 2} bar pixels equal")

    def compare_markers(self, wine, ours, sats):
        """Each marker's outline ends at the same pixels on both sides: seen
        from outside along its middle row and column, on each side where no
        other marker lies in the way."""
        placed = [s for s in sats if "x" in s]
        a, b = pixels(wine, SKY), pixels(ours, SKY)
        # From 16 pixels out to 8 in, along the middle row or column.
        sides = {"left": (-1, 0), "right": (1, 0), "top": (0, -1), "bottom": (0, 1)}

        def in_the_way(s, points):
            return any(o is not s and o["x"] - 14 <= x <= o["x"] + 12 and
                       o["y"] - 12 <= y <= o["y"] + 10 for o in placed for x, y in points)

        measured = 0
        for s in placed:
            pen = RED if s["snr"] == 0 else BLUE if s["used"] else GREEN
            for side, (dx, dy) in sides.items():
                points = [(s["x"] + dx * d, s["y"] + dy * d) for d in range(16, 7, -1)]
                if in_the_way(s, points) or not all(0 <= x < SKY[2] and 0 <= y < SKY[3]
                                                    for x, y in points):
                    continue
                ends = [next((p for p in points if img[p[1]][p[0]] == pen), None)
                        for img in (a, b)]
                if ends[0] != ends[1] or not ends[0]:
                    raise Failure(f"the {side} of marker {s['label']}'s outline is at {ends[0]} "
                                  f"under Wine, at {ends[1]} under our layer")
                measured += 1
        if measured < 12:
            raise Failure(f"only {measured} marker sides are clear to compare")
        log(f"satellite markers: {measured} outline sides of {len(placed)} markers at the same "
            "pixels")

    def darkest(self, png, box):
        """Darkest grey level (0..1) inside client box (x, y, w, h)."""
        x, y, w, h = box
        r = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{self.origin[0] + x}+"
                            f"{self.origin[1] + y}", "+repage", "-colorspace", "gray", "-format",
                            "%[fx:minima]", "info:"], capture_output=True, text=True, timeout=30)
        return float(r.stdout.strip() or 1)

    def step_close_link(self):
        # Cold Start, enabled while the link is open (black text), is greyed
        # again once Close GPS has closed it.
        if self.darkest(self.replayed_png, COLD_START) > 0.3:
            raise Failure("Cold Start is not enabled while the replay is open")
        self.click(*START)  # Close GPS
        closed = wait("Close GPS to close the link",
                      lambda: (lambda p: self.darkest(p, COLD_START) > 0.4 and p)(
                          self.shot("link-closed")), 10, step=0.5)
        log(f"Close GPS: the link is closed ({os.path.basename(closed)})")

    def step_exit(self):
        self.focus(self.wid)
        self.xdo("key", "alt+F4")
        try:
            rc = self.prog.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("Alt+F4 did not end the program")
        self.shot("ended")
        if rc != 0:
            raise Failure(f"the program exited with {rc}")
        log("window closed: exit code 0")

    # ------------------------------------------------------------ the live link
    def start_live_sim(self, name, *options, com=LIVE_COM):
        """starvane-sim on a pseudo-terminal that Wine's port table maps to
        `com`; the wine server is restarted to read the table. Returns the
        simulator's tee file."""
        run = os.path.join(self.out, "run-" + name)
        shutil.rmtree(run, ignore_errors=True)
        os.makedirs(run, mode=0o700)
        tee = os.path.join(self.out, name + ".tee")
        self.simlog = os.path.join(self.out, name + ".log")
        for old in (tee, self.simlog):
            if os.path.exists(old):
                os.remove(old)
        self.sim = subprocess.Popen([self.args.sim, "--name", name, "--tee", tee, "--log",
                                     self.simlog, *options],
                                    env=dict(self.env, XDG_RUNTIME_DIR=run), preexec_fn=sim_first,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.sim)
        link = os.path.join(run, "starvane", "ports", name)
        wait("the simulator's pseudo-terminal", lambda: os.path.islink(link), 30)
        pty = os.readlink(link)
        subprocess.run([self.wine, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", com,
                        "/d", pty, "/f"], env=self.env, capture_output=True, timeout=60, check=True)
        subprocess.run([self.server, "-k"], env=self.env, capture_output=True, timeout=30)
        subprocess.run([self.server, "-w"], env=self.env, capture_output=True, timeout=30)
        log(f"{com} is {pty}, the simulator's pseudo-terminal")
        return tee

    def sim_logged(self, text):
        try:
            return text in open(self.simlog, encoding="utf-8", errors="replace").read()
        except OSError:
            return False

    def step_live(self, folder, tee):
        self.record = os.path.join(folder, "wine_live_log.txt")
        self.click(*LOG_NAME)
        self.xdo("key", "End")
        self.xdo("key", "--repeat", "40", "BackSpace")
        self.type_text("wine_live")
        self.click(*LOG_CHECK)
        wait("the record file", lambda: os.path.exists(self.record), 10)
        # The serial ports come first: COM1 is Wine's first.
        self.click(*PORT_ARROW)
        time.sleep(0.5)
        self.shot("port-list-live")
        self.xdo("key", "--repeat", "12", "Up")  # to the first item
        self.xdo("key", "Return")
        time.sleep(0.3)
        self.click(*START)
        wait('"Trovix  N Sec" in the title', lambda: TITLE_FIX.match(self.title()), 60, step=0.2)
        log(f"live link open; title: {self.title()!r}")
        self.shot("live-fix")

        self.click(*GET_VERSION_BUTTON)
        wait("the simulator to read Get Version", lambda: self.sim_logged("PMTK605"), 20)
        wait("the version reply in the record", lambda: b"$PMTK705," in received(self.record), 20)
        version = wait("the core version field to show the reply",
                       lambda: (lambda p: self.darkest(p, CORE_VERSION) < 0.3 and p)(
                           self.shot("version")), 10, step=0.5)
        log(f"Get Version: written, answered, shown ({os.path.basename(version)})")

        self.click(*COLD_START_BUTTON)
        wait("the simulator's cold restart", lambda: self.sim_logged("cold restart"), 20)
        wait("a new time to first fix after the cold start",
             lambda: TITLE_FIX.match(self.title()), 120, step=0.5)
        log(f"Cold Start: the simulator restarted cold; title {self.title()!r}")

        self.click(*LOG_CHECK)  # recording off
        time.sleep(1)
        got = received(self.record)
        sent = open(tee, "rb").read()
        # The port was opened while the simulator was sending: the record may
        # begin with the tail of the line on its way then.
        first = got[:got.find(b"\n") + 1]
        if not first.startswith(b"$") and first in sent:
            log(f"the record begins inside a line: {first[:40]!r}...")
            got = got[len(first):]
        differs, _ = match_sent(got, sent, sim_gaps(self.simlog))
        if differs:
            raise Failure(f"the live record is not what the simulator sent: {differs}")
        log(f"live record: {len(got)} bytes, the simulator's lines from its first one on")

        self.sim.send_signal(signal.SIGUSR2)  # the device goes away
        closed = wait("the unplugged link to be closed",
                      lambda: (lambda p: self.darkest(p, COLD_START) > 0.4 and p)(
                          self.shot("unplugged")), 20, step=0.5)
        log(f"unplugged: the link is closed ({os.path.basename(closed)})")
        log("not checked under Wine: the console's text (\"ComPort ERROR!!\") and the "
            "version fields' text; no accessibility bus reads them here")

    def step_live_campaign(self, folder):
        """starvane-ttff.exe: three hot starts against the simulator on COM1."""
        if not os.path.exists(os.path.join(folder, "starvane-ttff.exe")):
            return
        self.start_live_sim("Wine campaign", "--baud", "9600", "--start", "hot", "--ttff-hot",
                            "2", "--stationary")
        r = subprocess.run([self.wine, "starvane-ttff.exe", "--port", LIVE_COM, "--baud", "9600",
                            "--start", "hot", "--runs", "3", "--settle", "1", "--timeout", "60"],
                           cwd=folder, env=self.env, capture_output=True, text=True, timeout=300)
        open(os.path.join(self.out, "ttff.out"), "w").write(r.stdout + r.stderr)
        starts = re.findall(r"^run (\d) of 3", r.stderr + r.stdout, re.M)
        if r.returncode != 0 or len(set(starts)) != 3:
            raise Failure(f"starvane-ttff.exe ended with {r.returncode}, reporting starts "
                          f"{starts}: {(r.stdout + r.stderr)[-300:]!r}")
        log("starvane-ttff.exe: three hot starts on COM1, each reported, exit code 0")

    def step_text_fit(self):
        """The display panel's longest texts fit their places in its font, as
        Windows (here Wine) measures them."""
        if not self.args.text_fit:
            return
        r = subprocess.run([self.wine, self.args.text_fit], env=self.env, capture_output=True,
                           text=True, timeout=120)
        open(os.path.join(self.out, "panel-text-fit.txt"), "w").write(r.stdout + r.stderr)
        if r.returncode != 0:
            raise Failure("a display panel text does not fit its place:\n" + r.stdout)
        log("the panel's longest texts fit their places:\n" + r.stdout.rstrip())

    def step_console_tool(self, folder):
        """starvane-ttff.exe, where the package has it, starts and explains itself."""
        if not os.path.exists(os.path.join(folder, "starvane-ttff.exe")):
            return
        try:
            r = subprocess.run([self.wine, "starvane-ttff.exe", "--help"], cwd=folder,
                               env=self.env, capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("starvane-ttff.exe --help did not end")
        if r.returncode != 0 or "usage: starvane-ttff" not in r.stdout:
            raise Failure(f"starvane-ttff.exe --help ended with {r.returncode}: {r.stdout[:200]!r}")
        log("starvane-ttff.exe --help: usage, exit code 0")

    def run(self):
        os.makedirs(self.out, exist_ok=True)
        for old in os.listdir(self.out):
            if os.path.isfile(os.path.join(self.out, old)):
                os.remove(os.path.join(self.out, old))
        self.start_x()
        self.prepare_prefix()
        self.step_text_fit()
        folder = self.unpack()
        tee = None
        if self.args.sim:
            tee = self.start_live_sim("Wine receiver", "--baud", "4800", "--start", "hot",
                                      "--stationary")
        else:
            log("live link left out: no starvane-sim of a Linux build given")
        self.start_program(folder)
        self.step_replay(folder)
        self.step_same_panel(folder)
        self.step_close_link()
        if tee:
            self.step_live(folder, tee)
        self.step_exit()
        self.step_console_tool(folder)
        if tee:
            self.step_live_campaign(folder)

    def cleanup(self):
        if self.prog and self.prog.poll() is None:
            self.prog.kill()
        if hasattr(self, "env"):
            subprocess.run([self.server, "-k"], env=self.env, capture_output=True, timeout=30)
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zip", required=True, help="the portable package")
    ap.add_argument("--samples", required=True, help="the sources' samples folder")
    ap.add_argument("--prefix", required=True, help="the Wine prefix, made when missing")
    ap.add_argument("--out", required=True)
    ap.add_argument("--decode", help="starvane-decode of a Linux build")
    ap.add_argument("--sim", help="starvane-sim of a Linux build: the live link's receiver")
    ap.add_argument("--text-fit", help="panel-text-fit.exe: the panel's longest texts measured")
    args = ap.parse_args()
    args.prefix = os.path.abspath(args.prefix)  # Wine takes no relative prefix
    found = find_wine()
    if not found:
        print("SKIP: wine64 is not installed (Debian: apt-get install wine64)")
        return SKIP
    for tool in ("Xvfb", "xdotool", "import", "convert", "compare", "identify"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    if args.decode and not os.access(args.decode, os.X_OK):
        print(f"FAIL: {args.decode} is not built")
        return 1
    run = Run(args, *found)
    failed = True
    try:
        run.run()
        failed = False
    except Failure as e:
        log(f"FAILED: {e}")
        try:
            run.shot("failure")
        except Exception:
            pass
    finally:
        run.cleanup()
    print(f"screenshots in {args.out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

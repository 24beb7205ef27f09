#!/usr/bin/env python3
"""The program as a person uses it, end to end.

The real program runs on its own X server (Xvfb) and is driven with xdotool:
clicks at the controls' positions (the control panel's template in dialog
units, two pixels each, below the 20-pixel menu bar) and typed keys. The
receiver simulator is the receiver, on a virtual port registered in a private
runtime folder, and writes every byte it puts on the line to a tee file.

Steps: the port list shows the simulator; Start GPS opens it and lines appear
in the console; the title shows the time to first fix; recording writes a
file whose lines are, byte for byte, what the simulator sent; Get Version's
reply is recorded and fills Core Version; Cold Start resets the title and
measures again; Close GPS; the port held open by another process is refused
with "ComPort ERROR!!"; a sample replays through the file dialog into a
record equal to the sample, and Cold Start during the replay shows "Reset
ERROR!!"; the simulator unplugged while the link is open closes the link
with "ComPort ERROR!!" and Start GPS, and a new simulator then opens fine;
the About box; Ctrl+Q ends the program with 0.

Console texts are checked by their ink (the console cut out and turned into
black and white): "ComPort ERROR!!" as shown for the held port is the
reference for the unplug, the Start GPS button as Close GPS left it the
reference for the link-closed state.

A screenshot of each step goes to the output folder.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xdriver import (Failure, darkest, match_sent, pick_from_list, received,  # noqa: E402
                     received_so_far, screenshot, sim_first, sim_gaps, start_xvfb, wait,
                     wait_focus, wait_steady)

SKIP = 77

# Control panel controls in dialog units (x, y, w, h), as in the template.
DU = {
    "start": (68, 31, 59, 13),
    "cold_start": (7, 46, 55, 13),
    "get_version": (68, 46, 59, 13),
    "core_version": (180, 17, 90, 14),
    "log_file": (181, 61, 36, 10),
    "log_name": (217, 59, 47, 13),
}
MENU_BAR = 20
# Moved in pixels by the panel when it starts: the port list and the console.
PORT_ARROW = (100 + 440 - 10, 11)
CONSOLE = (20, 150, 530, 140)
# The console's text, without its border and scroll bar.
CONSOLE_TEXT = (22, 152, 480, 134)
ABOUT_MENU = (95, 9)  # "About", the second item of the menu bar

TITLE_FIX = re.compile(r"^Trovix  (\d+) Sec$")


class Run:
    def __init__(self, args):
        self.args = args
        self.out = args.out
        self.tmp = tempfile.mkdtemp(prefix="starvane-e2e-gui-")
        self.procs = []
        self.env = None
        self.wid = None
        self.origin = (0, 0)
        self.shot_no = 0
        self.records = []

    # ------------------------------------------------------------ plumbing
    def log(self, text):
        print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)

    def xdo(self, *argv, timeout=10):
        r = subprocess.run(["xdotool", *argv], env=self.env, capture_output=True, text=True,
                           timeout=timeout)
        return r.stdout.strip()

    def wait(self, what, test, timeout, step=0.1):
        return wait(what, test, timeout, step)

    def shot(self, name):
        self.shot_no += 1
        return screenshot(self.env, os.path.join(self.out, f"{self.shot_no:02d}-{name}.png"))

    def darkest(self, png, box):
        """Darkest grey level (0..1) inside box = (x, y, w, h) of the panel."""
        x, y, w, h = box
        return darkest(png, (*self.panel_point(x, y), w, h))

    def ink(self, png, box, name):
        """The box of the panel in black and white (text black), as a file."""
        x, y, w, h = box
        px, py = self.panel_point(x, y)
        out = os.path.join(self.tmp, f"ink-{name}.png")
        subprocess.run(["convert", png, "-crop", f"{w}x{h}+{px}+{py}", "+repage", "-colorspace",
                        "gray", "-threshold", "70%", out], check=True, capture_output=True,
                       timeout=20)
        return out

    @staticmethod
    def ink_differs(a, b):
        """Pixels that differ between two black and white images."""
        r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                           text=True, timeout=20)
        try:
            return float(r.stderr.split()[0])
        except (IndexError, ValueError):
            return float("inf")

    @staticmethod
    def ink_box(img):
        """(width, height) of the text's bounding box; (0, 0) when blank."""
        r = subprocess.run(["convert", img, "-format", "%@", "info:"], capture_output=True,
                           text=True, timeout=20)
        m = re.match(r"(\d+)x(\d+)\+", r.stdout.strip())
        w, h = (int(m.group(1)), int(m.group(2))) if m else (0, 0)
        return (0, 0) if w <= 1 and h <= 1 else (w, h)

    def console_ink(self, name):
        return self.ink(self.shot(name), CONSOLE_TEXT, name)

    def panel_point(self, x, y):
        return self.origin[0] + x, self.origin[1] + MENU_BAR + y

    def click_px(self, x, y):
        px, py = self.panel_point(x, y)
        # "mousemove --sync" waits for a motion that never comes when the
        # pointer is there already.
        here = dict(line.split("=") for line in self.xdo("getmouselocation", "--shell").split())
        if (int(here.get("X", -1)), int(here.get("Y", -1))) != (px, py):
            self.xdo("mousemove", "--sync", str(px), str(py))
        self.xdo("click", "1")

    def click(self, control):
        x, y, w, h = DU[control]
        self.click_px(2 * x + w, 2 * y + h)  # the centre, two pixels a unit

    def click_check_box(self, control):
        x, y, w, h = DU[control]
        self.click_px(2 * x + 8, 2 * y + h)  # on the box, left of the label

    def type_text(self, text):
        self.xdo("type", "--delay", "20", text, timeout=30)

    def title(self):
        return self.xdo("getwindowname", self.wid)

    def fix_title(self):
        m = TITLE_FIX.match(self.title())
        return m and int(m.group(1)) + 1  # +1: 0 Sec counts as found

    def start_ink(self, png, name):
        """The Start GPS / Close GPS button of a screenshot in black and white."""
        return self.ink(png, DU_PX("start"), name)

    def start_label(self, png, name):
        """The button's label alone, inside its focus rectangle."""
        return self.ink(png, DU_LABEL("start"), name)

    def other_window(self, name):
        """A shown window of the program other than the main window."""
        ids = self.xdo("search", "--onlyvisible", "--pid", str(self.prog.pid), "--name", name).split()
        ids = [i for i in ids if i != self.wid]
        return ids[0] if ids else None

    def alive(self, proc):
        return proc.poll() is None

    # ------------------------------------------------------------ set-up
    def start_x(self):
        display = start_xvfb(self.procs)
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = display
        # Our own virtual ports and COM numbers, apart from any other run.
        env["XDG_RUNTIME_DIR"] = os.path.join(self.tmp, "run")
        env["XDG_CONFIG_HOME"] = os.path.join(self.tmp, "config")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env = env
        self.log(f"X server on {env['DISPLAY']}")

    def start_sim(self, name="E2E receiver"):
        tag = "" if name == "E2E receiver" else "-" + name.split()[-1]
        self.tee = os.path.join(self.tmp, f"sim{tag}.tee")
        self.simlog = os.path.join(self.tmp, f"sim{tag}.log")
        # A hot start fixes within seconds; after Cold Start it takes 5 s.
        # 4800 baud: the rate the baud list selects when the program starts.
        argv = [self.args.sim, "--style", "gps", "--baud", "4800", "--start", "hot", "--ttff", "5",
                "--seed", "11", "--name", name, "--tee", self.tee, "--log", self.simlog]
        self.simout = open(os.path.join(self.tmp, f"sim{tag}.out"), "w+")
        self.sim = subprocess.Popen(argv, env=self.env, stdout=self.simout,
                                    stderr=subprocess.DEVNULL, preexec_fn=sim_first)
        self.procs.append(self.sim)
        self.wait("the simulator's virtual port", lambda: self.sim_device(name), 30)
        self.log(f"simulator: {open(self.simout.name).read().strip()}")

    def start_program(self):
        self.prog = subprocess.Popen([self.args.program], env=self.env,
                                     stdout=open(os.path.join(self.out, "program.out"), "w"),
                                     stderr=subprocess.STDOUT)
        self.procs.append(self.prog)
        started = time.monotonic()

        def window():
            if not self.alive(self.prog):
                raise Failure(f"the program ended with {self.prog.returncode}")
            ids = self.xdo("search", "--onlyvisible", "--pid", str(self.prog.pid), "--name",
                           "^Starvane$").split()
            return ids[0] if ids else None

        self.wid = self.wait("the main window", window, 60)
        self.log(f"main window after {time.monotonic() - started:.2f} s")
        geo = dict(line.split("=") for line in
                   self.xdo("getwindowgeometry", "--shell", self.wid).splitlines())
        self.origin = (int(geo["X"]), int(geo["Y"]))
        # The first paint: the Start GPS button shows its label.
        png = self.wait("the first paint",
                        lambda: (lambda p: self.darkest(p, DU_PX("start")) < 0.3 and p)(
                            self.shot("started")), 60, step=0.5)
        self.start_idle = self.start_label(png, "start-idle")

    def record_path(self, name):
        return os.path.join(os.path.dirname(os.path.abspath(self.args.program)), name + "_log.txt")

    # ------------------------------------------------------------ checks
    def record_text(self, path):
        return received_so_far(path)

    # ------------------------------------------------------------ steps
    def select_port(self, typed):
        def keys():
            self.type_text(typed)  # the list jumps to the first item starting so
            self.xdo("key", "Return")

        pick_from_list(self.xdo, self.prog.pid, lambda: self.click_px(*PORT_ARROW), keys)

    def set_log_name(self, name):
        x, y, w, h = DU["log_name"]
        self.click_px(2 * x + w, 2 * y + h)
        self.xdo("key", "End")
        self.xdo("key", "--repeat", "40", "BackSpace")
        self.type_text(name)

    def step_open_link(self):
        self.select_port("E2E")
        self.shot("port-selected")
        self.click("start")
        self.wait("the time to first fix in the title", self.fix_title, 60)
        self.log(f"title: {self.title()!r}")

        def open_shown():
            png = self.shot("link-open")
            relabelled = self.ink_differs(self.start_label(png, "link-open-start"),
                                          self.start_idle) > 30
            return relabelled and self.darkest(png, CONSOLE) < 0.3 and png
        png = self.wait("lines in the console and Close GPS", open_shown, 30, step=0.5)
        self.log(f"lines in the console ({os.path.basename(png)})")

    def step_record_and_version(self):
        name = f"e2e_gui_{os.getpid()}"
        path = self.record_path(name)
        self.records.append(path)
        self.set_log_name(name)
        self.click_check_box("log_file")
        self.wait("the record file to fill", lambda: self.record_text(path).count(b"\n") >= 5, 60)
        before = self.shot("recording")
        if self.darkest(before, DU_PX("core_version")) < 0.3:
            raise Failure("Core Version shows text before Get Version")
        self.click("get_version")
        self.wait("the $PMTK705 reply in the record",
                  lambda: b"$PMTK705," in self.record_text(path), 60)
        self.wait("Core Version to show the version",
                  lambda: self.darkest(self.shot("version"), DU_PX("core_version")) < 0.3, 30,
                  step=0.5)
        self.log("Get Version: reply recorded, Core Version filled")

        self.click("cold_start")
        self.wait("the title to read Trovix", lambda: self.title() == "Trovix", 30, step=0.05)
        self.shot("cold-start")
        seconds = self.wait("a new time to first fix", self.fix_title, 60) - 1
        self.log(f"after Cold Start: {self.title()!r}")
        if seconds < 3:
            raise Failure(f"the fix after a cold start took {seconds} s, expected about 5")
        if "cold restart" not in open(self.simlog).read():
            raise Failure("the simulator did not see the cold start command")
        # A few more lines, then stop recording.
        count = self.record_text(path).count(b"\n")
        self.wait("more recorded lines", lambda: self.record_text(path).count(b"\n") >= count + 8, 60)
        self.click_check_box("log_file")
        # The simulator sends every second: a record that stays the same for
        # three seconds is no longer written.
        wait_steady("the record file to stop growing after Log File was unchecked",
                    lambda: os.path.getsize(path), 3, 30)
        self.shot("recording-stopped")

        body = received(path)
        gaps = sim_gaps(self.simlog)
        problem, _ = match_sent(body, open(self.tee, "rb").read(), gaps)
        if problem:
            shutil.copy(self.tee, os.path.join(self.out, "sim.tee"))
            shutil.copy(path, os.path.join(self.out, "record.txt"))
            raise Failure(f"the recorded lines are not the lines the simulator sent: {problem}")
        if b"$PMTK705," not in body or b"$PMTK010,001" not in body:
            raise Failure("the record lacks the replies to Get Version and Cold Start")
        lines = body.count(b"\n")
        self.log(f"record: {lines} lines, {len(body)} bytes, the lines the simulator sent "
                 f"(it ran late inside {len(gaps)} sentences of its run)")

    def step_close(self):
        self.click("start")
        # Two pauses of 100 ms, then the button reads Start GPS again.
        png = self.wait("the button to read Start GPS",
                        lambda: (lambda p: self.ink_differs(self.start_label(p, "closing"),
                                                            self.start_idle) <= 10 and p)(
                            self.shot("link-closed")), 30, step=0.5)
        if not hasattr(self, "start_gps"):
            self.start_gps = self.start_ink(png, "start-gps")
        elif self.ink_differs(self.start_ink(png, "link-closed-start"), self.start_gps) > 10:
            raise Failure("the button does not read Start GPS after Close GPS")
        size = os.path.getsize(self.tee)
        if not self.alive(self.sim):
            raise Failure("the simulator ended")
        return size

    def step_replay(self):
        sample = os.path.join(self.args.samples, "cold-start.pgl")
        expected = open(sample, "rb").read()
        expected = expected[: expected.rfind(b"\n") + 1]  # a last line without LF is never read
        name = f"e2e_replay_{os.getpid()}"
        path = self.record_path(name)
        self.records.append(path)
        self.set_log_name(name)
        self.click_check_box("log_file")
        self.wait("the new record file", lambda: os.path.exists(path), 30)
        self.select_port("Log")
        self.click("start")
        dialog = self.wait("the file dialog", lambda: self.other_window("WAVE Files"), 30)
        wait_focus(self.xdo, dialog, "the file dialog")
        self.shot("file-dialog")
        # Into the dialog's "File name" field, just above "Files of type" at
        # its bottom.
        geo = dict(line.split("=") for line in
                   self.xdo("getwindowgeometry", "--shell", dialog).splitlines())
        x, y = int(geo["X"]) + int(geo["WIDTH"]) // 2, int(geo["Y"]) + int(geo["HEIGHT"]) - 54
        self.xdo("mousemove", "--sync", str(x), str(y))
        self.xdo("click", "1")
        self.type_text(os.path.abspath(sample))
        self.xdo("key", "Return")
        # The sample plays at the receiver's own pace (x1): its first fix
        # comes 32 s into the log, and the title shows the receiver's figure.
        self.wait("the sample in the record", lambda: len(self.record_text(path)) >= len(expected),
                  75)
        if not re.match(r"^Trovix  3[123] Sec$", self.title()):
            raise Failure(f"the title reads {self.title()!r} after the replay")
        self.shot("replayed")
        self.click_check_box("log_file")
        if received(path) != expected:
            raise Failure("the replay's record differs from the sample")
        lines = expected.count(b"\n")
        self.log(f"replay: {lines} lines recorded as in {os.path.basename(sample)}")

        # A command has no receiver to reach in a replay: Cold Start fails.
        self.click("cold_start")
        ref_w, ref_h = self.ink_box(self.comport_error)

        def reset_error():
            w, h = self.ink_box(self.console_ink("cold-start-in-replay"))
            # One line, a little shorter than "ComPort ERROR!!".
            return h <= ref_h + 2 and 0.6 * ref_w <= w < ref_w
        self.wait('"Reset ERROR!!" in the console', reset_error, 30, step=0.5)
        self.log("Cold Start during the replay: Reset ERROR!!")
        self.step_close()

    def sim_device(self, name):
        """The device path of the simulator's virtual port named name."""
        ports = os.path.join(self.env["XDG_RUNTIME_DIR"], "starvane", "ports")
        link = os.path.join(ports, name)
        return os.path.realpath(link) if os.path.islink(link) else None

    def step_held_port(self):
        device = self.sim_device("E2E receiver")
        if not device:
            raise Failure("the simulator's virtual port is gone")
        fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
        holder = subprocess.Popen(["sleep", "120"], stdin=fd)
        os.close(fd)
        self.procs.append(holder)
        try:
            self.select_port("E2E")
            self.click("start")

            def one_line():
                # The console is emptied as the link opens; the error is its
                # only line then.
                png = self.shot("port-held")
                w, h = self.ink_box(self.ink(png, CONSOLE_TEXT, "comport-error"))
                return 0 < h < 30 and 40 < w < 300 and png
            png = self.wait("one line of text (ComPort ERROR!!) in the console for a held port",
                            one_line, 30, step=0.5)
            self.comport_error = self.ink(png, CONSOLE_TEXT, "comport-error")
            if self.ink_differs(self.start_ink(png, "held-start"), self.start_gps):
                raise Failure("the Start GPS button changed though the port was held")
        finally:
            holder.kill()
            holder.wait()
        self.log("a port held by another process: ComPort ERROR!!")

    def step_unplug(self):
        self.select_port("E2E")
        self.click("start")
        self.wait("lines in the console",
                  lambda: self.ink_box(self.console_ink("before-unplug"))[1] > 40, 30, step=0.5)
        self.sim.send_signal(signal.SIGUSR2)  # the simulator's adapter is pulled

        def link_closed():
            png = self.shot("unplugged")
            return (self.ink_differs(self.ink(png, CONSOLE_TEXT, "unplugged"),
                                     self.comport_error) <= 30 and
                    self.ink_differs(self.ink(png, DU_PX("start"), "unplugged-start"),
                                     self.start_gps) <= 10)
        self.wait('"ComPort ERROR!!" and Start GPS after the unplug', link_closed, 30, step=0.5)
        self.wait("the unplugged simulator to end", lambda: not self.alive(self.sim), 30)
        self.log("unplugged: ComPort ERROR!!, Start GPS")

        # A new receiver opens fine afterwards.
        self.start_sim("E2E second")
        self.select_port("E2E second")
        self.click("start")
        self.wait("the time to first fix in the title", self.fix_title, 60)
        self.wait("lines in the console",
                  lambda: self.ink_box(self.console_ink("second-receiver"))[1] > 40, 30,
                  step=0.5)
        self.log(f"a new simulator after the unplug: {self.title()!r}")
        self.step_close()

    def step_quit(self):
        # Clicks left the keyboard focus on a button; the About box gives it
        # back to the main window when it closes, where Ctrl+Q is translated.
        self.click_px(ABOUT_MENU[0], ABOUT_MENU[1] - MENU_BAR)
        about = self.wait("the About box", lambda: self.other_window("^Dialog$"), 30)
        wait_focus(self.xdo, about, "the About box")
        self.shot("about")
        self.xdo("key", "Escape")
        self.wait("the About box to close", lambda: not self.other_window("^Dialog$"), 30)
        wait_focus(self.xdo, self.wid, "the main window")
        self.xdo("key", "ctrl+q")
        try:
            rc = self.prog.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("Ctrl+Q did not end the program")
        if rc != 0:
            raise Failure(f"the program exited with {rc}")
        self.shot("ended")
        self.log("Ctrl+Q: exit code 0")

    def run(self):
        os.makedirs(self.out, exist_ok=True)
        for old in os.listdir(self.out):
            if os.path.isfile(os.path.join(self.out, old)):
                os.remove(os.path.join(self.out, old))
        self.start_x()
        self.start_sim()
        self.start_program()
        self.step_open_link()
        self.step_record_and_version()
        self.step_close()
        self.step_held_port()
        self.step_replay()
        self.step_unplug()
        self.step_quit()

    def cleanup(self, failed):
        if failed:
            for f in ("sim.log", "sim.tee"):
                if os.path.exists(os.path.join(self.tmp, f)):
                    shutil.copy(os.path.join(self.tmp, f), os.path.join(self.out, f))
        for path in self.records:
            if os.path.exists(path):
                shutil.move(path, os.path.join(self.out, os.path.basename(path)))
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


def DU_PX(control):
    """A control's rectangle in panel pixels."""
    x, y, w, h = DU[control]
    return (2 * x + 2, 2 * y + 2, 2 * w - 4, 2 * h - 4)


def DU_LABEL(control):
    """The middle of a button, where its label is, in panel pixels."""
    x, y, w, h = DU[control]
    return (2 * x + w - 40, 2 * y + h - 6, 80, 12)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--samples", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "import", "convert"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    run = Run(args)
    failed = True
    try:
        run.run()
        failed = False
    except Failure as e:
        print(f"FAIL: {e}", flush=True)
        try:
            run.shot("failure")
        except Exception:
            pass
        if os.path.exists(getattr(run, "simlog", "")):
            print("--- simulator log (last lines)")
            print("".join(open(run.simlog).readlines()[-15:]))
    finally:
        run.cleanup(failed)
    print(f"screenshots in {args.out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

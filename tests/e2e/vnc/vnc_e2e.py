#!/usr/bin/env python3
"""The window served to a remote viewer on a machine without a display.

scripts/serve-vnc.sh runs the real program on Xvnc with the browser view
(noVNC through websockify), on free ports, with a private configuration
folder. Checked:
- the password is made, printed once, kept 0600 in vncpasswd's format and in
  plain text, and a second start reuses it without printing it;
- every socket the servers listen on is on the loopback interface, and
  STARVANE_VNC_LISTEN moves them to the address given;
- the RFB handshake offers VNC authentication and nothing without it (also to
  an old 3.3 client); a wrong password is refused; the right one gets a
  framebuffer equal to the X screen, with the window on it;
- in headless Chromium on noVNC's page, the password typed into its dialog
  connects, the screenshot shows the window, and choosing the simulator's port
  and clicking Start GPS through the page opens the port in the program;
- when the program ends, the servers end and their ports are free.
Screenshots go to the output folder.
"""

import argparse
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import browser  # noqa: E402
import rfb  # noqa: E402
from xdriver import (MENU_BAR, PORT_ARROW, START, Failure, darkest, log,  # noqa: E402
                     pick_from_list, wait, wait_steady)

SKIP = 77
TOOLS = ("Xvnc", "vncpasswd", "xauth", "websockify", "xdotool", "import", "convert", "compare",
         "identify", "ss")
NOVNC = "/usr/share/novnc/vnc.html"
SIM_NAME = "VNC bench receiver"
LOOPBACK = {"127.0.0.1", "[::1]", "::1", "[::ffff:127.0.0.1]"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def descendants(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def listening(pids):
    """(address, port, process name) of every TCP socket these processes listen on."""
    text = subprocess.run(["ss", "-Hltnp"], capture_output=True, text=True, timeout=10).stdout
    out = []
    for line in text.splitlines():
        owners = {int(p) for p in re.findall(r"pid=(\d+)", line)}
        if owners & set(pids):
            local = line.split()[3]
            address, port = local.rsplit(":", 1)
            out.append((address, int(port), re.search(r'\(\("([^"]+)"', line).group(1)))
    return out


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def differing_share(a, b, fuzz):
    """The share of pixels of two equal-sized images that differ by more than fuzz percent."""
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", f"{fuzz}%", a, b, "null:"],
                       capture_output=True, text=True, timeout=30)
    w, h = map(int, subprocess.run(["identify", "-format", "%w %h", a], capture_output=True,
                                   text=True, timeout=30).stdout.split())
    return float(r.stderr.split()[0]) / (w * h)


def colours(png):
    return int(subprocess.run(["identify", "-format", "%k", png], capture_output=True,
                              text=True, timeout=30).stdout)


class Run:
    def __init__(self, args):
        self.args = args
        self.out = args.out
        os.makedirs(self.out, exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix="starvane-e2e-vnc-")
        self.procs = []
        self.browser = None
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
        env.update(XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                   XDG_RUNTIME_DIR=os.path.join(self.tmp, "run"), TMPDIR=self.tmp, TZ="UTC",
                   STARVANE_VNC_PORT=str(free_port()), STARVANE_WEB="1",
                   STARVANE_WEB_PORT=str(free_port()))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env = env
        self.passwd = os.path.join(env["XDG_CONFIG_HOME"], "starvane", "vnc-passwd")
        self.vnc_port = int(env["STARVANE_VNC_PORT"])
        self.web_port = int(env["STARVANE_WEB_PORT"])

    def close(self):
        if self.browser:
            self.browser.close()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    for pid in descendants(p.pid):
                        os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------ plumbing
    def serve(self, name, *command, **extra):
        output = os.path.join(self.out, f"{name}.out")
        proc = subprocess.Popen(["bash", self.args.serve, *command], env={**self.env, **extra},
                                stdout=open(output, "w"), stderr=subprocess.STDOUT)
        self.procs.append(proc)

        def ready():
            if proc.poll() is not None:
                raise Failure(f"the serve script ended with {proc.returncode}: "
                              + open(output).read())
            text = open(output).read()
            return text if "VNC password" in text else None

        return proc, wait("the servers", ready, 20)

    def start_sim(self):
        sim_log = os.path.join(self.tmp, "sim.log")
        self.procs.append(subprocess.Popen(
            [self.args.sim, "--name", SIM_NAME, "--log", sim_log], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        link = os.path.join(self.env["XDG_RUNTIME_DIR"], "starvane", "ports", SIM_NAME)
        wait("the simulator's port", lambda: os.path.islink(link), 10)
        return os.path.realpath(link)

    def find_program(self, serve):
        name = os.path.basename(self.args.program)[:15]

        def program():
            for pid in descendants(serve.pid):
                try:
                    if open(f"/proc/{pid}/comm").read().strip() == name:
                        return pid
                except OSError:
                    pass
            return None

        pid = wait("the program", program, 20)
        environ = dict(e.split("=", 1) for e in
                       open(f"/proc/{pid}/environ", "rb").read().decode().split("\0") if "=" in e)
        self.x_env = {**self.env, "DISPLAY": environ["DISPLAY"],
                      "XAUTHORITY": environ["XAUTHORITY"]}
        return pid

    def xdo(self, *argv):
        return subprocess.run(["xdotool", *argv], env=self.x_env, capture_output=True, text=True,
                              timeout=10).stdout.strip()

    def x_shot(self, name):
        path = os.path.join(self.out, f"{name}.png")
        subprocess.run(["import", "-window", "root", path], env=self.x_env, check=True,
                       capture_output=True, timeout=20)
        return path

    def crop(self, png, box, name):
        x, y, w, h = box
        out = os.path.join(self.out, name)
        subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", out],
                       check=True, capture_output=True, timeout=20)
        return out

    # ------------------------------------------------------------ steps
    def check_password(self, printed):
        found = re.search(r"VNC password \(made now, shown this once\): (\S+)", printed)
        if not found:
            raise Failure(f"no new password printed:\n{printed}")
        password = found.group(1)
        for path in (self.passwd, self.passwd + ".txt"):
            mode = stat.S_IMODE(os.stat(path).st_mode)
            if mode != 0o600:
                raise Failure(f"{path} has mode {mode:o}, not 600")
        kept = open(self.passwd + ".txt").read().strip()
        in_file = rfb.read_passwd_file(self.passwd)
        if not (password == kept == in_file) or len(password) != 8:
            raise Failure(f"printed {password!r}, kept {kept!r}, in the vncpasswd file "
                          f"{in_file!r}")
        for hint in (f"ssh -L {self.vnc_port}:localhost:{self.vnc_port}",
                     f"http://localhost:{self.web_port}/vnc.html"):
            if hint not in printed:
                raise Failure(f"the output does not say {hint!r}:\n{printed}")
        log("password: made, printed once, kept 0600 in both files")
        return password

    def check_loopback_only(self, serve):
        sockets = listening(descendants(serve.pid))
        log(f"listening: {sockets}")
        ports = {port for _, port, _ in sockets}
        if not {self.vnc_port, self.web_port} <= ports:
            raise Failure(f"not listening on both {self.vnc_port} and {self.web_port}: {sockets}")
        beyond = [s for s in sockets if s[0] not in LOOPBACK]
        if beyond:
            raise Failure(f"listening beyond loopback: {beyond}")

    def check_handshakes(self, port, password, host="127.0.0.1"):
        for version, want in ((b"RFB 003.008\n", "offers"), (b"RFB 003.003\n", "chooses")):
            c = rfb.Client(host, port)
            types = c.security_types(version)
            c.close()
            if 1 in types or 2 not in types:
                raise Failure(f"the server {want} security types {types} for {version!r}")
        log("handshake: VNC authentication only, for 3.8 and 3.3 clients")
        c = rfb.Client(host, port)
        c.security_types()
        try:
            c.vnc_auth(password[::-1] + "x")
            raise Failure("a wrong password was accepted")
        except rfb.Refused as e:
            log(f"wrong password refused: {e}")
        finally:
            c.close()

    def check_viewer_sees_window(self, password):
        c = rfb.Client("127.0.0.1", self.vnc_port)
        c.security_types()
        c.vnc_auth(password)
        c.init()
        pixels = c.framebuffer()
        c.close()
        ppm = os.path.join(self.tmp, "viewer.ppm")
        c.ppm(pixels, ppm)
        seen = os.path.join(self.out, "01-viewer.png")
        subprocess.run(["convert", ppm, seen], check=True, timeout=20)
        screen = self.x_shot("01-x-screen")
        share = differing_share(seen, screen, 0)
        window = self.crop(seen, self.window, "01-viewer-window.png")
        if share > 0.002 or colours(window) < 8:
            raise Failure(f"the viewer's framebuffer differs from the screen in {share:.2%} "
                          f"of its pixels, or shows no window (see {seen})")
        log(f"right password: a {c.width}x{c.height} framebuffer equal to the screen")

    def browser_connect(self, password):
        self.browser = b = browser.Browser(self.args.chromium,
                                           os.path.join(self.out, "chromium.log"))
        b.navigate(f"http://127.0.0.1:{self.web_port}/vnc.html?autoconnect=1&resize=off"
                   "&quality=9&compression=0")
        wait("noVNC's password dialog", lambda: b.evaluate(
            "(d => !!d && d.classList.contains('noVNC_open'))("
            "document.getElementById('noVNC_credentials_dlg'))"),
            30, step=0.2)
        # The dialog slides in: its password field comes to rest.
        wait_steady("noVNC's password field to come to rest", lambda: b.evaluate(
            "(r => [r.x, r.y])(document.getElementById('noVNC_password_input')"
            ".getBoundingClientRect())"), 0.5, 30, step=0.1)
        b.evaluate("document.getElementById('noVNC_password_input').focus()")
        b.type_text(password)
        b.screenshot(os.path.join(self.out, "02-browser-password.png"))
        send = b.evaluate("(r => [r.x + r.width / 2, r.y + r.height / 2])("
                          "document.getElementById('noVNC_credentials_button')"
                          ".getBoundingClientRect())")
        b.click(*send)
        wait("noVNC connected", lambda: b.evaluate(
            "document.documentElement.classList.contains('noVNC_connected')"), 20, step=0.2)
        canvas = b.evaluate("(r => [r.x, r.y, r.width, r.height])("
                            "document.querySelector('#noVNC_container canvas')"
                            ".getBoundingClientRect())")
        self.canvas = tuple(round(v) for v in canvas)
        log(f"browser: connected, the screen at {self.canvas}")

    def browser_window(self, name):
        """The window's part of a browser screenshot, and the same part of the X screen."""
        shot = self.browser.screenshot(os.path.join(self.out, f"{name}-browser.png"))
        x, y, w, h = self.window
        seen = self.crop(shot, (self.canvas[0] + x, self.canvas[1] + y, w, h),
                         f"{name}-browser-window.png")
        real = self.crop(self.x_shot(f"{name}-x-screen"), self.window, f"{name}-x-window.png")
        return seen, real

    def wait_browser_shows_screen(self, name):
        def same():
            seen, real = self.browser_window(name)
            return differing_share(seen, real, 12) < 0.01 and colours(seen) >= 8

        wait(f"the browser to show the window ({name})", same, 30, step=0.5)

    def browser_click(self, x, y):
        self.browser.click(self.canvas[0] + self.window[0] + x,
                           self.canvas[1] + self.window[1] + MENU_BAR + y)

    def start_gps_through_browser(self, program, device):
        b = self.browser
        button = (START[0] - 55, START[1] + MENU_BAR - 11, 110, 24)
        before = self.crop(self.browser_window("04-before-start")[0], button, "04-button.png")
        def keys():
            b.type_text("VNC")
            b.press("Enter", "Enter", 13)

        pick_from_list(self.xdo, program, lambda: self.browser_click(*PORT_ARROW), keys)
        self.browser_click(*START)

        def holds_port():
            for fd in os.listdir(f"/proc/{program}/fd"):
                try:
                    if os.readlink(f"/proc/{program}/fd/{fd}") == device:
                        return True
                except OSError:
                    pass
            return False

        wait(f"the program to open {device}", holds_port, 30)
        log(f"a click on Start GPS in the browser opened {device} in the program")
        self.wait_browser_shows_screen("05-started")
        after = self.crop(os.path.join(self.out, "05-started-browser-window.png"), button,
                          "05-button.png")
        if differing_share(before, after, 12) < 0.02:
            raise Failure("the Start GPS button looks the same in the browser after the click")

    def check_servers_stop(self, serve, program):
        servers = [p for p in descendants(serve.pid) if p not in (serve.pid, program)]
        os.kill(program, signal.SIGTERM)
        serve.wait(timeout=15)
        wait("the servers to end", lambda: not any(alive(p) for p in servers), 10)
        for port in (self.vnc_port, self.web_port):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    raise Failure(f"port {port} still answers after the program ended")
        log(f"the program ended; the servers ({len(servers)} processes) ended with it")

    def check_second_start(self, password):
        """Reused password, not printed; STARVANE_VNC_LISTEN moves the servers."""
        port = free_port()
        serve, printed = self.serve("second-start", "sleep", "60",
                                    STARVANE_VNC_LISTEN="127.0.0.2",
                                    STARVANE_VNC_PORT=str(port), STARVANE_WEB="0")
        if password in printed or "made now" in printed:
            raise Failure(f"the second start printed the password again:\n{printed}")
        if rfb.read_passwd_file(self.passwd) != password:
            raise Failure("the second start changed the password")
        sockets = listening(descendants(serve.pid))
        if not sockets or any(a != "127.0.0.2" for a, _, _ in sockets):
            raise Failure(f"with STARVANE_VNC_LISTEN=127.0.0.2 listening on {sockets}")
        self.check_handshakes(port, password, host="127.0.0.2")
        serve.terminate()
        serve.wait(timeout=15)
        log(f"second start: password kept and not shown; listening on {sockets}")

    def test(self):
        device = self.start_sim()
        serve, printed = self.serve("serve", self.args.program)
        program = self.find_program(serve)
        wid = wait("the main window", lambda: self.xdo("search", "--onlyvisible", "--pid",
                                                       str(program), "--name", "^Starvane$"), 60)
        wid = wid.split()[0]
        geo = dict(line.split("=") for line in
                   self.xdo("getwindowgeometry", "--shell", wid).splitlines())
        self.window = tuple(int(geo[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        # The first paint: the Start GPS button shows its label.
        label = (self.window[0] + START[0] - 40, self.window[1] + MENU_BAR + START[1] - 6, 80, 12)
        wait("the first paint", lambda: darkest(self.x_shot("00-first-paint"), label) < 0.3, 60,
             step=0.5)
        password = self.check_password(printed)
        self.check_loopback_only(serve)
        self.check_handshakes(self.vnc_port, password)
        self.check_viewer_sees_window(password)
        self.browser_connect(password)
        self.wait_browser_shows_screen("03-connected")
        log("browser: the window shown equals the screen")
        self.start_gps_through_browser(program, device)
        self.check_servers_stop(serve, program)
        self.check_second_start(password)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    args.chromium = browser.find_chromium()
    missing = [t for t in TOOLS if not shutil.which(t)]
    if not os.path.exists(NOVNC):
        missing.append("novnc")
    if not args.chromium:
        missing.append("chromium")
    if missing:
        print(f"skipped: not installed: {', '.join(missing)}")
        return SKIP
    run = Run(args)
    try:
        run.test()
        log("passed")
        return 0
    except Failure as e:
        log(f"FAILED: {e}")
        return 1
    finally:
        run.close()


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end harness: the real marvolen binary on a virtual X display.

A scenario is one file tests/e2e/test_<what>.py; CTest runs each such file as its own test (label e2e).
It needs python3's standard library only, and Xvfb, openbox, xdotool, xclip, xprop and ImageMagick's import (the
helper programs that own or watch the clipboard or stand for another program also python3-xlib, the global key's
scenarios also xmodmap and xset; the secret-store scenario fake_secret_service, built beside the program).

Writing a scenario:

    import harness

    class TestSomething(harness.E2ETest):          # one Xvfb + openbox for the whole class
        def test_click_copies(self):
            app = self.start_app(users=harness.sample_users(25), gopage=1, goid=3)
            app.click_label("userid", 2)            # slot 2's user-number label, a real mouse click
            self.assertEqual(self.desktop.wait_clipboard("0300000002"), "0300000002")
            self.assertEqual(app.saved_position(), (1, 2))

    if __name__ == "__main__":
        harness.main()

What is at hand:
- self.desktop (Desktop): display, env, clipboard() / wait_clipboard(text) / set_clipboard(text) through xclip
  run as a separate process, screenshot() → Image with pixel(x, y), run(argv).
- self.desktop.start_bus() → the address of a further session bus (every program started here runs on a bus of the
  desktop's own, never on the bus or keyring of the machine); self.desktop.start_secret_service(bus) → SecretService,
  a secret store on that bus that holds every call until answer(); self.desktop.watch_clipboard() → ClipboardWatch,
  every change of the clipboard's owner at the X server's time and, where known for sure, its text; closed_port() →
  a socket and the loopback port it keeps closed.
- self.start_app(users=..., gopage=..., goid=..., config_row=True, seed=True, env=None) → App: copies the binary
  into a fresh temporary folder with a configthis.mdb seeded by python's sqlite3 module (the program's own schema), starts it and
  waits for its window. App gives: window (X id), title(), wm_state(), geometry(), menu_bar_height(),
  label_rect(kind, slot) in client-area pixels, click(x, y) / click_label(kind, slot) in client-area pixels,
  key("ctrl+q"), type_text(text), pixel(x, y) of the client area from a root screenshot, label_background(kind,
  slot), wait_pixel(x, y, rgb) / wait_label_background(kind, slot, rgb) (painting lags behind a change: wait for a
  colour rather than read it once), query(sql), saved_position(), wait_for(predicate, what), quit_with_yes(),
  restart(), stop(); launch() + answer_message(title) for a start-up that ends in a message box.
- Positions are device-independent pixels of the 332 × 497 client area (twips ÷ 15); the client area starts below
  the menu bar, whose height is the window's height minus 497.
- Every wait is bounded (WAIT_SECONDS) and every process started here is killed when the class ends, also on failure.
"""

import atexit
import ctypes
import json
import os
import select
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

PR_SET_PDEATHSIG = 1
WAIT_SECONDS = float(os.environ.get("MARVOLEN_E2E_WAIT", "20"))
CLIENT_WIDTH = 332
CLIENT_HEIGHT = 497
WINDOW_TITLE = "Marvolen工具 v1.3"
APP_TITLE = "Marvolen工具"

# The program's schema, as LocalStore creates it.
SCHEMA = [
    "CREATE TABLE allusers (id INTEGER PRIMARY KEY, userid TEXT, username TEXT, bnumber TEXT, jing TEXT, wei TEXT, "
    "gongb TEXT, wz TEXT, adress TEXT)",
    "CREATE INDEX allusers_userid ON allusers (userid)",
    "CREATE TABLE myconfig (gopage INTEGER, goid INTEGER)",
]

# Label geometry in twips (left, top of slot 0), as the window was designed; each slot is 600 twips lower.
LABEL_TWIPS = {"userid": (240, 240), "username": (1710, 240), "jing": (240, 480), "wei": (1710, 480)}
LABEL_SIZE_TWIPS = (1485, 255)

WHITE = (255, 255, 255)
LIGHT_GREY = (224, 224, 224)
PALE_GREEN = (192, 255, 192)
# A client-area pixel inside the counter label, left of its centred text.
COUNTER_PROBE = (240 // 15 + 2, 6720 // 15 + 2)


class HarnessError(AssertionError):
    pass


def wait_until(predicate, what, timeout=WAIT_SECONDS, interval=0.05):
    """Polls predicate until it returns something truthy; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(interval)
    raise HarnessError(f"timed out after {timeout:.0f} s waiting for {what} (last: {last!r})")


def sample_users(count, start=0):
    """count users with distinct, recognisable fields: user i has user number 03 followed by i in 8 digits."""
    return [
        {
            "userid": f"03{i:08d}",
            "username": f"用户{i}",
            "bnumber": f"ZC{i}",
            "jing": f"113.{i:06d}",
            "wei": f"23.{i:06d}",
            "gongb": f"广东省Kestrava市第{i}路",
        }
        for i in range(start, start + count)
    ]


def seed_database(path, users=(), gopage=0, goid=0, config_row=True):
    """Writes a configthis.mdb as the program would have made it, with these users in id order."""
    con = sqlite3.connect(path)
    try:
        for statement in SCHEMA:
            con.execute(statement)
        if config_row:
            con.execute("INSERT INTO myconfig (gopage, goid) VALUES (?, ?)", (gopage, goid))
        con.executemany(
            "INSERT INTO allusers (userid, username, bnumber, jing, wei, gongb) VALUES (?, ?, ?, ?, ?, ?)",
            [(u.get("userid"), u.get("username"), u.get("bnumber"), u.get("jing"), u.get("wei"), u.get("gongb"))
             for u in users],
        )
        con.commit()
    finally:
        con.close()
    os.chmod(path, 0o600)


class Image:
    """A screenshot as raw RGB (read from a binary PPM)."""

    def __init__(self, data):
        parts = []
        pos = 0
        # Header: magic, width, height, maxval, each separated by whitespace (no comments from ImageMagick).
        while len(parts) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            parts.append(data[pos:end])
            pos = end
        if parts[0] != b"P6" or int(parts[3]) != 255:
            raise HarnessError(f"unexpected screenshot format {parts!r}")
        self.width = int(parts[1])
        self.height = int(parts[2])
        self.pixels = data[pos + 1:]

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise HarnessError(f"pixel ({x}, {y}) outside the {self.width}×{self.height} screenshot")
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


def _die_with_parent():
    # A harness that is killed (a CTest timeout, a broken pipe) must not leave a display or a program behind.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Desktop:
    """Xvfb on a free display with openbox as window manager; every process it starts dies with it."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.processes = []
        self.display = None
        atexit.register(self.close)
        self._start_xvfb()
        self.env = dict(os.environ)
        self.env["DISPLAY"] = self.display
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
            self.env.pop(key, None)
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        # A session bus of its own: the program never reaches the desktop's bus, nor its keyring.
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus()
        self._start_openbox()

    def spawn(self, argv, log_name, env=None, cwd=None, **kwargs):
        log = open(os.path.join(self.workdir, log_name), "ab")
        process = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env or self.env, cwd=cwd,
                                   start_new_session=True, preexec_fn=_die_with_parent, **kwargs)
        log.close()
        self.processes.append(process)
        return process

    def _start_xvfb(self):
        self.display = ":" + self._spawn_and_read(["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24",
                                                   "-nolisten", "tcp", "-noreset"], "xvfb.log", "Xvfb")

    def _spawn_and_read(self, argv, log_name, what):
        """Starts argv, in which "{fd}" stands for the writing end of a pipe, and returns the first line the
        program writes there."""
        read_fd, write_fd = os.pipe()
        try:
            self.spawn([arg.replace("{fd}", str(write_fd)) for arg in argv], log_name, env=dict(os.environ),
                       pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            line = b""
            deadline = time.monotonic() + WAIT_SECONDS
            while not line.endswith(b"\n"):
                ready, _, _ = select.select([read_fd], [], [], max(deadline - time.monotonic(), 0))
                if not ready:
                    raise HarnessError(f"{what} did not report")
                chunk = os.read(read_fd, 256)
                if not chunk:
                    raise HarnessError(f"{what} ended before reporting: " + self.log(log_name))
                line += chunk
            return line.decode().strip()
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    def start_bus(self):
        """A session bus (dbus-daemon) with no services; returns its address."""
        folder = tempfile.mkdtemp(prefix="bus-", dir=self.workdir)
        services = os.path.join(folder, "services")
        os.mkdir(services)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f"<busconfig><type>session</type><listen>unix:tmpdir={folder}</listen><auth>EXTERNAL</auth>"
                    f'<servicedir>{services}</servicedir><limit name="service_start_timeout">60000</limit>'
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        return self._spawn_and_read(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address={fd}"],
                                    "dbus.log", "dbus-daemon")

    def start_secret_service(self, bus):
        return SecretService(self, bus)

    def watch_clipboard(self):
        return ClipboardWatch(self)

    def _start_openbox(self):
        self.spawn(["openbox", "--sm-disable"], "openbox.log")
        wait_until(lambda: "window id #" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                   "openbox to manage the display")

    def log(self, name):
        try:
            with open(os.path.join(self.workdir, name), "rb") as f:
                return f.read().decode(errors="replace")[-4000:]
        except OSError:
            return ""

    def run(self, argv, check=True, input=None, timeout=WAIT_SECONDS):
        result = subprocess.run(argv, env=self.env, capture_output=True, input=input, timeout=timeout)
        if check and result.returncode != 0:
            raise HarnessError(f"{argv!r} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def clipboard(self):
        """The clipboard's text, read by xclip from its own process; empty when it holds no text."""
        result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env, capture_output=True,
                                timeout=WAIT_SECONDS)
        return result.stdout.decode(errors="replace") if result.returncode == 0 else ""

    def wait_clipboard(self, expected, timeout=WAIT_SECONDS):
        """Waits until the clipboard holds expected; returns what it last held (so assertEqual shows a mismatch)."""
        deadline = time.monotonic() + timeout
        text = self.clipboard()
        while text != expected and time.monotonic() < deadline:
            time.sleep(0.05)
            text = self.clipboard()
        return text

    def set_clipboard(self, text):
        """Puts text on the clipboard from another program, as a spreadsheet would; it stays until replaced."""
        process = self.spawn(["xclip", "-selection", "clipboard", "-i", "-quiet"], "xclip.log",
                             stdin=subprocess.PIPE)
        process.stdin.write(text.encode())
        process.stdin.close()
        wait_until(lambda: self.clipboard() == text, "the clipboard to hold the text just set")

    def screenshot(self):
        return Image(subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                                    check=True, timeout=WAIT_SECONDS).stdout)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        for process in self.processes:
            try:
                process.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                pass
        self.processes = []


class Helper:
    """A helper program that speaks in lines on its standard output and dies with the desktop."""

    def __init__(self, desktop, argv, name):
        self.desktop = desktop
        self.name = name
        self.log_name = name.replace(" ", "-") + ".log"
        log = open(os.path.join(desktop.workdir, self.log_name), "ab")
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                        env=desktop.env, start_new_session=True, preexec_fn=_die_with_parent)
        log.close()
        desktop.processes.append(self.process)
        self._pending = b""
        if self.next_line(f"the {name} to start") != "READY":
            raise HarnessError(f"the {name} did not start: " + desktop.log(self.log_name))

    def next_line(self, what, timeout=WAIT_SECONDS):
        deadline = time.monotonic() + timeout
        while b"\n" not in self._pending:
            ready, _, _ = select.select([self.process.stdout], [], [], max(deadline - time.monotonic(), 0))
            if not ready:
                raise HarnessError(f"timed out after {timeout:.0f} s waiting for {what}")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise HarnessError(f"the {self.name} ended while waiting for {what}: "
                                   + self.desktop.log(self.log_name))
            self._pending += chunk
        line, _, self._pending = self._pending.partition(b"\n")
        return line.decode().strip()

    def tell(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()


def _helper_program(variable, what):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        raise HarnessError(f"set {variable} to the built {what} (CTest does)")
    return path


class SecretService(Helper):
    """The secret store of fake_secret_service.cpp on a bus: it tells of every call it receives and holds each one
    unanswered until answer(), after which it refuses them all (no such password)."""

    def __init__(self, desktop, bus):
        super().__init__(desktop, [_helper_program("MARVOLEN_FAKE_SECRET_SERVICE", "fake_secret_service"), bus],
                         "secret service")
        self.calls = []

    def wait_call(self, what="a call to the secret service"):
        """Waits for the next call the service receives; returns it as "interface.member"."""
        line = self.next_line(what)
        if not line.startswith("CALL "):
            raise HarnessError(f"the secret service said {line!r}")
        self.calls.append(line[5:])
        return line[5:]

    def answer(self):
        """Refuses every call held, and every later one at once."""
        self.tell("ANSWER")


class ClipboardWatch(Helper):
    """clipboard_watch.py: every change of the clipboard's owner in the order the X server made them, at the server's
    time, with the text each one put there where that is known for sure."""

    def __init__(self, desktop):
        super().__init__(desktop, [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                 "clipboard_watch.py")], "clipboard watch")
        self.times = []  # of each change, in ms of the X server's clock
        self.texts = {}  # change number → its text, for the changes whose text is known for sure
        self._answered = 0

    def wait_changes(self, count, what):
        """Waits until count changes have been seen and each one's text asked for and answered."""
        while len(self.times) < count or self._answered < len(self.times):
            event = json.loads(self.next_line(what))
            if "change" in event:
                self.times.append(event["time"])
            else:
                self._answered += 1
                if event["sure"]:
                    self.texts[event["of"]] = event["text"]
        return self.times[:count]


def closed_port():
    """A loopback port that refuses every connection, and the socket that keeps it so: bound, never listening, it
    holds the port for as long as it stays open, so no other program can start listening there meanwhile."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    return sock, sock.getsockname()[1]


class App:
    """One run of the real binary in its own folder, next to its own configthis.mdb."""

    def __init__(self, desktop, folder, binary, env=None):
        self.desktop = desktop
        self.env = env
        self.folder = folder
        self.binary = binary
        self.db_path = os.path.join(folder, "configthis.mdb")
        self.process = None
        self.window = None
        self.runs = 0

    def command(self):
        """What starts the program: the binary itself (a Windows program's runner goes in front of it)."""
        return [self.binary]

    def start(self):
        self.runs += 1
        self.process = self.desktop.spawn(self.command(), f"marvolen-{self.runs}.log", env=self.env, cwd=self.folder)
        self.window = wait_until(self._find_window, "the main window to be mapped")
        wait_until(lambda: self.geometry()[3] > CLIENT_HEIGHT, "the window to reach its size")
        # Painted and under the window manager's control once openbox has framed it.
        wait_until(lambda: "_NET_FRAME_EXTENTS" in self.desktop.run(["xprop", "-id", self.window], check=False),
                   "openbox to frame the window")
        # Painted: the counter's light grey shows left of its centred text.
        self.wait_pixel(COUNTER_PROBE[0], COUNTER_PROBE[1], LIGHT_GREY)
        return self

    def _find_window(self):
        if self.process.poll() is not None:
            raise HarnessError(f"marvolen ended with {self.process.returncode}: " + self.log())
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Marvolen"],
                                env=self.desktop.env, capture_output=True, timeout=WAIT_SECONDS)
        ids = result.stdout.decode().split()
        return ids[0] if ids else None

    def log(self):
        return self.desktop.log(f"marvolen-{self.runs}.log")

    # Window facts.
    def title(self):
        return self.desktop.run(["xdotool", "getwindowname", self.window]).strip()

    def wm_state(self):
        return self.desktop.run(["xprop", "-id", self.window, "_NET_WM_STATE"])

    def wm_allowed_actions(self):
        return self.desktop.run(["xprop", "-id", self.window, "_NET_WM_ALLOWED_ACTIONS"])

    def geometry(self):
        """x, y (on the screen), width, height of the window's own area (menu bar and client area)."""
        # xwininfo, not xdotool: xdotool's position of a framed window is off by the frame on some managers.
        values = {}
        for line in self.desktop.run(["xwininfo", "-id", self.window]).splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def menu_bar_height(self):
        return self.geometry()[3] - CLIENT_HEIGHT

    @staticmethod
    def label_rect(kind, slot):
        """Client-area rectangle (x, y, w, h) of label kind ("userid", "username", "jing", "wei") in slot 0..9."""
        left, top = LABEL_TWIPS[kind]
        return left // 15, (top + 600 * slot) // 15, LABEL_SIZE_TWIPS[0] // 15, LABEL_SIZE_TWIPS[1] // 15

    # Input.
    def click(self, x, y):
        """A left click at client-area pixel (x, y)."""
        self.desktop.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y + self.menu_bar_height()),
                          "click", "1"])

    def click_label(self, kind, slot):
        x, y, w, h = self.label_rect(kind, slot)
        self.click(x + w // 2, y + h // 2)

    def key(self, *keys):
        """Real key presses (XTEST) into the window, which is activated first: Qt ignores sent events."""
        self.activate()
        self.desktop.run(["xdotool", "key", "--clearmodifiers", *keys])

    def type_text(self, text):
        self.activate()
        self.desktop.run(["xdotool", "type", "--delay", "20", text])

    def activate(self):
        self.desktop.run(["xdotool", "windowactivate", "--sync", self.window], check=False)

    # What the screen shows.
    def pixel(self, x, y, shot=None):
        """RGB of client-area pixel (x, y), read from a screenshot of the root window."""
        wx, wy, _, _ = self.geometry()
        shot = shot or self.desktop.screenshot()
        return shot.pixel(wx + x, wy + self.menu_bar_height() + y)

    def label_background(self, kind, slot, shot=None):
        """A pixel just inside the label's border, clear of its centred text."""
        x, y, _, _ = self.label_rect(kind, slot)
        return self.pixel(x + 3, y + 3, shot)

    def wait_pixel(self, x, y, expected, timeout=WAIT_SECONDS):
        """Waits until client-area pixel (x, y) shows expected (painting follows a change a little later); returns
        the colour last seen, so that assertEqual shows a mismatch."""
        deadline = time.monotonic() + timeout
        seen = self.pixel(x, y)
        while seen != expected and time.monotonic() < deadline:
            time.sleep(0.05)
            seen = self.pixel(x, y)
        return seen

    def wait_label_background(self, kind, slot, expected, timeout=WAIT_SECONDS):
        x, y, _, _ = self.label_rect(kind, slot)
        return self.wait_pixel(x + 3, y + 3, expected, timeout)

    # The database file.
    def query(self, sql, params=()):
        con = sqlite3.connect(f"file:{self.db_path}?mode=ro", uri=True, timeout=5)
        try:
            return con.execute(sql, params).fetchall()
        finally:
            con.close()

    def saved_position(self):
        rows = self.query("SELECT gopage, goid FROM myconfig ORDER BY rowid LIMIT 1")
        return tuple(rows[0]) if rows else None

    def wait_for(self, predicate, what, timeout=WAIT_SECONDS):
        return wait_until(predicate, what, timeout)

    # Ending.
    def wait_exit(self, timeout=WAIT_SECONDS):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("marvolen did not end: " + self.log()) from None

    def quit_with_yes(self):
        """The exit command (Ctrl+Q), answered with Enter: Yes is the default button."""
        self.key("ctrl+q")
        box = wait_until(lambda: self._dialog("是否退出软件"), "the exit question")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "Return"])
        return self.wait_exit()

    def launch(self):
        """Starts the program without waiting for its main window (for start-ups that end in a message)."""
        self.runs += 1
        self.process = self.desktop.spawn(self.command(), f"marvolen-{self.runs}.log", env=self.env, cwd=self.folder)
        return self

    def answer_message(self, title=APP_TITLE, key="Return"):
        """Waits for a message box with exactly this title and answers it with a real key press."""
        box = wait_until(lambda: self._dialog(f"^{title}$"), f"a message box titled {title}")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", key])
        return box

    def _dialog(self, title):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.desktop.env,
                                capture_output=True, timeout=WAIT_SECONDS)
        ids = result.stdout.decode().split()
        return ids[0] if ids else None

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=WAIT_SECONDS)

    def restart(self):
        self.stop()
        return self.start()


def binary_path():
    path = os.environ.get("MARVOLEN_BINARY")
    if not path or not os.access(path, os.X_OK):
        raise HarnessError("set MARVOLEN_BINARY to the built marvolen executable (CTest does)")
    return path


SETTINGS_TITLE = "软件设置 - 1秒等于1000毫秒"


class E2ETest(unittest.TestCase):
    """One virtual desktop per test class; a fresh folder, binary copy and database per start_app()."""

    desktop = None

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="marvolen-e2e-")
        try:
            cls.desktop = Desktop(cls.workdir)
        except BaseException:
            cls._cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls._cleanup()

    @classmethod
    def _cleanup(cls):
        if cls.desktop:
            cls.desktop.close()
            cls.desktop = None
        if os.environ.get("MARVOLEN_E2E_KEEP"):
            print(f"kept {cls.workdir}", file=sys.stderr)
        else:
            shutil.rmtree(cls.workdir, ignore_errors=True)

    def setUp(self):
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.stop()

    def set_delays(self, app, longitude, latitude):
        """Switches both automatic copies on with these delays through the settings dialog, keyboard only."""
        app.key("ctrl+s")
        box = app.wait_for(lambda: app._dialog(SETTINGS_TITLE), "the settings dialog")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        # Check1 has the focus; the tab order runs Check1, Text1, Check2, Text2, 提交.
        self.desktop.run(["xdotool", "key", "--delay", "30", "space", "Tab", "ctrl+a"])
        self.desktop.run(["xdotool", "type", "--delay", "30", str(longitude)])
        self.desktop.run(["xdotool", "key", "--delay", "30", "Tab", "space", "Tab", "ctrl+a"])
        self.desktop.run(["xdotool", "type", "--delay", "30", str(latitude)])
        self.desktop.run(["xdotool", "key", "--delay", "30", "Tab", "space"])
        app.wait_for(lambda: not app._dialog(SETTINGS_TITLE), "the settings dialog to close")

    # The copy's name in its folder.
    binary_name = "marvolen"

    def make_folder(self):
        folder = tempfile.mkdtemp(prefix="app-", dir=self.workdir)
        binary = os.path.join(folder, self.binary_name)
        shutil.copy2(binary_path(), binary)
        return folder, binary

    def new_app(self, folder, binary, env=None):
        return App(self.desktop, folder, binary, env)

    def start_app(self, users=(), gopage=0, goid=0, config_row=True, seed=True, env=None):
        """env: the program's whole environment, when not the desktop's (self.desktop.env)."""
        folder, binary = self.make_folder()
        app = self.new_app(folder, binary, env)
        if seed:
            seed_database(app.db_path, users, gopage, goid, config_row)
        self.apps.append(app)
        try:
            return app.start()
        except BaseException:
            sys.stderr.write(app.log())
            raise


def main():
    unittest.main(verbosity=2)

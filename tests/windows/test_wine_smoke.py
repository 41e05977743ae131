# SPDX-License-Identifier: GPL-3.0-or-later

"""The Windows program (marvolen.exe, cross-built) under Wine on a virtual X display with openbox, driven like the
Linux program in tests/e2e and with the same harness: Wine bridges the Windows clipboard and the X clipboard, so a
report put there by xclip imports and a click's value is read back by xclip.

Every program of a test class runs in one Wine session (one prefix, see wine_run.sh --prefix), as on one Windows PC.
Wine delivers a RegisterHotKey key only while one of its own windows has the focus (a window of an X program gets
the key itself), so the other window the operator types into is a Windows program too: Wine's Notepad.

The area server is the loopback TDS server of tests/tds; Wine's odbc32 hands the calls to this machine's unixODBC,
which finds the driver "FreeTDS" (the program's default driver= name) in /etc/odbcinst.ini.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness  # noqa: E402
import test_area_import  # noqa: E402
import test_find_and_key  # noqa: E402
import test_report_import  # noqa: E402

WINE_RUN = os.path.join(HERE, "wine_run.sh")
ANSWER_TRIES = 3


class WineApp(harness.App):
    def __init__(self, desktop, folder, binary, prefix, env=None):
        super().__init__(desktop, folder, binary, env)
        self.prefix = prefix

    def command(self):
        return [WINE_RUN, "--prefix", self.prefix, self.binary]


class WineTest(harness.E2ETest):
    """One display and one Wine session per class; the session ends before the display does."""

    binary_name = "marvolen.exe"
    private = None
    prefix = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The program's folders and the Wine session lie outside /tmp, which Wine shows to Windows programs as a
        # folder everyone may write: the program would rightly pass over a database below it.
        base = os.environ.get("MARVOLEN_WINE_WORK") or os.path.expanduser("~/.cache/marvolen-wine/work")
        os.makedirs(base, exist_ok=True)
        cls.private = tempfile.mkdtemp(prefix="wine-e2e-", dir=base)
        cls.prefix = os.path.join(cls.private, "wine")

    @classmethod
    def _cleanup(cls):
        if cls.prefix and os.path.isdir(cls.prefix):
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=cls.prefix),
                           timeout=harness.WAIT_SECONDS, check=False)
        super()._cleanup()
        if cls.private and not os.environ.get("MARVOLEN_E2E_KEEP"):
            shutil.rmtree(cls.private, ignore_errors=True)

    def make_folder(self):
        folder = tempfile.mkdtemp(prefix="app-", dir=self.private)
        binary = os.path.join(folder, self.binary_name)
        shutil.copy2(harness.binary_path(), binary)
        return folder, binary

    def new_app(self, folder, binary, env=None):
        return WineApp(self.desktop, folder, binary, self.prefix, env)

    def foreground_title(self):
        """The title of the window Windows holds in the foreground in the class's Wine session."""
        return self.desktop.run([WINE_RUN, "--prefix", self.prefix, os.environ["MARVOLEN_WINE_FOREGROUND"]],
                                check=False)

    def box(self, app, title):
        """Waits for the window with this title and gives it the focus. Wine follows the X server's focus a moment
        after it changes: until Windows holds the box in the foreground it hands keys to the window before."""
        box = app.wait_for(lambda: app._dialog(title), f"the box {title!r}")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        app.wait_for(lambda: self.desktop.run(["xdotool", "getwindowfocus"], check=False).strip() == box,
                     f"the box {title!r} to have the focus")
        name = self.desktop.run(["xdotool", "getwindowname", box], check=False).strip()
        app.wait_for(lambda: self.foreground_title() == name, f"the box {title!r} in Windows' foreground")
        return box

    def answer(self, app, title, *keys):
        """Answers the box with these keys; pressed again (at most ANSWER_TRIES times) while it stays open, as a
        press can still reach the window that had the focus before."""
        for _ in range(ANSWER_TRIES):
            self.box(app, title)
            self.desktop.run(["xdotool", "key", "--clearmodifiers", *keys])
            try:
                harness.wait_until(lambda: not app._dialog(title), f"the box {title!r} to close", timeout=5)
                return
            except harness.HarnessError:
                pass
        self.fail(f"the box {title!r} stayed open after {ANSWER_TRIES} answers")

    def run_in_session(self, argv, log_name):
        """Starts another Windows program in the class's Wine session; it ends with the test."""
        process = self.desktop.spawn([WINE_RUN, "--prefix", self.prefix, *argv], log_name)
        self.addCleanup(lambda: (os.killpg(process.pid, signal.SIGKILL), process.wait(timeout=harness.WAIT_SECONDS)))
        return process


class TestWineWindow(WineTest):
    # The steps of the Linux scenarios, taken as they are (with the Wine class's box and answer).
    import_with_ctrl_v = test_report_import.TestReportImport.import_with_ctrl_v
    stored = test_report_import.TestReportImport.stored
    switch_global_key_on = test_find_and_key.TestFindAndKey.switch_global_key_on
    focused = test_find_and_key.TestFindAndKey.focused

    def test_window_shows_the_restored_slot_and_a_click_copies(self):
        app = self.start_app(users=harness.sample_users(25), gopage=2, goid=4)
        self.assertEqual(app.title(), harness.WINDOW_TITLE)
        self.assertIn("_NET_WM_STATE_ABOVE", app.wm_state())
        self.assertEqual(app.geometry()[2], harness.CLIENT_WIDTH)
        # Page 2, slot 4 (user 14) is highlighted as it was left.
        self.assertEqual(app.wait_label_background("userid", 4, harness.PALE_GREEN), harness.PALE_GREEN)
        self.assertEqual(app.label_background("userid", 0), harness.WHITE)

        app.click_label("userid", 6)
        self.assertEqual(self.desktop.wait_clipboard("0300000016"), "0300000016")
        app.wait_for(lambda: app.saved_position() == (2, 6), "goid 6 in the file")
        app.click_label("jing", 7)
        self.assertEqual(self.desktop.wait_clipboard("113.000017"), "113.000017")

    def test_starts_in_a_session_that_also_has_wayland(self):
        """Wine started from a Wayland desktop hands WAYLAND_DISPLAY beside DISPLAY to the program, which has only
        the Windows platform plugin."""
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=1,
                             env=dict(self.desktop.env, WAYLAND_DISPLAY="wayland-0"))
        self.assertEqual(app.wait_label_background("userid", 1, harness.PALE_GREEN), harness.PALE_GREEN)

    def test_report_from_the_x_clipboard_imports(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=2)
        lines = [
            "0301000001\t陈一\tZC0001\t广东省湛江市霞山区人民大道1号\t110.359377\t21.270708",
            "O'Neil\t林二\tZC0002\t海滨路\"2\"号\t110.361204\t21.268311",
        ]
        # As a spreadsheet on Windows copies it: CR LF rows; Enter answers Yes, the stored users go first.
        self.import_with_ctrl_v(app, test_report_import.report(lines, "\r\n"), "Return")
        self.assertEqual(self.stored(app), [
            ("0301000001", "陈一", "ZC0001", "110.359377", "21.270708", "广东省湛江市霞山区人民大道1号"),
            ("O'Neil", "林二", "ZC0002", "110.361204", "21.268311", "海滨路\"2\"号"),
        ])
        app.wait_for(lambda: app.title() == "导入2", "the title 导入2")

    def test_global_key_copies_while_another_program_has_the_focus(self):
        app = self.start_app(users=harness.sample_users(12), gopage=1, goid=0)
        self.switch_global_key_on(app)
        app.click_label("wei", 8)
        self.assertEqual(self.desktop.wait_clipboard("23.000008"), "23.000008")

        self.run_in_session(["notepad"], "notepad.log")
        notepad = app.wait_for(lambda: self.desktop.run(["xdotool", "search", "--onlyvisible", "--class", "notepad"],
                                                        check=False).split(), "Notepad's window")[0]
        self.desktop.run(["xdotool", "windowactivate", "--sync", notepad], check=False)
        app.wait_for(lambda: self.focused() == notepad, "Notepad to have the focus")
        for text in ["0300000009", "113.000009"]:
            self.desktop.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+n"])
            self.assertEqual(self.desktop.wait_clipboard(text), text)
            self.assertEqual(self.focused(), notepad)
        self.assertEqual(app.saved_position(), (1, 9))


class TestWineAreaImport(WineTest):
    start_server = test_area_import.TestAreaImport.start_server
    import_area = test_area_import.TestAreaImport.import_area

    def test_ctrl_l_imports_through_wines_odbc(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=0)
        area = test_area_import.AREA
        rows = [("U%02d" % i, "用户%d" % i, "ZC%d" % i, "某路%d号" % i, area, "110.123456,21.654321", "B1", "%03d" % i)
                for i in range(3, 0, -1)]
        rows.append(("X1", "别区", "ZCX", "别路", "城西台区", "110.4G,21.2G", "B1", "001"))
        self.import_area(app, self.start_server(app.folder, rows))
        self.assertEqual(
            app.query("SELECT userid, username, bnumber, jing, wei, gongb, wz FROM allusers ORDER BY id"),
            [("U%02d" % i, "用户%d" % i, "ZC%d" % i, "110.119147", "21.656875", "某路%d号" % i, "110.123456,21.654321")
             for i in range(1, 4)])
        app.wait_for(lambda: app.title() == "导入用户:3", "the title 导入用户:3")

    def check_server(self, folder, port, password):
        """marvolen.exe --check-server in folder (its areaserver.ini beside it), the password on its input."""
        with open(os.path.join(folder, "areaserver.ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[server]\naddress=127.0.0.1\nport={port}\nloginTimeout=3\nqueryTimeout=5\n")
        binary = os.path.join(folder, self.binary_name)
        shutil.copy2(harness.binary_path(), binary)
        result = subprocess.run([WINE_RUN, "--prefix", self.prefix, binary, "--check-server"], cwd=folder,
                                env=self.desktop.env, input=(password + "\n").encode(), capture_output=True,
                                timeout=120)
        return result.returncode, result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace")

    def test_check_server_logs_in_through_wines_odbc(self):
        folder, _ = self.make_folder()
        port = self.start_server(folder, [("U1", "张三", "ZC1", "某路", test_area_import.AREA, "110.1,21.6", "B1",
                                           "001")])
        for password, status, said in [(test_area_import.PASSWORD, 0, "全部检查通过。"),
                                       ("Falsch9#", 1, "服务器拒绝登录：用户名或密码错误。本地数据未做任何改动。")]:
            with self.subTest(password=password):
                code, out = self.check_server(folder, port, password)
                self.assertEqual(code, status, out)
                self.assertIn("请输入服务器登录密码：", out)
                self.assertIn(said, out)
                self.assertNotIn(password, out)


if __name__ == "__main__":
    harness.main()

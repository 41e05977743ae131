# SPDX-License-Identifier: GPL-3.0-or-later

"""Pasting after the global key on the real program: another program's text box (text_box.py) has the focus, and
each Ctrl+Alt+N copies the next field and pastes it there with an XTest Ctrl+V, once Ctrl and Alt are up. Item off:
nothing pasted; the program's own window focused: nothing pasted anywhere (Ctrl+V there would import a report); keys
held past a second: a beep, heard by a client of XKB's bell events (bell_watch.py), and no paste."""

import itertools
import json
import os
import signal
import sys
import time

import harness
import text_box

HERE = os.path.dirname(os.path.abspath(__file__))
# The two bells of one press held too long: the copy's, then the one that says nothing was pasted.
COPY_AND_GIVE_UP = 2


class TextBox(harness.Helper):
    """text_box.py: a text field of another program, and every text it has held, as it tells them."""

    boxes = itertools.count()

    def __init__(self, desktop):
        name = f"text-box-{next(self.boxes)}"
        super().__init__(desktop, [sys.executable, os.path.join(HERE, "text_box.py"), name], "text box")
        self.window = harness.wait_until(lambda: desktop.run(["xdotool", "search", "--onlyvisible", "--name",
                                                               f"^{name}$"], check=False).split(), "the text box")[0]
        self.text = ""

    def close(self):
        """Gone with its test: a box left behind would keep a window the next test could paste into."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=harness.WAIT_SECONDS)

    def wait_text(self, expected, timeout=harness.WAIT_SECONDS):
        """Waits until the field holds expected; returns what it last held (so assertEqual shows a mismatch)."""
        deadline = time.monotonic() + timeout
        try:
            while self.text != expected:
                self.text = json.loads(self.next_line(f"the text box to hold {expected!r}",
                                                      max(deadline - time.monotonic(), 0)))["text"]
        except harness.HarnessError:
            pass
        return self.text


class BellWatch(harness.Helper):
    def __init__(self, desktop):
        super().__init__(desktop, [sys.executable, os.path.join(HERE, "bell_watch.py")], "bell watch")
        self.bells = 0

    def wait_bells(self, count, timeout=harness.WAIT_SECONDS):
        """Waits until count bells have rung since the watch started; returns how many it heard."""
        deadline = time.monotonic() + timeout
        try:
            while self.bells < count:
                if self.next_line(f"bell {self.bells + 1}", max(deadline - time.monotonic(), 0)) == "bell":
                    self.bells += 1
        except harness.HarnessError:
            pass
        return self.bells


class TestPasteAfterCopy(harness.E2ETest):
    def start(self, paste_on=True):
        """The program with 12 users, the global key on, the paste item as asked, and customer 2's latitude
        clicked last: the next presses walk through customer 3."""
        app = self.start_app(users=harness.sample_users(12), gopage=1, goid=0)
        app.activate()
        app.key("alt+m")  # 设置: 主要设置, 清空所有数据, the global key, then the paste
        self.desktop.run(["xdotool", "key", "--delay", "80", "Down", "Down", "Return"])
        if paste_on:
            app.key("alt+m")
            self.desktop.run(["xdotool", "key", "--delay", "80", "Down", "Down", "Down", "Return"])
        app.click_label("wei", 2)
        self.assertEqual(self.desktop.wait_clipboard("23.000002"), "23.000002")
        return app

    def text_box(self, focus=True):
        box = TextBox(self.desktop)
        self.addCleanup(box.close)
        if not focus:
            return box
        self.desktop.run(["xdotool", "windowactivate", "--sync", box.window], check=False)
        harness.wait_until(lambda: self.focused() == box.window, "the text box to have the focus")
        return box

    def focused(self):
        return self.desktop.run(["xdotool", "getwindowfocus", "-f"], check=False).strip()

    def press(self, expected):
        self.desktop.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+n"])
        self.assertEqual(self.desktop.wait_clipboard(expected), expected)

    def test_each_press_pastes_its_field(self):
        self.start()
        box = self.text_box()
        fields = ["0300000003", "113.000003", "23.000003"]
        typed = ""
        for i, field in enumerate(fields):
            if i:
                self.desktop.run(["xdotool", "key", "Tab"])
                typed += "\t"
                self.assertEqual(box.wait_text(typed), typed)
            self.press(field)
            typed += field
            self.assertEqual(box.wait_text(typed), typed)
        # Nothing more comes behind the last paste: a key typed after it follows it directly.
        self.desktop.run(["xdotool", "key", "period"])
        self.assertEqual(box.wait_text(typed + "."), typed + ".")

    def test_item_off_pastes_nothing(self):
        self.start(paste_on=False)
        box = self.text_box()
        self.press("0300000003")
        self.assertEqual(box.wait_text("0300000003", timeout=1.5), "")

    def test_own_window_focused_pastes_nothing(self):
        app = self.start()
        box = self.text_box(focus=False)
        app.activate()
        self.press("0300000003")
        self.assertEqual(box.wait_text("0300000003", timeout=1.5), "")
        # Ctrl+V in the program's window would have imported the clipboard as a report, and said so.
        self.assertIsNone(app._dialog(f"^{harness.APP_TITLE}$"))
        self.assertEqual(app.query("SELECT COUNT(*) FROM allusers"), [(12,)])

    def test_clipboard_taken_meanwhile_pastes_nothing(self):
        self.start()
        box = self.text_box()
        # Ctrl and Alt still down, the operator copies something in the other program (Ctrl+Alt+C in the box): once
        # the keys are up, the clipboard is no longer what the key copied, and nothing is pasted.
        self.desktop.run(["xdotool", "keydown", "ctrl+alt+n", "keyup", "n", "key", "c"])
        self.assertEqual(self.desktop.wait_clipboard(text_box.COPIED), text_box.COPIED)
        self.desktop.run(["xdotool", "keyup", "ctrl+alt"])
        self.assertEqual(box.wait_text(text_box.COPIED, timeout=1.5), "")

    def test_keys_held_beep_and_paste_nothing(self):
        self.start()
        box = self.text_box()
        bells = BellWatch(self.desktop)
        self.desktop.run(["xdotool", "keydown", "ctrl+alt+n", "sleep", "1.5", "keyup", "ctrl+alt+n"])
        self.assertEqual(self.desktop.wait_clipboard("0300000003"), "0300000003")
        self.assertEqual(bells.wait_bells(COPY_AND_GIVE_UP), COPY_AND_GIVE_UP)
        self.assertEqual(box.wait_text("0300000003", timeout=1.5), "")
        # A press let go at once afterwards pastes as usual, with the copy's bell alone.
        self.press("113.000003")
        self.assertEqual(box.wait_text("113.000003"), "113.000003")
        self.assertEqual(bells.wait_bells(COPY_AND_GIVE_UP + 1), COPY_AND_GIVE_UP + 1)


if __name__ == "__main__":
    harness.main()

# SPDX-License-Identifier: GPL-3.0-or-later

"""Finding a customer and the global key on the real program: Ctrl+F with a text typed into the box; Ctrl+Alt+N
pressed while another program's window has the focus, each press putting the next field on the clipboard (read by
xclip) without taking the focus; the key held by another program first; Num Lock on another modifier, the keyboard
map changed after the key was taken (xmodmap), and the key held down with the server repeating it."""

import itertools
import os
import re
import signal
import sys
import time

import harness

HERE = os.path.dirname(os.path.abspath(__file__))


class TestFindAndKey(harness.E2ETest):
    other_windows = itertools.count()

    def other_window(self, *args):
        """Starts a window of another program and gives it the focus; returns its id."""
        name = f"other-{next(self.other_windows)}.log"
        process = self.desktop.spawn([sys.executable, os.path.join(HERE, "other_window.py"), *args], name)
        # Gone with its test: a window left behind would keep its grab, or the focus, for the next one.
        self.addCleanup(self.end_other_window, process)
        window = harness.wait_until(lambda: self.desktop.log(name).split()[0] if self.desktop.log(name).split()
                                    else None, "the other window")
        self.desktop.run(["xdotool", "windowactivate", "--sync", window], check=False)
        harness.wait_until(lambda: self.focused() == window, "the other window to have the focus")
        self.other_log = name
        return window

    def end_other_window(self, process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout=harness.WAIT_SECONDS)

    def presses_seen_by_other(self, keycode):
        """How many presses of this key the other window has received."""
        return sum(1 for line in self.desktop.log(self.other_log).splitlines()
                   if line.split()[:2] == ["press", str(keycode)])

    def keycode_of(self, symbol):
        """The key code that gives this symbol now (the first, as xdotool picks it)."""
        for line in self.desktop.run(["xmodmap", "-pke"]).splitlines():
            code, _, symbols = line.partition("=")
            if symbol in symbols.split():
                return int(code.split()[1])
        raise harness.HarnessError(f"no key gives {symbol}")

    def xmodmap(self, *expressions):
        argv = ["xmodmap"]
        for expression in expressions:
            argv += ["-e", expression]
        self.desktop.run(argv)

    def lock_is_on(self, name):
        """Whether the server's indicator "Num Lock" or "Caps Lock" is on."""
        return re.search(name + r":\s+on", self.desktop.run(["xset", "q"])) is not None

    def switch_lock(self, key, name, on=True):
        """Presses Num_Lock or Caps_Lock until its indicator is as asked; off again when the test ends."""
        if self.lock_is_on(name) != on:
            self.desktop.run(["xdotool", "key", key])
        harness.wait_until(lambda: self.lock_is_on(name) == on, f"{name} to be {'on' if on else 'off'}")
        self.addCleanup(lambda: self.lock_is_on(name) and self.desktop.run(["xdotool", "key", key]))

    def num_lock_on_mod3(self):
        """Moves Num Lock from Mod2 to Mod3 and switches it on, as some keyboard maps have it; put back afterwards."""
        self.xmodmap("clear mod2", "add mod3 = Num_Lock")
        self.addCleanup(self.xmodmap, "clear mod3", "add mod2 = Num_Lock")
        self.switch_lock("Num_Lock", "Num Lock")

    def press_until_taken(self, keys, letter, expected, seconds=5):
        """Presses keys until the program takes a press rather than the other window: a grab taken again after a
        map change follows the change by a moment. Each press is waited for until one of the two has it, so a
        taken press must have copied exactly the next field; the presses end when one is taken or the time is up."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            keycode = self.keycode_of(letter)
            before = self.presses_seen_by_other(keycode)
            self.desktop.run(["xdotool", "key", keys])
            harness.wait_until(lambda: self.desktop.clipboard() == expected
                               or self.presses_seen_by_other(keycode) > before, f"{keys} to reach a program")
            if self.desktop.clipboard() == expected:
                return
        self.fail(f"{keys} never reached the program; the clipboard holds {self.desktop.clipboard()!r}")

    def focused(self):
        return self.desktop.run(["xdotool", "getwindowfocus"], check=False).strip()

    def switch_global_key_on(self, app):
        app.activate()
        app.key("alt+m")  # 设置: 主要设置, 清空所有数据, then the global key
        self.desktop.run(["xdotool", "key", "--delay", "80", "Down", "Down", "Return"])

    def test_find_by_asset_number(self):
        app = self.start_app(users=harness.sample_users(30), gopage=1, goid=0)
        app.activate()
        app.key("ctrl+f")
        box = app.wait_for(lambda: app._dialog("^查找用户$"), "the find box")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        app.type_text("zc17")  # the case of a Latin letter doesn't matter
        app.key("Return")
        self.assertEqual(self.desktop.wait_clipboard("0300000017"), "0300000017")
        self.assertEqual(app.saved_position()[1], 7)
        app.wait_label_background("userid", 7, harness.PALE_GREEN)

    def test_global_key_copies_the_next_fields(self):
        app = self.start_app(users=harness.sample_users(12), gopage=1, goid=0)
        self.switch_global_key_on(app)
        app.click_label("wei", 8)
        self.assertEqual(self.desktop.wait_clipboard("23.000008"), "23.000008")
        other = self.other_window()
        expected = ["0300000009", "113.000009", "23.000009", "0300000010"]
        for text in expected:
            self.desktop.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+n"])
            self.assertEqual(self.desktop.wait_clipboard(text), text)
            self.assertEqual(self.focused(), other)
        # The last press went on to page 2, slot 0: its slot is saved like a click's.
        self.assertEqual(app.saved_position()[1], 0)
        app.wait_label_background("userid", 0, harness.PALE_GREEN)

    def test_key_held_by_another_program(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=0)
        self.other_window("--grab-ctrl-alt-n")
        self.switch_global_key_on(app)
        app.answer_message()  # says so, and the item stays off
        app.click_label("userid", 1)
        self.assertEqual(self.desktop.wait_clipboard("0300000001"), "0300000001")
        self.desktop.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+n"])
        self.assertEqual(self.desktop.wait_clipboard("113.000001", timeout=1), "0300000001")

    def test_num_lock_on_another_modifier(self):
        self.num_lock_on_mod3()
        app = self.start_app(users=harness.sample_users(12), gopage=1, goid=0)
        self.switch_global_key_on(app)
        app.click_label("wei", 8)
        self.assertEqual(self.desktop.wait_clipboard("23.000008"), "23.000008")
        self.other_window()
        for text in ["0300000009", "113.000009"]:
            self.desktop.run(["xdotool", "key", "ctrl+alt+n"])
            self.assertEqual(self.desktop.wait_clipboard(text), text)
        # Caps Lock on as well: both locks at once.
        self.switch_lock("Caps_Lock", "Caps Lock")
        self.desktop.run(["xdotool", "key", "ctrl+alt+n"])
        self.assertEqual(self.desktop.wait_clipboard("23.000009"), "23.000009")
        self.assertEqual(self.presses_seen_by_other(self.keycode_of("n")), 0)

    def test_keyboard_map_changed_after_the_key_was_taken(self):
        app = self.start_app(users=harness.sample_users(12), gopage=1, goid=0)
        self.switch_global_key_on(app)
        app.click_label("wei", 8)
        self.assertEqual(self.desktop.wait_clipboard("23.000008"), "23.000008")
        self.other_window()
        self.desktop.run(["xdotool", "key", "ctrl+alt+n"])
        self.assertEqual(self.desktop.wait_clipboard("0300000009"), "0300000009")

        self.num_lock_on_mod3()
        self.press_until_taken("ctrl+alt+n", "n", "113.000009")

        # Another layout: N and B change places.
        n, b = self.keycode_of("n"), self.keycode_of("b")
        self.xmodmap(f"keycode {n} = b B", f"keycode {b} = n N")
        self.addCleanup(self.xmodmap, f"keycode {n} = n N", f"keycode {b} = b B")
        self.press_until_taken("ctrl+alt+n", "n", "23.000009")
        # The key that gave N before is the other program's again.
        before = self.presses_seen_by_other(n)
        self.desktop.run(["xdotool", "key", "ctrl+alt+b"])
        harness.wait_until(lambda: self.presses_seen_by_other(n) == before + 1,
                           "the other window to receive Ctrl+Alt+B")
        self.assertEqual(self.desktop.clipboard(), "23.000009")

    def test_key_lost_with_a_new_map(self):
        app = self.start_app(users=harness.sample_users(12), gopage=1, goid=0)
        self.other_window("--grab-ctrl-alt-n-with-mod3")
        self.switch_global_key_on(app)
        app.click_label("wei", 8)
        self.assertEqual(self.desktop.wait_clipboard("23.000008"), "23.000008")
        # In the new map Num Lock's combination is the other program's: the key can't be taken again, and the
        # program says so and lets the rest go, rather than work with Num Lock off only.
        self.num_lock_on_mod3()
        app.answer_message()
        self.switch_lock("Num_Lock", "Num Lock", on=False)  # the combination nobody else holds
        self.other_window()
        n = self.keycode_of("n")
        self.desktop.run(["xdotool", "key", "ctrl+alt+n"])
        harness.wait_until(lambda: self.presses_seen_by_other(n) == 1, "the other window to receive Ctrl+Alt+N")
        self.assertEqual(self.desktop.clipboard(), "23.000008")

    def test_held_key_copies_once(self):
        self.desktop.run(["xset", "r", "on"])
        app = self.start_app(users=harness.sample_users(12), gopage=1, goid=0)
        self.switch_global_key_on(app)
        app.click_label("wei", 8)
        self.assertEqual(self.desktop.wait_clipboard("23.000008"), "23.000008")
        self.other_window()
        # The server repeats a held key here: a plain X held for a second reaches the other window several times.
        self.desktop.run(["xdotool", "keydown", "x", "sleep", "1", "keyup", "x"])
        harness.wait_until(lambda: self.presses_seen_by_other(self.keycode_of("x")) > 5, "the held X to repeat")

        self.desktop.run(["xdotool", "keydown", "ctrl+alt+n", "sleep", "1", "keyup", "ctrl+alt+n"])
        self.assertEqual(self.desktop.wait_clipboard("0300000009"), "0300000009")
        # The next press copies the field after that one: the hold walked one field, not one per repeat.
        self.desktop.run(["xdotool", "key", "ctrl+alt+n"])
        self.assertEqual(self.desktop.wait_clipboard("113.000009"), "113.000009")


if __name__ == "__main__":
    harness.main()

"""Finding a customer and the global key on the real program: Ctrl+F with a text typed into the box; Ctrl+Alt+N
pressed while another program's window has the focus, each press putting the next field on the clipboard (read by
xclip) without taking the focus; the key held by another program first."""

import os
import sys

import harness

HERE = os.path.dirname(os.path.abspath(__file__))


class TestFindAndKey(harness.E2ETest):
    def other_window(self, *args):
        """Starts a window of another program and gives it the focus; returns its id."""
        name = f"other-{len(self.apps)}-{args!r}.log".replace(" ", "")
        self.desktop.spawn([sys.executable, os.path.join(HERE, "other_window.py"), *args], name)
        window = harness.wait_until(lambda: self.desktop.log(name).split()[0] if self.desktop.log(name).split()
                                    else None, "the other window")
        self.desktop.run(["xdotool", "windowactivate", "--sync", window], check=False)
        harness.wait_until(lambda: self.focused() == window, "the other window to have the focus")
        return window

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


if __name__ == "__main__":
    harness.main()

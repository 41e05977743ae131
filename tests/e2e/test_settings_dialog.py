# SPDX-License-Identifier: GPL-3.0-or-later

"""The settings dialog under a real window manager: its client area at the designed place (6030, 5145 twips, that
is 402, 343), and Escape neither closing it nor dropping an edit."""

import harness

SETTINGS_TITLE = "软件设置 - 1秒等于1000毫秒"


class TestSettingsDialog(harness.E2ETest):
    def client_area(self, window):
        values = {}
        for line in self.desktop.run(["xwininfo", "-id", window]).splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])

    def test_place_and_escape(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1)
        app.key("ctrl+s")
        box = app.wait_for(lambda: app._dialog(SETTINGS_TITLE), "the settings dialog")
        app.wait_for(lambda: "_NET_FRAME_EXTENTS" in self.desktop.run(["xprop", "-id", box], check=False),
                     "openbox to frame the dialog")
        self.assertEqual(self.client_area(box), (402, 343))

        # Check1 has the focus: tick it, then Escape, from the check box and from the text box.
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "--delay", "30", "space", "Escape", "Tab", "ctrl+a"])
        self.desktop.run(["xdotool", "type", "--delay", "30", "300"])
        self.desktop.run(["xdotool", "key", "--delay", "30", "Escape"])
        # 提交 after the two Escapes writes both edits: the chain copies the longitude after 300 ms. Keys are taken in
        # order, so had either Escape closed the dialog, the keys after it would have gone to the main window and
        # nothing would have been written.
        self.desktop.run(["xdotool", "key", "--delay", "30", "Tab", "Tab", "Tab", "space"])
        app.wait_for(lambda: not app._dialog(SETTINGS_TITLE), "the settings dialog to close")
        watch = self.desktop.watch_clipboard()
        app.click_label("userid", 1)
        first, longitude = watch.wait_changes(2, "the user number and longitude copies")
        self.assertEqual(watch.texts.get(1, "0300000001"), "0300000001")
        self.assertEqual(self.desktop.wait_clipboard("113.000001"), "113.000001")
        # By the X server's clock: the 300 ms typed, not the 4000 ms the dialog opened with.
        self.assertGreaterEqual(longitude - first, 150)
        self.assertLess(longitude - first, 2000)


if __name__ == "__main__":
    harness.main()

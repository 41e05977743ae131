# SPDX-License-Identifier: GPL-3.0-or-later

"""The automatic copy chain on the real program: both copies switched on with 300 ms and 200 ms through the settings
dialog (keyboard only), then a click on a user number; the clipboard is read back by xclip after each copy."""

import time

import harness


class TestCopyChain(harness.E2ETest):
    def test_chain_copies_longitude_then_latitude(self):
        app = self.start_app(users=harness.sample_users(10), gopage=1, goid=0)
        self.set_delays(app, 300, 200)

        start = time.monotonic()
        app.click_label("userid", 2)
        self.assertEqual(self.desktop.wait_clipboard("0300000002", timeout=0.25), "0300000002")
        self.assertEqual(self.desktop.wait_clipboard("113.000002", timeout=5), "113.000002")
        longitude_at = time.monotonic() - start
        self.assertEqual(self.desktop.wait_clipboard("23.000002", timeout=5), "23.000002")
        latitude_at = time.monotonic() - start
        self.assertGreaterEqual(longitude_at, 0.25)
        self.assertGreaterEqual(latitude_at - longitude_at, 0.1)
        self.assertEqual(app.saved_position(), (1, 2))
        # The chain ends there: nothing else is copied.
        time.sleep(0.6)
        self.assertEqual(self.desktop.clipboard(), "23.000002")

        # A second run from another slot, after the settings were opened and submitted unchanged.
        self.set_delays_unchanged(app)
        app.click_label("userid", 7)
        self.assertEqual(self.desktop.wait_clipboard("113.000007", timeout=5), "113.000007")
        self.assertEqual(self.desktop.wait_clipboard("23.000007", timeout=5), "23.000007")

    def set_delays_unchanged(self, app):
        app.key("ctrl+s")
        box = app.wait_for(lambda: app._dialog(harness.SETTINGS_TITLE), "the settings dialog")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "--delay", "30", "Tab", "Tab", "Tab", "Tab", "space"])
        app.wait_for(lambda: not app._dialog(harness.SETTINGS_TITLE), "the settings dialog to close")


if __name__ == "__main__":
    harness.main()

# SPDX-License-Identifier: GPL-3.0-or-later

"""The automatic copy chain on the real program: both copies switched on with 300 ms and 200 ms through the settings
dialog (keyboard only), then a click on a user number. Every change of the clipboard is seen as the X server made it,
at the server's time, so how quickly the scenario reads it back makes no difference."""

import harness

# A client-area pixel inside the stopwatch picture, which shows while a copy is due.
STOPWATCH = ((3240 + 1305 // 2) // 15, (240 + 1665 // 2) // 15)


class TestCopyChain(harness.E2ETest):
    def chain_run(self, app, watch, slot):
        """A click on the slot's user number; returns the server times of the three copies that follow."""
        first = len(watch.times) + 1
        app.click_label("userid", slot)
        times = watch.wait_changes(first + 2, "the user number, longitude and latitude copies")[first - 1:]
        expected = [f"03{slot:08d}", f"113.{slot:06d}", f"23.{slot:06d}"]
        for change, text in enumerate(expected, first):
            # A text is known for sure unless the next copy came before the clipboard answered the watch.
            if change in watch.texts:
                self.assertEqual(watch.texts[change], text, f"copy {change}")
        self.assertEqual(self.desktop.wait_clipboard(expected[-1]), expected[-1])
        return times

    def test_chain_copies_longitude_then_latitude(self):
        app = self.start_app(users=harness.sample_users(10), gopage=1, goid=0)
        self.set_delays(app, 300, 200)
        hidden = app.pixel(*STOPWATCH)
        watch = self.desktop.watch_clipboard()

        times = self.chain_run(app, watch, 2)
        # Each copy waits for its delay (by the server's clock, half the delay at least: never at once).
        self.assertGreaterEqual(times[1] - times[0], 150)
        self.assertGreaterEqual(times[2] - times[1], 100)
        self.assertEqual(app.saved_position(), (1, 2))
        # The chain ends there: the stopwatch, shown while a copy is due, goes, and no copy came after the latitude.
        self.assertEqual(app.wait_pixel(*STOPWATCH, hidden), hidden)
        self.assertEqual(len(watch.times), 3)

        # A second run from another slot, after the settings were opened and submitted unchanged.
        self.set_delays_unchanged(app)
        self.chain_run(app, watch, 7)
        self.assertEqual(app.wait_pixel(*STOPWATCH, hidden), hidden)
        self.assertEqual(len(watch.times), 6)

    def set_delays_unchanged(self, app):
        app.key("ctrl+s")
        box = app.wait_for(lambda: app._dialog(harness.SETTINGS_TITLE), "the settings dialog")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "--delay", "30", "Tab", "Tab", "Tab", "Tab", "space"])
        app.wait_for(lambda: not app._dialog(harness.SETTINGS_TITLE), "the settings dialog to close")


if __name__ == "__main__":
    harness.main()

# SPDX-License-Identifier: GPL-3.0-or-later

"""The main window as the window manager and other programs see it: title, topmost state, click-to-copy read back
through the X clipboard, the saved slot in the file, and the slot highlighted again after a restart; started by a
launcher with start-up notification, the same window, and the launcher told that it has started."""

import os
import sys

import harness

HERE = os.path.dirname(os.path.abspath(__file__))


class StartupWatch(harness.Helper):
    """startup_watch.py: each start-up notification message sent on the display, as a line."""

    def __init__(self, desktop):
        super().__init__(desktop, [sys.executable, os.path.join(HERE, "startup_watch.py")], "start-up watch")


class TestWindow(harness.E2ETest):
    def test_title_and_topmost(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=0)
        self.assertEqual(app.title(), harness.WINDOW_TITLE)
        self.assertIn("_NET_WM_STATE_ABOVE", app.wm_state())
        self.assertNotIn("_NET_WM_ACTION_MAXIMIZE", app.wm_allowed_actions())
        x, y, width, height = app.geometry()
        self.assertEqual(width, harness.CLIENT_WIDTH)
        self.assertGreater(app.menu_bar_height(), 0)

    def test_click_copies_saves_slot_and_survives_restart(self):
        # Page 2 of 25 users: slot 4 holds user 14.
        app = self.start_app(users=harness.sample_users(25), gopage=2, goid=0)
        self.assertEqual(app.saved_position(), (2, 0))
        self.assertEqual(app.wait_label_background("userid", 0, harness.PALE_GREEN), harness.PALE_GREEN)
        self.assertEqual(app.label_background("userid", 4), harness.WHITE)

        app.click_label("userid", 4)
        self.assertEqual(self.desktop.wait_clipboard("0300000014"), "0300000014")
        app.wait_for(lambda: app.saved_position() == (2, 4), "goid 4 in the file")
        self.assertEqual(app.wait_label_background("userid", 4, harness.PALE_GREEN), harness.PALE_GREEN)
        self.assertEqual(app.label_background("userid", 0), harness.WHITE)

        # A coordinate copies too, and the highlight moves; the saved slot stays.
        app.click_label("wei", 6)
        self.assertEqual(self.desktop.wait_clipboard("23.000016"), "23.000016")
        self.assertEqual(app.saved_position(), (2, 4))

        app.restart()
        self.assertEqual(app.wait_label_background("userid", 4, harness.PALE_GREEN), harness.PALE_GREEN)
        shot = self.desktop.screenshot()
        self.assertEqual(app.label_background("userid", 0, shot), harness.WHITE)
        self.assertEqual(app.label_background("jing", 4, shot), harness.LIGHT_GREY)

    def test_start_up_notification_is_completed(self):
        # Qt takes the id out of the environment while it connects, and nothing of ours may read the environment
        # beside it (fontconfig waits): the window opens on the saved page all the same, and the launcher hears
        # that it has.
        watch = StartupWatch(self.desktop)
        env = dict(self.desktop.env, DESKTOP_STARTUP_ID="marvolen-e2e_TIME1234")
        app = self.start_app(users=harness.sample_users(25), gopage=2, goid=3, env=env)
        self.assertEqual(app.wait_label_background("userid", 3, harness.PALE_GREEN), harness.PALE_GREEN)
        self.assertEqual(app.label_background("userid", 0), harness.WHITE)
        self.assertEqual(watch.next_line("the start-up notification's end"), "remove: ID=marvolen-e2e_TIME1234")

    def test_exit_command_with_enter_ends_the_program(self):
        app = self.start_app(users=harness.sample_users(1))
        self.assertEqual(app.quit_with_yes(), 0)

    def test_start_up_refuses_an_access_file_and_leaves_it_alone(self):
        folder, binary = self.make_folder()
        app = harness.App(self.desktop, folder, binary)
        self.apps.append(app)
        jet = b"\x00\x01\x00\x00Standard Jet DB\x00" + bytes(4076)
        with open(app.db_path, "wb") as f:
            f.write(jet)
        app.launch()
        app.answer_message()
        self.assertEqual(app.wait_exit(), 1)
        with open(app.db_path, "rb") as f:
            self.assertEqual(f.read(), jet)
        self.assertEqual(sorted(os.listdir(folder)), ["configthis.mdb", "marvolen"])


if __name__ == "__main__":
    harness.main()

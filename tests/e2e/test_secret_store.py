# SPDX-License-Identifier: GPL-3.0-or-later

"""The area import's password and the desktop's secret store, on the real program: where no secret service runs the
password box comes at once; while a secret service is awaited the window takes no input, so a second Ctrl+L
starts no second import. Each run has a session bus of its own, never the machine's, and the secret service on it
answers only when the scenario says so."""

import os
import time

import harness

AREA_TITLE = "输入需要导入的台区名称"
PASSWORD_TITLE = "服务器密码"
# The longest the program waits for a secret store before it asks the operator (SecretStore.cpp).
STORE_WAIT_SECONDS = 3


class TestSecretStore(harness.E2ETest):
    def start_with_settings(self, env=None):
        app = self.start_app(users=harness.sample_users(3), gopage=1, env=env)
        closed, port = harness.closed_port()
        self.addCleanup(closed.close)
        with open(os.path.join(app.folder, "areaserver.ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[server]\naddress=127.0.0.1\nport={port}\nloginTimeout=2\nqueryTimeout=2\n")
        return app

    def enter_area(self, app):
        """Ctrl+L, an area name and Enter; returns when Enter was pressed."""
        # Pasted, not typed: xdotool types Chinese through a key it maps for the moment and maps back, and the
        # program may read the map after it was put back and take no letter. Keys are taken in order, and the paste
        # reads the clipboard before the next key is taken, so Enter finds the name in the box.
        self.desktop.set_clipboard("城东台区")
        app.key("ctrl+l")
        box = app.wait_for(lambda: app._dialog(AREA_TITLE), "the area box")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "--clearmodifiers", "ctrl+v", "Return"])
        return time.monotonic()

    def cancel_password(self, app):
        box = app.wait_for(lambda: app._dialog(PASSWORD_TITLE), "the password box")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "Escape"])
        app.wait_for(lambda: not app._dialog(PASSWORD_TITLE), "the password box to close")

    def test_password_asked_at_once_without_a_secret_service(self):
        app = self.start_with_settings()
        entered = self.enter_area(app)
        app.wait_for(lambda: app._dialog(PASSWORD_TITLE), "the password box")
        # Sooner than the program would have waited for a store.
        self.assertLess(time.monotonic() - entered, STORE_WAIT_SECONDS)
        self.cancel_password(app)

    def test_no_input_while_the_secret_store_is_awaited(self):
        env = dict(self.desktop.env)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.desktop.start_bus()
        store = self.desktop.start_secret_service(env["DBUS_SESSION_BUS_ADDRESS"])
        app = self.start_with_settings(env)
        self.enter_area(app)
        store.wait_call("the program to ask the secret store for the password")
        # The program awaits the store's answer now, and the store gives none until told; QtKeychain itself gives up
        # on KWallet half a second after its call. So Ctrl+L follows the call at once: focus and key in one xdotool
        # run, with no wait for the window manager.
        self.desktop.run(["xdotool", "windowfocus", app.window, "key", "--clearmodifiers", "ctrl+l"])
        store.answer()
        app.wait_for(lambda: app._dialog(PASSWORD_TITLE) or app._dialog(AREA_TITLE), "the password box")
        self.assertIsNone(app._dialog(AREA_TITLE), "Ctrl+L began a second import while the store was awaited")
        self.cancel_password(app)
        # Keys are taken in order: once Ctrl+S has opened the settings, a Ctrl+L held back during the wait would have
        # been taken before it.
        app.key("ctrl+s")
        box = app.wait_for(lambda: app._dialog(harness.SETTINGS_TITLE), "the settings dialog")
        self.assertIsNone(app._dialog(AREA_TITLE))  # nor after the first one ended
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        # Submitted unchanged: Check1, Text1, Check2, Text2, 提交.
        self.desktop.run(["xdotool", "key", "--delay", "30", "Tab", "Tab", "Tab", "Tab", "space"])
        app.wait_for(lambda: not app._dialog(harness.SETTINGS_TITLE), "the settings dialog to close")
        self.assertEqual(app.title(), harness.WINDOW_TITLE)


if __name__ == "__main__":
    harness.main()

# SPDX-License-Identifier: GPL-3.0-or-later

"""The area import's password and the desktop's secret store, on the real program: where no secret service runs the
password box comes at once; while a secret service is awaited the window takes no input, so a second Ctrl+L
starts no second import. Each run has a session bus of its own, never the machine's."""

import os
import time

import harness

AREA_TITLE = "输入需要导入的台区名称"
PASSWORD_TITLE = "服务器密码"
# Names a secret service goes by; on the bus of the second test they can be started but never answer.
SECRET_SERVICES = ["org.freedesktop.secrets", "org.kde.kwalletd", "org.kde.kwalletd5", "org.kde.kwalletd6"]


class TestSecretStore(harness.E2ETest):
    def start_with_settings(self, env=None):
        app = self.start_app(users=harness.sample_users(3), gopage=1, env=env)
        with open(os.path.join(app.folder, "areaserver.ini"), "w", encoding="utf-8") as ini:
            ini.write("[server]\naddress=127.0.0.1\nport=9\nloginTimeout=2\nqueryTimeout=2\n")
        return app

    def enter_area(self, app):
        """Ctrl+L, an area name and Enter; returns when Enter was pressed."""
        app.key("ctrl+l")
        box = app.wait_for(lambda: app._dialog(AREA_TITLE), "the area box")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "type", "--delay", "20", "城东台区"])
        self.desktop.run(["xdotool", "key", "Return"])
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
        self.assertLess(time.monotonic() - entered, 1.5)
        self.cancel_password(app)

    def test_no_input_while_the_secret_store_is_awaited(self):
        # QtKeychain now and then gives up on a service it is starting at once instead of waiting for it; the
        # scenario then never has a wait to test, and is run again (a bounded number of times).
        for _attempt in range(4):
            env = dict(self.desktop.env)
            env["DBUS_SESSION_BUS_ADDRESS"] = self.desktop.start_bus(activatable=SECRET_SERVICES)
            app = self.start_with_settings(env)
            entered = self.enter_area(app)
            time.sleep(0.5)
            app.key("ctrl+l")  # while the store is awaited
            app.wait_for(lambda: app._dialog(PASSWORD_TITLE), "the password box")
            if time.monotonic() - entered < 2:  # the store answered at once: nothing was awaited
                self.cancel_password(app)
                app.stop()
                continue
            self.assertIsNone(app._dialog(AREA_TITLE))  # no second import began
            self.cancel_password(app)
            time.sleep(1)
            self.assertIsNone(app._dialog(AREA_TITLE))  # nor after the first one ended
            self.assertEqual(app.title(), harness.WINDOW_TITLE)
            return
        self.fail("the secret store never kept the program waiting")

if __name__ == "__main__":
    harness.main()

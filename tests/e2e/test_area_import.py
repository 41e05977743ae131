# SPDX-License-Identifier: GPL-3.0-or-later

"""Area import from the loopback TDS server through the real program: Ctrl+L, the area name pasted into the input
box from the clipboard, the password typed into the masked box, the delete-first question answered, and the rows
and their coordinates read back from the database file."""

import os
import sqlite3
import subprocess
import sys

import harness

TDS_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tds", "tds_server.py")
PASSWORD = "Pw;{x}1"
AREA = "城东1号台区"


class TestAreaImport(harness.E2ETest):
    def start_server(self, folder, rows, columns=()):
        db = os.path.join(folder, "server.sqlite")
        con = sqlite3.connect(db)
        con.execute("CREATE TABLE allusers (userid TEXT, username TEXT, bnumber TEXT, adress TEXT, gongb TEXT, "
                    "wz2 TEXT, box TEXT, getid TEXT)")
        con.executemany("INSERT INTO allusers VALUES (?,?,?,?,?,?,?,?)", rows)
        con.commit()
        con.close()
        types = [arg for column in columns for arg in ("--column", column)]
        server = subprocess.Popen([sys.executable, TDS_SERVER, "--db", db, "--password", PASSWORD, "--idle", "60",
                                   *types], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.kill(), server.wait(timeout=harness.WAIT_SECONDS)))
        line = server.stdout.readline().decode()  # the server prints its port first, at once
        self.assertTrue(line.startswith("PORT "), line)
        return int(line.split()[1])

    def box(self, app, title):
        box = app.wait_for(lambda: app._dialog(title), f"the box {title!r}")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        return box

    def answer(self, app, title, *keys):
        self.box(app, title)
        self.desktop.run(["xdotool", "key", "--clearmodifiers", *keys])
        app.wait_for(lambda: not app._dialog(title), f"the box {title!r} to close")

    def import_area(self, app, port):
        with open(os.path.join(app.folder, "areaserver.ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[server]\naddress=127.0.0.1\nport={port}\nloginTimeout=3\nqueryTimeout=5\n")
        self.desktop.set_clipboard(AREA)
        app.key("ctrl+l")
        self.box(app, "输入需要导入的台区名称")
        # Keys are taken in order, and the paste reads the clipboard before the next key is taken: Enter finds the
        # name in the box.
        self.desktop.run(["xdotool", "key", "--clearmodifiers", "ctrl+v", "Return"])
        app.wait_for(lambda: not app._dialog("输入需要导入的台区名称"), "the area box to close")
        self.box(app, "服务器密码")
        self.desktop.run(["xdotool", "type", "--delay", "20", PASSWORD])
        self.answer(app, "服务器密码", "Return")
        self.answer(app, "是否清空本地数据", "Return")  # Enter answers Yes: the stored users go
        self.answer(app, "^Marvolen工具$", "Return")  # the final message, OK

    def test_ctrl_l_imports_the_area(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=0)
        rows = [("U%02d" % i, "用户%d" % i, "ZC%d" % i, "某路%d号" % i, AREA, "110.123456,21.654321", "B1", "%03d" % i)
                for i in range(12, 0, -1)]
        rows.append(("X1", "别区", "ZCX", "别路", "城西台区", "110.4G,21.2G", "B1", "001"))
        rows.append(("U99", "无定位", "ZC99", "某路", AREA, "", "B1", "099"))
        self.import_area(app, self.start_server(app.folder, rows))

        stored = app.query("SELECT userid, username, bnumber, jing, wei, gongb, wz FROM allusers ORDER BY id")
        self.assertEqual(stored, [("U%02d" % i, "用户%d" % i, "ZC%d" % i, "110.119147", "21.656875", "某路%d号" % i,
                                   "110.123456,21.654321") for i in range(1, 13)])
        app.wait_for(lambda: app.title() == "导入用户:12", "the title 导入用户:12")
        self.assertEqual(app.saved_position(), (1, 0))  # the import leaves the saved position alone

    def test_long_values_are_pasted_whole(self):
        """Values the server declares without a length (NVARCHAR(MAX)) come through whole, beyond 4,000 characters,
        and a click on the user number puts all of it on the clipboard."""
        app = self.start_app(users=harness.sample_users(2))
        userid = "".join("%04d" % i for i in range(1200))[:4500]
        name = "".join("名%d" % i for i in range(2000))[:5000]
        address = "".join("路%d号" % i for i in range(3000))[:10000]
        rows = [(userid, name, "ZC1", address, AREA, "110.123456,21.654321", "B1", "001"),
                ("U02", "短名", "ZC2", "某路", AREA, "110.123456,21.654321", "B1", "002")]
        columns = ["userid=nvarchar(max)", "username=nvarchar(max)", "adress=nvarchar(max)"]
        self.import_area(app, self.start_server(app.folder, rows, columns))

        stored = app.query("SELECT userid, username, gongb FROM allusers ORDER BY id")
        self.assertEqual(stored, [(userid, name, address), ("U02", "短名", "某路")])
        app.click_label("userid", 0)
        self.assertEqual(self.desktop.wait_clipboard(userid, timeout=0.25), userid)


if __name__ == "__main__":
    harness.main()

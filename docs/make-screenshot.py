#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later

"""Takes docs/screenshot.png from the real program: the Release binary on Xvfb with openbox, beside a database of
made-up users, after a click on a user number (so the pale-green highlight shows); then docs/menu-file.png and
docs/menu-settings.png with the 文件 and 设置 menus open (finding a customer, the global key and the paste after it).

    python3 docs/make-screenshot.py [path/to/marvolen]      (default: build/marvolen)
"""

import os
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import harness  # noqa: E402

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾"
GIVEN = ["建国", "秀英", "志强", "丽华", "海燕", "俊杰", "晓明", "桂兰", "伟", "芳", "国华", "春梅"]


def users(count):
    result = []
    for i in range(count):
        name = SURNAMES[i % len(SURNAMES)] + GIVEN[i % len(GIVEN)]
        if i % 7 == 3:
            name += "五金加工厂"  # a long name, shown cut to 8 characters
        result.append({
            "userid": f"03{(i * 7919) % 100000000:08d}",
            "username": name,
            "bnumber": f"0310{i:08d}",
            "jing": f"{113.2 + i * 0.00137:.6f}",
            "wei": f"{23.1 + i * 0.00091:.6f}",
            "gongb": f"广东省Kestrava市白云区新市街道{i + 1}号",
        })
    return result


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "marvolen"))
    os.environ["MARVOLEN_BINARY"] = binary

    class Shot(harness.E2ETest):
        def runTest(self):
            app = self.start_app(users=users(137), gopage=1, goid=0)
            app.click_label("userid", 2)
            app.wait_for(lambda: app.saved_position() == (1, 2), "the click to be stored")
            app.click(200, 470)  # off the labels: no hover tooltip in the picture
            x, y, width, height = app.geometry()
            frame = [int(v) for v in self.desktop.run(["xprop", "-id", app.window, "_NET_FRAME_EXTENTS"])
                     .split("=")[1].split(",")]
            left, right, top, bottom = frame
            crop = f"{width + left + right}x{height + top + bottom}+{x - left}+{y - top}"
            self.desktop.run(["import", "-window", "root", "-crop", crop, "+repage",
                              os.path.join(root, "docs", "screenshot.png")])
            # The menus open below the menu bar and may reach past the window's right edge.
            menus = f"{width + left + right + 160}x{height // 2}+{x - left}+{y - top}"
            for keys, name in (("alt+f", "menu-file.png"), ("alt+m", "menu-settings.png")):
                app.key(keys)
                time.sleep(0.5)
                self.desktop.run(["import", "-window", "root", "-crop", menus, "+repage",
                                  os.path.join(root, "docs", name)])
                app.key("Escape")

    result = harness.unittest.TextTestRunner(verbosity=2).run(harness.unittest.TestSuite([Shot()]))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

# SPDX-License-Identifier: GPL-3.0-or-later

"""A report with a customer of each kind of coordinates that can't be right, imported through the real clipboard with
Ctrl+V: the final message names each kind on a line of its own, read from the box itself (Ctrl+C copies a message
box's text, as the operator would to paste the user numbers elsewhere), and every customer is stored as given."""

import harness

HEADER = "用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度"
# The page box, in client-area pixels (twips 1440, 6360, 615, 285).
PAGE_BOX = (96 + 20, 424 + 9)
ROWS = [
    ("0300000001", "好", "ZC1", "甲路1号", "110.2", "21.2"),
    ("0300000002", "空", "ZC2", "甲路2号", "", "21.2"),
    ("0300000003", "字", "ZC3", "甲路3号", "１１０.２", "21.2"),
    ("0300000004", "反", "ZC4", "甲路4号", "21.2", "110.2"),
    ("0300000005", "外", "ZC5", "甲路5号", "-110.2", "21.2"),
    ("0300000006", "空", "ZC6", "甲路6号", "110.2", " "),
]
EXPECTED = "\n".join([
    "导入执行完成，共导入数据6",
    "其中2户的经度或纬度为空（用户编号：0300000002、0300000006），请核对。",
    "其中1户的经度或纬度不是数字（只能由半角数字和小数点组成，可带正负号，前后不能有空格）（用户编号：0300000003），"
    "请核对。",
    "其中1户的经度和纬度可能填反了（用户编号：0300000004），请核对。",
    "其中1户的经纬度超出中国范围（经度73～136，纬度3～54）（用户编号：0300000005），请核对。",
])


class TestReportCoordinates(harness.E2ETest):
    def test_each_kind_is_named_and_stored_as_given(self):
        app = self.start_app()
        text = "\r\n".join([HEADER] + ["\t".join(row) for row in ROWS]) + "\r\n"
        self.desktop.set_clipboard(text)
        app.click(*PAGE_BOX)
        app.key("ctrl+v")
        box = app.wait_for(lambda: app._dialog("^Marvolen工具$"), "the final message")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "--clearmodifiers", "ctrl+c"])

        def copied():
            text = self.desktop.clipboard()
            return text if "导入执行完成" in text else None

        self.assertEqual(harness.wait_until(copied, "the message's text on the clipboard"), EXPECTED)
        self.desktop.run(["xdotool", "key", "--clearmodifiers", "Return"])
        app.wait_for(lambda: not app._dialog("^Marvolen工具$"), "the final message to close")
        self.assertEqual(app.query("SELECT userid, username, bnumber, gongb, jing, wei FROM allusers ORDER BY id"),
                         ROWS)


if __name__ == "__main__":
    harness.main()

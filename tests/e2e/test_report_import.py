# SPDX-License-Identifier: GPL-3.0-or-later

"""Report import through the real clipboard: a report put there by another program (xclip), Ctrl+V pressed while the
page box has the focus, the delete-first question answered with the keyboard, the rows read back from the file.
Also a report with title rows as Calc copies it, and a clipboard that changes or whose owner dies while the question
is open."""

import os
import sys

import harness

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
CALC_ROWS = [
    ("0301000001", "陈一", "ZC0001", "110.359377", "21.270708", "广东省湛江市霞山区人民大道1号"),
    ("0301000002", "林二", "ZC0002", "110.361204", "21.268311", "广东省湛江市霞山区 海滨路2号"),
    ("0301000003", "黄三", "ZC0003", "110.357712", "21.275126", "广东省湛江市赤坎区中山路3号"),
]


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8", newline="") as f:
        return f.read()

HEADER = "用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度"
# The page box, in client-area pixels (twips 1440, 6360, 615, 285).
PAGE_BOX = (96 + 20, 424 + 9)


def report(lines, line_break):
    return line_break.join([HEADER] + lines) + line_break


class TestReportImport(harness.E2ETest):
    def answer(self, app, title, key):
        """Waits for the box with this title and answers it with one key, as the operator would."""
        box = app.wait_for(lambda: app._dialog(title), f"the box {title!r}")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "--clearmodifiers", key])
        app.wait_for(lambda: not app._dialog(title), f"the box {title!r} to close")

    def import_with_ctrl_v(self, app, text, answer_key):
        self.desktop.set_clipboard(text)
        app.click(*PAGE_BOX)  # the page box takes the focus; it would paste on Ctrl+V of its own
        app.key("ctrl+v")
        if answer_key:
            self.answer(app, "是否删除全部数据再导入", answer_key)
        self.answer(app, "^Marvolen工具$", "Return")  # the final message, OK

    def stored(self, app):
        return app.query("SELECT userid, username, bnumber, jing, wei, gongb FROM allusers ORDER BY id")

    def test_crlf_report_yes_deletes_first(self):
        app = self.start_app(users=harness.sample_users(3), gopage=3, goid=5)
        lines = [
            "0300000001\t张三\tZC-A\t广东省Kestrava市人民路1号\t113.123456\t23.654321",
            "O'Neil\t李四\tZC-B\t中山路'2'号\t113.000001\t23.000001",
        ]
        self.import_with_ctrl_v(app, report(lines, "\r\n"), "Return")  # Enter answers Yes
        self.assertEqual(self.stored(app), [
            ("0300000001", "张三", "ZC-A", "113.123456", "23.654321", "广东省Kestrava市人民路1号"),
            ("O'Neil", "李四", "ZC-B", "113.000001", "23.000001", "中山路'2'号"),
        ])
        self.assertEqual(app.saved_position(), (1, 0))
        app.wait_for(lambda: app.title() == "导入2", "the title 导入2")

    def test_lf_report_no_keeps_stored_users(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=0)
        lines = [
            "0300000001\t新名\tZC9\t新地址\t114.000001\t22.000001",
            "0399999999\t王五\tZC8\t某路\t114.000002\t22.000002",
        ]
        self.import_with_ctrl_v(app, report(lines, "\n"), "Escape")  # Escape answers No
        self.assertEqual(self.stored(app), [
            ("0300000000", "用户0", "ZC0", "113.000000", "23.000000", "广东省Kestrava市第0路"),
            ("0300000001", "新名", "ZC9", "114.000001", "22.000001", "新地址"),
            ("0300000002", "用户2", "ZC2", "113.000002", "23.000002", "广东省Kestrava市第2路"),
            ("0399999999", "王五", "ZC8", "114.000002", "22.000002", "某路"),
        ])
        self.assertEqual(app.saved_position(), (1, 0))
        app.wait_for(lambda: app.title() == "导入2", "the title 导入2")
        # Page 1 shows afresh: slot 1 now holds the overwritten user.
        app.click_label("username", 1)
        self.assertEqual(self.desktop.wait_clipboard("新名"), "新名")


    def test_title_rows_above_the_header(self):
        app = self.start_app(users=harness.sample_users(3), gopage=2, goid=4)
        self.import_with_ctrl_v(app, fixture("report-calc-title-rows.txt"), "Return")
        self.assertEqual(self.stored(app), CALC_ROWS)
        app.wait_for(lambda: app.title() == "导入3", "the title 导入3")

    def test_excel_report_with_the_header_on_two_lines(self):
        # Excel's CR LF rows, its header's coordinate titles and one address quoted around a bare LF.
        app = self.start_app(users=harness.sample_users(3), gopage=2, goid=4)
        self.import_with_ctrl_v(app, fixture("report-excel-wrapped-header.txt"), "Return")
        self.assertEqual(self.stored(app), [
            ("0303000001", "陈一", "ZC2001", "110.359377", "21.270708", "广东省湛江市霞山区人民大道1号"),
            ("0303000002", "林二", "ZC2002", "110.361204", "21.268311", '"广东省湛江市霞山区\n海滨路2号"'),
            ("0303000003", "黄三", "ZC2003", "110.357712", "21.275126", "广东省湛江市赤坎区中山路3号"),
        ])
        self.assertEqual(app.saved_position(), (1, 0))
        app.wait_for(lambda: app.title() == "导入3", "the title 导入3")

    def test_copy_chain_fires_while_the_question_is_open(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=0)
        self.set_delays(app, 2500, 200)
        app.click_label("userid", 0)
        self.desktop.set_clipboard(fixture("report-calc-title-rows.txt"))
        app.click(*PAGE_BOX)
        app.key("ctrl+v")
        box = app.wait_for(lambda: app._dialog("是否删除全部数据再导入"), "the delete question")
        # The longitude, then the latitude of slot 0 replace the report on the clipboard while the question waits.
        self.assertEqual(self.desktop.wait_clipboard("23.000000", timeout=8), "23.000000")
        self.desktop.run(["xdotool", "windowactivate", "--sync", box], check=False)
        self.desktop.run(["xdotool", "key", "--clearmodifiers", "Return"])
        self.answer(app, "^Marvolen工具$", "Return")
        self.assertEqual(self.stored(app), CALC_ROWS)

    def test_clipboard_owner_dies_while_the_question_is_open(self):
        app = self.start_app(users=harness.sample_users(3), gopage=1, goid=0)
        text_file = os.path.join(app.folder, "report.txt")
        die_flag = os.path.join(app.folder, "die")
        with open(text_file, "w", encoding="utf-8", newline="") as f:
            f.write(fixture("report-calc-title-rows.txt"))
        report = fixture("report-calc-title-rows.txt")
        owner = self.desktop.spawn([sys.executable, os.path.join(os.path.dirname(__file__), "clipboard_owner.py"),
                                    text_file, die_flag], "clipboard_owner.log")
        harness.wait_until(lambda: self.desktop.clipboard() == report, "the owner to hand out the report")
        app.click(*PAGE_BOX)
        app.key("ctrl+v")
        app.wait_for(lambda: app._dialog("是否删除全部数据再导入"), "the delete question")
        open(die_flag, "w").close()  # from now on the owner dies on the next request, without an answer
        self.answer(app, "是否删除全部数据再导入", "Return")
        self.answer(app, "^Marvolen工具$", "Return")
        self.assertEqual(self.stored(app), CALC_ROWS)
        self.assertIsNone(owner.poll(), "the program asked the dead owner for the clipboard again")
        owner.kill()
        owner.wait(timeout=5)


if __name__ == "__main__":
    harness.main()

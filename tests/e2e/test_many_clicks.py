# SPDX-License-Identifier: GPL-3.0-or-later

"""Three hundred real clicks in a row on the real program, over every record label and both paging buttons: after
each label click the clipboard holds that label's text, every so often exactly that label is pale green on the
screen, and at the end the file holds the user-number slot clicked last. (tst_manyclicks drives ten thousand clicks
through the window's click handlers.)"""

import random

import harness

USERS = 25  # pages 1 and 2 full, page 3 half full, page 4 empty, so clicks meet hidden slots too
CLICKS = 300
KINDS = ("userid", "username", "jing", "wei")
# The paging buttons' rectangles in twips: "<< 上页" and "下页 >>".
PREVIOUS = (240, 6360, 1095, 255)
NEXT = (2160, 6360, 1095, 255)


def label_text(kind, user):
    return {"userid": f"03{user:08d}", "username": f"用户{user}", "jing": f"113.{user:06d}",
            "wei": f"23.{user:06d}"}[kind]


def centre(rect_twips):
    left, top, width, height = rect_twips
    return (left + width // 2) // 15, (top + height // 2) // 15


class TestManyClicks(harness.E2ETest):
    def test_three_hundred_clicks_keep_one_highlight(self):
        app = self.start_app(users=harness.sample_users(USERS), gopage=1, goid=0)
        menu_bar = app.menu_bar_height()

        def click(x, y):
            self.desktop.run(["xdotool", "mousemove", "--window", app.window, str(x), str(y + menu_bar), "click", "1"])

        rng = random.Random(20261213)
        page = 1  # the page box's number
        highlighted = None  # (kind, slot) of the label clicked last, while no page change has reset it
        last_slot = None
        label_clicks = 0
        for i in range(CLICKS):
            target = rng.randrange(42)
            # Between page 0 and page 4 (past the last page), so most clicks meet filled slots.
            if target == 41 and page >= 4:
                target = 40
            if target >= 40:
                # "<< 上页" on page 0 does nothing; every other press shows a page afresh, which resets every colour.
                if target == 41 or page != 0:
                    page += 1 if target == 41 else -1
                    highlighted = None
                click(*centre(NEXT if target == 41 else PREVIOUS))
                continue
            kind, slot = KINDS[target // 10], target % 10
            user = max(page - 1, 0) * 10 + slot
            if user >= USERS:
                continue  # a slot off the page shows no label
            x, y, w, h = app.label_rect(kind, slot)
            click(x + w // 2, y + h // 2)
            label_clicks += 1
            highlighted = (kind, slot)
            if kind == "userid":
                last_slot = slot
            expected = label_text(kind, user)
            self.assertEqual(self.desktop.wait_clipboard(expected), expected, f"click {i}: {kind} {slot} on page {page}")
            if label_clicks % 25 == 0:
                self.assertEqual(app.wait_label_background(kind, slot, harness.PALE_GREEN), harness.PALE_GREEN)
                shot = self.desktop.screenshot()
                green = [(k, s) for k in KINDS for s in range(10)
                         if app.label_background(k, s, shot) == harness.PALE_GREEN]
                self.assertEqual(green, [highlighted], f"click {i}")

        self.assertGreater(label_clicks, CLICKS // 2)
        self.assertIsNotNone(last_slot)
        app.wait_for(lambda: app.saved_position()[1] == last_slot, f"slot {last_slot} saved in the file")


if __name__ == "__main__":
    harness.main()

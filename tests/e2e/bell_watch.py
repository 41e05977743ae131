# SPDX-License-Identifier: GPL-3.0-or-later

"""Tells of every bell the X server rings, from XKB's BellNotify events (python3-xlib has no XKB: the two requests
are spelled out here).

    bell_watch.py

Prints "READY" once it listens, then a line "bell" for every bell. Ends after two minutes.
"""

import sys
import time

from Xlib import display
from Xlib.protocol import rq

from xevents import next_event

LIFETIME_SECONDS = 120
USE_CORE_KEYBOARD = 0x100
BELL_NOTIFY = 8  # XKB's own event type, in the byte after the event code
BELL_NOTIFY_MASK = 1 << BELL_NOTIFY


class UseExtension(rq.ReplyRequest):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(0), rq.RequestLength(), rq.Card16("wanted_major"),
                         rq.Card16("wanted_minor"))
    _reply = rq.Struct(rq.ReplyCode(), rq.Bool("supported"), rq.Card16("sequence_number"), rq.Card32("length"),
                       rq.Card16("server_major"), rq.Card16("server_minor"), rq.Pad(20))


class SelectEvents(rq.Request):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(1), rq.RequestLength(), rq.Card16("device_spec"),
                         rq.Card16("affect_which"), rq.Card16("clear"), rq.Card16("select_all"),
                         rq.Card16("affect_map"), rq.Card16("map"))


def main():
    d = display.Display()
    xkb = d.query_extension("XKEYBOARD")
    if not xkb.present:
        sys.exit("the X server has no XKEYBOARD")
    if not UseExtension(display=d.display, opcode=xkb.major_opcode, wanted_major=1, wanted_minor=0).supported:
        sys.exit("the X server refused XKEYBOARD 1.0")
    SelectEvents(display=d.display, opcode=xkb.major_opcode, device_spec=USE_CORE_KEYBOARD,
                 affect_which=BELL_NOTIFY_MASK, clear=0, select_all=BELL_NOTIFY_MASK, affect_map=0, map=0)
    d.sync()
    print("READY", flush=True)
    deadline = time.monotonic() + LIFETIME_SECONDS
    while (event := next_event(d, deadline)) is not None:
        # python3-xlib hands an event it does not know over as it came: the XKB type is its "detail" byte.
        if event.type & 0x7F == xkb.first_event and getattr(event, "detail", None) == BELL_NOTIFY:
            print("bell", flush=True)


if __name__ == "__main__":
    main()

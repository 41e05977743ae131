# SPDX-License-Identifier: GPL-3.0-or-later

"""Tells of every change of the clipboard's owner, as the X server saw it, and what each change put there.

    clipboard_watch.py

Prints "READY" once it listens, then one JSON line per event:
- {"change": N, "time": T} when the clipboard got an owner (N counts from 1, T is the X server's time in ms);
- {"of": N, "text": S, "sure": B} with the text of change N, asked for at once. When a later change came before the
  owner's answer, the text may be that later one's and "sure" is false: of that change only its place in the order
  is known.
Ends when its standard input closes, or after two minutes.
"""

import json
import select
import sys
import time

from Xlib import X, display
from Xlib.ext import xfixes

LIFETIME_SECONDS = 120


def say(**fields):
    print(json.dumps(fields, ensure_ascii=False), flush=True)


def main():
    d = display.Display()
    if not d.has_extension("XFIXES"):
        sys.exit("the X server has no XFIXES")
    d.xfixes_query_version()
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = d.intern_atom("CLIPBOARD")
    utf8 = d.intern_atom("UTF8_STRING")
    d.xfixes_select_selection_input(window, clipboard, xfixes.XFixesSetSelectionOwnerNotifyMask)
    d.sync()
    print("READY", flush=True)

    changes = 0
    asked = {}  # property atom → [the change it asked for, whether no later change came before the answer]
    deadline = time.monotonic() + LIFETIME_SECONDS
    while time.monotonic() < deadline:
        if not d.pending_events():
            ready, _, _ = select.select([d, sys.stdin], [], [], max(deadline - time.monotonic(), 0))
            if sys.stdin in ready and not sys.stdin.buffer.read1(64):
                return
            if d not in ready:
                continue
        e = d.next_event()
        if (e.type, getattr(e, "sub_code", None)) == d.extension_event.SetSelectionOwnerNotify:
            if getattr(e.owner, "id", e.owner) == X.NONE:  # let go, as a new owner first clears it
                continue
            changes += 1
            say(change=changes, time=e.timestamp)
            for question in asked.values():
                question[1] = False
            prop = d.intern_atom(f"MARVOLEN_WATCH_{changes}")
            asked[prop] = [changes, True]
            window.convert_selection(clipboard, utf8, prop, e.selection_timestamp)
            d.flush()
        elif e.type == X.SelectionNotify and e.property in asked:
            of, sure = asked.pop(e.property)
            reply = window.get_full_property(e.property, X.AnyPropertyType)
            window.delete_property(e.property)
            say(of=of, text=reply.value.decode(errors="replace") if reply else None, sure=sure)


if __name__ == "__main__":
    main()

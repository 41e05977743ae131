# SPDX-License-Identifier: GPL-3.0-or-later

"""A clipboard owner that dies in the middle of a transfer, as a spreadsheet that crashes or is closed would.

    clipboard_owner.py TEXT_FILE DIE_FLAG

Owns CLIPBOARD with the UTF-8 text of TEXT_FILE and hands it out to every reader, as long as the file DIE_FLAG does
not exist. Once it does, the next request for the clipboard is never answered: the owner exits on receiving it,
leaving the reader waiting. Prints "READY" once it owns the clipboard, and "DIED" to stderr when it goes. Ends by
itself after two minutes.
"""

import os
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

from xevents import next_event

LIFETIME_SECONDS = 120


def main():
    text = open(sys.argv[1], "rb").read()
    die_flag = sys.argv[2]
    d = display.Display()
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = d.intern_atom("CLIPBOARD")
    targets = d.intern_atom("TARGETS")
    utf8 = d.intern_atom("UTF8_STRING")
    plain = d.intern_atom("text/plain;charset=utf-8")
    window.set_selection_owner(clipboard, X.CurrentTime)
    d.sync()
    if d.get_selection_owner(clipboard) != window:
        sys.exit("could not take the clipboard")
    print("READY", flush=True)

    deadline = time.monotonic() + LIFETIME_SECONDS
    while (e := next_event(d, deadline)) is not None:
        if e.type == X.SelectionClear:
            return
        if e.type != X.SelectionRequest:
            continue
        if os.path.exists(die_flag):
            print("DIED", file=sys.stderr, flush=True)
            os._exit(0)  # mid-transfer: the requestor hears nothing
        prop = e.property if e.property != X.NONE else e.target
        if e.target == targets:
            e.requestor.change_property(prop, Xatom.ATOM, 32, [targets, utf8, plain, Xatom.STRING])
        elif e.target in (utf8, plain, Xatom.STRING):
            e.requestor.change_property(prop, e.target, 8, text)
        else:
            prop = X.NONE
        reply = event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection, target=e.target,
                                      property=prop)
        e.requestor.send_event(reply)
        d.flush()


if __name__ == "__main__":
    main()

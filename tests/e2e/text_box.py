# SPDX-License-Identifier: GPL-3.0-or-later

"""A text box of another program, the one the operator pastes into, for the paste-after-copy scenarios.

    text_box.py NAME

Maps a window named NAME that takes typed text as a text field does: Ctrl+V appends the clipboard's text
(asked for at the key's time, as toolkits do), Tab a tab, a printable key its character; Ctrl+Alt+C copies COPIED
(the box then owns the clipboard, as a program the operator copied something in). Prints "READY" once it is mapped,
then one JSON line {"text": S} with the whole text after every change. Ends by itself after two minutes.
"""

import json
import sys
import time

from Xlib import X, XK, Xatom, display
from Xlib.protocol import event as events

from xevents import next_event

LIFETIME_SECONDS = 120
COPIED = "另一个程序复制的文字"


def main():
    d = display.Display()
    root = d.screen().root
    window = root.create_window(40, 560, 300, 80, 0, X.CopyFromParent, event_mask=X.KeyPressMask)
    window.set_wm_name(sys.argv[1])
    window.set_wm_hints(flags=1, input=1)  # InputHint: the window manager gives it the focus
    window.map()
    d.sync()
    print("READY", flush=True)
    clipboard = d.intern_atom("CLIPBOARD")
    utf8 = d.intern_atom("UTF8_STRING")
    pasted = d.intern_atom("TEXT_BOX_PASTE")
    text = ""

    def changed(more):
        nonlocal text
        text += more
        print(json.dumps({"text": text}, ensure_ascii=False), flush=True)

    deadline = time.monotonic() + LIFETIME_SECONDS
    while (event := next_event(d, deadline)) is not None:
        if event.type == X.KeyPress:
            symbol = d.keycode_to_keysym(event.detail, 0)
            if event.state & X.ControlMask and event.state & X.Mod1Mask:
                if symbol == XK.XK_c:
                    window.set_selection_owner(clipboard, event.time)
                    d.flush()
            elif event.state & X.ControlMask:
                if symbol == XK.XK_v:
                    window.convert_selection(clipboard, utf8, pasted, event.time)
                    d.flush()
            elif symbol == XK.XK_Tab:
                changed("\t")
            elif 0x20 <= symbol < 0x7F and not event.state & X.Mod1Mask:
                changed(chr(symbol))
        elif event.type == X.SelectionRequest:
            answer = X.NONE
            if event.target == utf8:
                event.requestor.change_property(event.property, utf8, 8, COPIED.encode())
                answer = event.property
            event.requestor.send_event(events.SelectionNotify(time=event.time, requestor=event.requestor,
                                                              selection=event.selection, target=event.target,
                                                              property=answer))
            d.flush()
        elif event.type == X.SelectionNotify and event.property == pasted:
            reply = window.get_full_property(pasted, X.AnyPropertyType)
            window.delete_property(pasted)
            if reply:
                changed(reply.value.decode(errors="replace"))


if __name__ == "__main__":
    main()

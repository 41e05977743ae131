# SPDX-License-Identifier: GPL-3.0-or-later

"""Tells of every start-up notification message sent on the display (the freedesktop.org protocol: client messages
to the root window, 20 bytes at a time, the first of type _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, the
text ending in a NUL byte).

    startup_watch.py

Prints "READY" once it listens, then each message's text on a line of its own. Ends after two minutes.
"""

import time

from Xlib import X, display

from xevents import next_event

LIFETIME_SECONDS = 120


def main():
    d = display.Display()
    begin = d.intern_atom("_NET_STARTUP_INFO_BEGIN")
    more = d.intern_atom("_NET_STARTUP_INFO")
    d.screen().root.change_attributes(event_mask=X.PropertyChangeMask)
    d.sync()
    print("READY", flush=True)
    texts = {}  # by the window that sends them: messages of two programs may interleave
    deadline = time.monotonic() + LIFETIME_SECONDS
    while (event := next_event(d, deadline)) is not None:
        if event.type != X.ClientMessage or event.client_type not in (begin, more):
            continue
        if event.client_type == begin:
            texts[event.window.id] = b""
        elif event.window.id not in texts:
            continue  # the rest of a message whose beginning came before this watch listened
        chunk = bytes(event.data[1])
        texts[event.window.id] += chunk.split(b"\0")[0]
        if b"\0" in chunk:
            print(texts.pop(event.window.id).decode(errors="replace"), flush=True)


if __name__ == "__main__":
    main()

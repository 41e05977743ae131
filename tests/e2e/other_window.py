# SPDX-License-Identifier: GPL-3.0-or-later

"""A window of another program, the one the operator types into, for the global key scenarios.

    other_window.py [--grab-ctrl-alt-n | --grab-ctrl-alt-n-with-mod3]

Maps a small window named "other-program" and prints its id in decimal, then a line "press KEYCODE STATE" for every
key press it receives (the presses the program under test did not take). With --grab-ctrl-alt-n it first takes
Ctrl+Alt+N on the root window itself (with and without Num Lock and Caps Lock), as a program holding that key would;
with --grab-ctrl-alt-n-with-mod3 it takes only Ctrl+Alt+Mod3+N, the combination Num Lock gives where a map puts it
on Mod3.
Ends by itself after two minutes.
"""

import sys
import time

from Xlib import X, XK, display

from xevents import next_event

LIFETIME_SECONDS = 120


def main():
    d = display.Display()
    root = d.screen().root
    if "--grab-ctrl-alt-n" in sys.argv:
        keycode = d.keysym_to_keycode(XK.string_to_keysym("n"))
        for locks in (0, X.Mod2Mask, X.LockMask, X.Mod2Mask | X.LockMask):
            root.grab_key(keycode, X.ControlMask | X.Mod1Mask | locks, True, X.GrabModeAsync, X.GrabModeAsync)
    if "--grab-ctrl-alt-n-with-mod3" in sys.argv:
        keycode = d.keysym_to_keycode(XK.string_to_keysym("n"))
        root.grab_key(keycode, X.ControlMask | X.Mod1Mask | X.Mod3Mask, True, X.GrabModeAsync, X.GrabModeAsync)
    window = root.create_window(40, 560, 300, 80, 0, X.CopyFromParent, event_mask=X.KeyPressMask)
    window.set_wm_name("other-program")
    window.map()
    d.sync()
    print(window.id, flush=True)
    deadline = time.monotonic() + LIFETIME_SECONDS
    while (event := next_event(d, deadline)) is not None:
        if event.type == X.KeyPress:
            print(f"press {event.detail} {event.state}", flush=True)


if __name__ == "__main__":
    main()

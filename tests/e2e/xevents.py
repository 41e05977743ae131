# SPDX-License-Identifier: GPL-3.0-or-later

"""Waiting for X events in the scenarios' helper programs (python3-xlib)."""

import select
import time


def next_event(d, deadline):
    """The display's next event, waited for on its connection; None once time.monotonic() has reached deadline."""
    while not d.pending_events():
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        select.select([d], [], [], left)
    return d.next_event()

# SPDX-License-Identifier: GPL-3.0-or-later

"""A text box of another program, the one the operator pastes into, for the paste-after-copy scenarios (Tk).

    text_box.py

Maps a window named "text-box" holding one text field with the keyboard focus; Ctrl+V pastes the clipboard there and
Tab types a tab, as Tk's text field does. Prints "READY", then one JSON line {"text": S} with the field's whole text
after every change. Ends by itself after two minutes.
"""

import json

import tkinter

LIFETIME_MS = 120_000


def main():
    root = tkinter.Tk()
    root.title("text-box")
    root.geometry("300x80+40+560")
    field = tkinter.Text(root, width=40, height=3)
    field.pack()
    field.focus_set()

    def changed(_event):
        if field.edit_modified():
            print(json.dumps({"text": field.get("1.0", "end-1c")}, ensure_ascii=False), flush=True)
            field.edit_modified(False)

    field.bind("<<Modified>>", changed)
    root.update()
    print("READY", flush=True)
    root.after(LIFETIME_MS, root.destroy)
    root.mainloop()


if __name__ == "__main__":
    main()

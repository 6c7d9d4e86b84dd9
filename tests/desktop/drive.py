"""Drives the running window through AT-SPI as a screen reader user would: plays one game of
janken and saves a weight and a height. Prints, one a line, the texts the window then shows
that the user must hear: the game's result and the three figures."""

import os
import sys
import time

import pyatspi


def wait_for(find, what, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit("timed out waiting for " + what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "porumeri":
            return app
    return None


def descendant(root, role, name):
    return pyatspi.findDescendant(root, lambda obj: obj.getRole() == role and obj.name == name)


def wait_until_the_screen_reader_is_quiet():
    """Orca works through its events one by one: until its log has not grown for a second."""
    log = os.environ.get("ORCA_LOG")
    if not log:
        time.sleep(1.5)
        return
    size, quiet_since, end = -1, time.monotonic(), time.monotonic() + 20
    while time.monotonic() < end:
        now = os.path.getsize(log) if os.path.exists(log) else 0
        if now != size:
            size, quiet_since = now, time.monotonic()
        elif time.monotonic() - quiet_since >= 1:
            return
        time.sleep(0.1)


def press(app, name):
    button = wait_for(lambda: descendant(app, pyatspi.ROLE_PUSH_BUTTON, name), name)
    button.queryAction().doAction(0)
    wait_until_the_screen_reader_is_quiet()


def shown_texts(app):
    return {obj.name for obj in pyatspi.findAllDescendants(
        app, lambda o: o.getRole() == pyatspi.ROLE_LABEL and o.name
        and o.getState().contains(pyatspi.STATE_SHOWING))}


def main():
    app = wait_for(application, "the program on the accessibility bus")
    wait_until_the_screen_reader_is_quiet()
    press(app, "勝負")
    before = shown_texts(app)
    press(app, "グー")
    # The result is the longest text that appeared; the hands' captions are short.
    print(max(shown_texts(app) - before, key=len))
    press(app, "戻る")
    edits = pyatspi.findAllDescendants(app, lambda o: o.getRole() == pyatspi.ROLE_TEXT)
    for edit, text in zip(edits, ["60.5", "1.65"]):
        edit.queryEditableText().setTextContents(text)
    before = shown_texts(app)
    press(app, "保存")
    for text in sorted(shown_texts(app) - before):
        if text.startswith("あなたの"):
            print(text)


if __name__ == "__main__":
    main()

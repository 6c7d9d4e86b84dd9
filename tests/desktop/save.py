"""Types a weight and a height into the running window through AT-SPI and clicks 保存, as a
user would; then prints the text of the error box that opened, or nothing."""

import time

import pyatspi

from drive import application, descendant, wait_for


def error_box_text(app):
    for window in app:
        if window.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT):
            labels = pyatspi.findAllDescendants(
                window, lambda o: o.getRole() == pyatspi.ROLE_LABEL and o.name)
            return "\n".join(label.name for label in labels)
    return None


def main():
    app = wait_for(application, "the program on the accessibility bus")
    edits = wait_for(lambda: pyatspi.findAllDescendants(
        app, lambda o: o.getRole() == pyatspi.ROLE_TEXT) or None, "the entries")
    for edit, text in zip(edits, ["60.5", "1.65"]):
        edit.queryEditableText().setTextContents(text)
    save = wait_for(lambda: descendant(app, pyatspi.ROLE_PUSH_BUTTON, "保存"), "保存")
    save.queryAction().doAction(0)
    end = time.monotonic() + 10
    while time.monotonic() < end:
        text = error_box_text(app)
        if text:
            print(text)
            return
        time.sleep(0.2)


if __name__ == "__main__":
    main()

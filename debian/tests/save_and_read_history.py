"""Through AT-SPI, as a user would: types a weight and a height, clicks 保存, then 今までの結果,
and prints what the data page lists. An error box after 保存 fails."""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/desktop"))
from drive import application, press, wait_for  # noqa: E402
from save import error_box_text  # noqa: E402


def texts(app):
    return pyatspi.findAllDescendants(app, lambda o: o.getRole() == pyatspi.ROLE_TEXT)


def main():
    app = wait_for(application, "the program on the accessibility bus")
    edits = wait_for(lambda: texts(app) or None, "the entries")
    for edit, text in zip(edits, ["60.5", "1.65"]):
        edit.queryEditableText().setTextContents(text)
    press(app, "保存")
    error = error_box_text(app)
    if error:
        sys.exit("保存 failed: " + error)
    press(app, "今までの結果")
    history = wait_for(lambda: next((t for t in texts(app)
                                     if t.getState().contains(pyatspi.STATE_SHOWING)), None),
                       "the data page's list")
    print(history.queryText().getText(0, -1))


if __name__ == "__main__":
    main()

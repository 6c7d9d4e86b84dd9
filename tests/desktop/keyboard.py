"""Plays a day with the keyboard alone, as xdotool types it: one refused entry, a record saved,
the history read, one game of janken. AT-SPI is only looked at, to know when the window has
answered a key; Orca's log (ORCA_LOG, written a line at a time) is cut at each step. Prints, for
each step, its name and then what Orca said in it, one utterance a line, and after a step
where Orca did not say what it must, a line "missing: TEXT" for each such text. Exits 3 when
any is missing; a step that times out ends the run at once with 2, naming what did not come."""

import os
import re
import subprocess
import sys
import time

import pyatspi

RESULTS = ("あなたの勝ち", "あなたの負け", "あいこ")


def fail(what):
    sys.stdout.flush()
    print("check-keyboard: " + what, file=sys.stderr)
    sys.exit(2)


def wait_for(find, what, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "porumeri":
            return app
    return None


def showing(app, condition):
    return pyatspi.findDescendant(
        app, lambda o: o.getState().contains(pyatspi.STATE_SHOWING) and condition(o))


def focused(app):
    return pyatspi.findDescendant(app, lambda o: o.getState().contains(pyatspi.STATE_FOCUSED))


def focus_is(app, name):
    found = focused(app)
    return found is not None and found.name == name


def text_of(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


class OrcaLog:
    """The speech Orca logged since the last cut."""

    def __init__(self, path):
        self.path, self.offset, self.heard = path, 0, []

    def size(self):
        return os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def wait_until_quiet(self):
        """Orca works through its events one by one: until its log has not grown for 1.5 s."""
        size, quiet_since, end = -1, time.monotonic(), time.monotonic() + 30
        while time.monotonic() < end:
            now = self.size()
            if now != size:
                size, quiet_since = now, time.monotonic()
            elif time.monotonic() - quiet_since >= 1.5:
                return
            time.sleep(0.1)
        fail("Orca did not fall quiet")

    def listen(self):
        """Adds what Orca said since the last look to what it said in this step."""
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            chunk = log.read()
        whole_lines = chunk[:chunk.rfind(b"\n") + 1]
        self.offset += len(whole_lines)
        for line in whole_lines.decode("utf-8", "replace").splitlines():
            said = SPEECH.search(line) or ANY_SPEECH.search(line)
            if said:
                self.heard.append(said.group(1))
        return self.heard

    def cut(self):
        heard, self.heard = self.listen(), []
        return heard


# Orca 43 logs "SPEECH OUTPUT: 'text'" and then, after a blank, the voice's settings; a line
# of another form is taken whole up to its last quote.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'(?:\s*\{.*\})?\s*$")
ANY_SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'")


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "100", *names], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "100", text], check=True)


def main():
    orca = OrcaLog(os.environ["ORCA_LOG"])
    app = wait_for(application, "the program on the accessibility bus")
    wait_for(lambda: focus_is(app, "身長"), "the first focus on 身長")
    window = subprocess.run(["xdotool", "search", "--sync", "--name", "ポルメリ"], check=True,
                            capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)

    missing = []

    def step(name, act, done, what, expected=()):
        """Acts, waits for the window to answer and for Orca to say each expected text (a list,
        or a function giving it once the window has answered) or 20 s, then for Orca's quiet
        spell."""
        act()
        wait_for(lambda: done(), what)
        if callable(expected):
            expected = expected()
        end = time.monotonic() + 20
        while time.monotonic() < end and not all(
                any(text in said for said in orca.listen()) for text in expected):
            time.sleep(0.1)
        orca.wait_until_quiet()
        heard = orca.cut()
        print("step: " + name)
        for said in heard:
            print("  " + said)
        for text in expected:
            if not any(text in said for said in heard):
                print("  missing: " + text)
                missing.append(text)

    step("start", lambda: None, lambda: focus_is(app, "身長"), "the focus on 身長",
         ["身長", "m 例 1.65"])
    # The first entry into an empty field: Orca 43 said only "tab" when Qt 6.4 told it of the
    # selection before the focus.
    step("height typed, Tab", lambda: (typed("1.65"), keys("Tab")),
         lambda: focus_is(app, "体重"), "the focus on 体重", ["体重", "kg 例"])
    step("weight abc, Tab, Return", lambda: (typed("abc"), keys("Tab", "Return")),
         lambda: showing(app, lambda o: o.name == "入力値を見直してください"),
         "the box for a wrong entry", ["保存", "入力値を見直してください"])
    step("box closed with Return", lambda: keys("Return"),
         lambda: focus_is(app, "体重"), "the focus back on 体重", ["体重"])
    step("weight typed over, Tab, Return", lambda: (typed("60.5"), keys("Tab", "Return")),
         lambda: showing(app, lambda o: o.name == "あなたの体重 60.50 kg"), "the saved figures",
         ["あなたの体重 60.50 kg あなたの身長 1.65 m あなたの標準体重 59.89 kg"])
    step("Tab to 今までの結果, Return", lambda: keys("Tab", "Return"),
         lambda: focus_is(app, "戻る"), "the data page", ["今までの結果", "データページ"])
    step("Tab into the history", lambda: keys("Tab"),
         lambda: focus_is(app, "今までの結果") and "60.5kg" in text_of(focused(app)),
         "the history holding 60.5kg", ["今までの結果"])
    step("Tab, Return: back", lambda: keys("Tab", "Return"),
         lambda: showing(app, lambda o: o.name == "勝負"), "the main page", ["メインページ"])
    for _ in range(8):
        if focus_is(app, "勝負"):
            break
        step("Tab towards 勝負", lambda: keys("Tab"), lambda: True, "")
    step("Return on 勝負", lambda: keys("Return"),
         lambda: showing(app, lambda o: o.name == "グー"), "the janken page", ["じゃんけんページ"])
    # Any hand can come: the step ends once the window shows the result and Orca has said it.
    step("Tab to パー, Return", lambda: keys("Tab", "Return"),
         lambda: showing(app, lambda o: any(r in o.name for r in RESULTS)),
         "the game's result",
         lambda: ["あなた\u3000パー CPU ",
                  showing(app, lambda o: any(r in o.name for r in RESULTS)).name])
    if missing:
        sys.exit(3)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Drives the kit demo inside a real terminal (tmux) and reads the pane back.

Checks that box drawing and shades arrive as their Unicode characters, colours reach the
terminal, keys (function keys with modifiers, Ctrl-PgUp/PgDn, Esc, typed UTF-8 letters) arrive
as PC key codes, a resize redraws (with the too-small message in between), and that after
SIGTERM the program's termination handler ran and the terminal is back in its normal modes.
Prints 'N passed, N failed' and exits non-zero on a failure.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

demo = os.path.abspath(sys.argv[1])
socket = "ui-test-%d" % os.getpid()
work = tempfile.mkdtemp(prefix="ui-tmux-")
pid_file = os.path.join(work, "pid")
closed_file = os.path.join(work, "closed")
report_file = os.path.join(work, "REPORT.TXT")
with open(report_file, "wb") as f:
    for i in range(1, 51):
        f.write(("Zeile %d: Müller ╔═╗ ░▒▓\r\n" % i).encode("cp437"))
passed = 0
failed = 0


def tmux(*args, check=True):
    done = subprocess.run(["tmux", "-L", socket, "-f", "/dev/null"] + list(args),
                          capture_output=True, text=True)
    if check and done.returncode != 0:
        raise RuntimeError("tmux %s failed: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout


def pane(escapes=False):
    args = ["capture-pane", "-p", "-t", "t"]
    if escapes:
        args.insert(1, "-e")
    return tmux(*args)


def wait_for(predicate, what, timeout=10.0):
    end = time.time() + timeout
    text = ""
    while time.time() < end:
        text = pane()
        if predicate(text):
            return text
        time.sleep(0.05)
    raise AssertionError("timed out waiting for %s; the pane shows:\n%s" % (what, text))


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
        print("ok   " + name)
    else:
        failed += 1
        print("FAIL " + name + ("\n" + detail if detail else ""))


# The 100 x 30 pane shows the 80 x 25 screen centred: from pane row 2, column 10.
TOP, LEFT = 2, 10


def block(text):
    return [line[LEFT:LEFT + 80] for line in text.split("\n")[TOP:TOP + 25]]


def key_shows(keys, expected, literal=False):
    args = ["send-keys", "-t", "t"] + (["-l"] if literal else []) + [keys]
    tmux(*args)
    try:
        wait_for(lambda t: expected in t, expected, 5)
        check("key %r shows %r" % (keys, expected), True)
    except AssertionError as e:
        check("key %r shows %r" % (keys, expected), False, str(e))


env = dict(os.environ)
env.pop("TMUX", None)
os.environ.pop("TMUX", None)
script = ("TERM=tmux-256color LANG=C.UTF-8 '%s' '%s' '%s' REPORT.TXT; echo EXIT=$?; stty -a | tr ';' '\\n' "
          "| grep -E '^ *-?(icanon|echo|isig) |^ *-?(icanon|echo|isig)$' | tr '\\n' ' '; "
          "echo; echo STTY-DONE; sleep 60") % (demo, pid_file, closed_file)
try:
    # A terminal with only eight colours: bright foregrounds become bold.
    tmux("-u", "new-session", "-d", "-s", "e", "-x", "90", "-y", "26", "-c", work,
         "TERM=screen LANG=C.UTF-8 '%s'; sleep 30" % demo)
    end = time.time() + 10
    shown = ""
    while time.time() < end and "KIT DEMO" not in shown:
        shown = tmux("capture-pane", "-p", "-t", "e")
        time.sleep(0.05)
    row = tmux("capture-pane", "-p", "-e", "-t", "e").split("\n")[3]
    check("eight colours: bright white on blue as bold",
          re.search(r"\x1b\[[0-9;]*\b1[;m]", row) is not None and
          re.search(r"\x1b\[[0-9;]*44[;m]", row) is not None, repr(row[:200]))

    # The next session starts before the first one ends: a server left without sessions exits,
    # and a new session started while it does so fails.
    tmux("-u", "new-session", "-d", "-s", "t", "-x", "100", "-y", "30", "-c", work, "sh", "-c", script)
    tmux("kill-session", "-t", "e")
    tmux("set-option", "-g", "window-size", "manual", check=False)
    text = wait_for(lambda t: "KIT DEMO" in t, "the demo screen")

    panel = text.split("\n")
    check("the margin around the centred screen carries on the background",
          panel[0] == "▒" * 100 and panel[TOP + 5].startswith("▒" * LEFT), "\n".join(panel[:4]))
    lines = block(text)
    check("window frame and title drawn as box drawing characters",
          lines[2].startswith("▒▒▒▒┌" + "─" * 21 + " Keys " + "─" * 21 + "┐▒"), lines[2])
    check("background shade is U+2592", lines[0] == "▒" * 80, lines[0])
    check("double lines, shades, block and the smiling face", "╔═╗ ░▒▓ █ ☺" in lines[11], lines[11])
    check("status line on row 25", lines[24].startswith(" KIT DEMO"), lines[24])

    colours = pane(escapes=True).split("\n")
    # Window body: bright white on blue (PC 1 is ANSI 4); status: black on cyan (ANSI 6).
    check("blue background of the window", re.search(r"\x1b\[[0-9;]*44[;m]", colours[TOP + 3]) is not None,
          repr(colours[TOP + 3][:200]))
    check("cyan background of the status line",
          re.search(r"\x1b\[[0-9;]*46[;m]", colours[TOP + 24]) is not None, repr(colours[TOP + 24][:200]))
    check("blink", re.search(r"\x1b\[[0-9;]*5[;m]", colours[TOP + 11]) is not None, repr(colours[TOP + 11][:200]))

    key_shows("F5", "Last key: F5 (319)")
    key_shows("M-F5", "Last key: Alt-F5 (364)")
    key_shows("C-F5", "Last key: Ctrl-F5 (354)")
    key_shows("S-F5", "Last key: Shift-F5 (344)")
    key_shows("C-PPage", "Last key: Ctrl-PgUp (388)")
    key_shows("C-NPage", "Last key: Ctrl-PgDn (374)")
    key_shows("Home", "Last key: Home (327)")
    key_shows("End", "Last key: End (335)")
    key_shows("Up", "Last key: Up (328)")
    key_shows("Escape", "Last key: Esc (27)")
    key_shows("é", "Last key: 0x82 (130)", literal=True)
    key_shows("Ä", "Glyph: Ä", literal=True)
    key_shows("C-c", "Last key: Ctrl-C (3)")
    key_shows("m", "Last key: 'm' (109)")
    tmux("send-keys", "-t", "t", "-X", "cancel", check=False)
    # A mouse press in SGR form as a terminal sends it, at the screen's column 7 row 9.
    tmux("send-keys", "-t", "t", "-l", "\x1b[<0;%d;%dM" % (7 + LEFT, 9 + TOP))
    try:
        wait_for(lambda t: "Click at 9,7" in t, "the click", 5)
        check("mouse press reported at its cell", True)
    except AssertionError as e:
        check("mouse press reported at its cell", False, str(e))

    # The text browser on a code page 437 file: zoom, resize, move, close.
    def step(keys, predicate, name):
        tmux("send-keys", "-t", "t", *keys)
        try:
            wait_for(predicate, name, 5)
            check(name, True)
        except AssertionError as e:
            check(name, False, str(e))

    step(["b"], lambda t: " REPORT.TXT " in t and "│Zeile 1: Müller ╔═╗ ░▒▓ " in t,
         "browser shows the code page 437 file")
    step(["F5"], lambda t: block(t)[0].startswith("╒[■]") and block(t)[24].startswith("╘"),
         "F5 zooms to the whole screen")
    step(["F5", "M-F5", "Up", "Up", "Enter"], lambda t: block(t)[19].startswith("▒╘"),
         "Alt-F5 with arrows resizes")
    step(["C-F5", "Down", "Right", "Escape"], lambda t: block(t)[2].startswith("▒▒╒[■]"),
         "Ctrl-F5 with arrows moves")
    step(["C-NPage"], lambda t: "Zeile 50:" in t and "Zeile 1:" not in t, "Ctrl-PgDn shows the end")
    step(["Escape"], lambda t: "Browser closed with 27" in t and "REPORT.TXT" not in t,
         "Esc closes the browser and restores the screen")
    step(["p"], lambda t: " *.TXT " in t and "REPORT.TXT" in t, "file picker lists *.TXT")
    step(["End", "Enter"], lambda t: ("Picked: " + work + "/REPORT.TXT")[:46] in t,
         "file picker returns the full path")

    # A child program gets the terminal in its normal modes and the screen comes back after it.
    tmux("send-keys", "-t", "t", "s")
    try:
        wait_for(lambda t: "CHILD RAN" in t and "KIT DEMO" not in t, "the child program", 5)
        tmux("send-keys", "-t", "t", "-l", "typed line")
        tmux("send-keys", "-t", "t", "Enter")
        text = wait_for(lambda t: "Child ended with 0" in t, "the screen after the child", 5)
        check("suspend for a child program and resume with the screen redrawn",
              "KIT DEMO" in text and block(text)[2].startswith("▒▒▒▒┌"), text)
    except AssertionError as e:
        check("suspend for a child program and resume with the screen redrawn", False, str(e))

    tmux("resize-window", "-t", "t", "-x", "70", "-y", "20")
    try:
        wait_for(lambda t: "needs a terminal of at least 80 x 24" in t, "the too-small message", 5)
        check("a terminal below 80x24 gets a clear message", True)
    except AssertionError as e:
        check("a terminal below 80x24 gets a clear message", False, str(e))
    tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")
    try:
        text = wait_for(lambda t: "KIT DEMO" in t and "┌" in t, "the redrawn screen", 5)
        check("the resize back redraws the screen", block(text)[2].startswith("▒▒▒▒┌"), text)
    except AssertionError as e:
        check("the resize back redraws the screen", False, str(e))

    pid = int(open(pid_file).read().strip())
    os.kill(pid, 15)
    text = wait_for(lambda t: "STTY-DONE" in t, "the shell after the demo", 10)
    check("SIGTERM: the program's handler ended it with code 0", "EXIT=0" in text, text)
    check("SIGTERM: the handler ran (database closed)",
          os.path.exists(closed_file) and open(closed_file).read().startswith("closed 15"))
    modes = [l for l in text.split("\n") if "icanon" in l]
    check("SIGTERM: canonical mode, echo and signals restored",
          bool(modes) and re.search(r"(^| )icanon", modes[0]) and re.search(r"(^| )echo", modes[0])
          and re.search(r"(^| )isig", modes[0]) and "-icanon" not in modes[0]
          and "-echo " not in modes[0] + " ", "\n".join(modes) or text)
    alternate = tmux("display-message", "-p", "-t", "t", "#{alternate_on}").strip()
    check("SIGTERM: the alternate screen is left", alternate == "0", alternate)
    cursor = tmux("display-message", "-p", "-t", "t", "#{cursor_flag}").strip()
    check("SIGTERM: the cursor is visible again", cursor == "1", cursor)
except Exception as e:  # a broken run counts as a failure with its reason
    check("run of the tmux session", False, repr(e))
finally:
    tmux("kill-server", check=False)
    shutil.rmtree(work, ignore_errors=True)

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)

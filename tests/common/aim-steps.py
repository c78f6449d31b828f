#!/usr/bin/env python3
"""Moves a held pull through the pulls read from standard input ("DX DY" a line), one step a frame.

usage: aim-steps.py LOG PRESSED WINDOW SX SY PX PY [UNTIL]

The pointer goes to (SX + DX, SY + DY) in the window through xdotool, as a hand's moves would come.
Once the game has traced aiming since the press (LOG's lines from line PRESSED on), each step waits
for the game's line for its pull, so every step is its own frame at any load; inside the dead zone
nothing is traced and a step gives the game a moment (at most 0.1 s) to trace it. With UNTIL, the steps stop once a line holding
UNTIL follows the press. Prints the last pull, "DX DY".

The log is read as it grows, in this one process, and one xdotool takes every move: a shell loop
started several processes a step, the steps' own cost on a loaded machine.
"""
import os
import subprocess
import sys
import time

GUARD = 60  # seconds: only a hang guard
UNTRACED = 0.1  # seconds an untraced step waits for the game's trace

log, pressed, window = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sx, sy, px, py = (int(v) for v in sys.argv[4:8])
until = sys.argv[8] if len(sys.argv) > 8 else None
pause = float(os.environ.get("X11_STEP", "0.03"))


class Log:
    """The log's complete lines, read as they come."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.partial = b""
        self.count = 0
        self.pulls = {}  # "DX,DY" -> how many lines traced that pull
        self.traced = False  # a pull traced since the press
        self.reached = False  # UNTIL seen since the press

    def read(self):
        data = self.file.read()
        if not data:
            return
        lines = (self.partial + data).split(b"\n")
        self.partial = lines.pop()
        for raw in lines:
            self.count += 1
            line = raw.decode("utf-8", "replace")
            after = self.count >= pressed
            if "demo: aim pull " in line:
                self.traced = self.traced or after
                pull = line.split("demo: aim pull ", 1)[1].split(" ", 1)
                if len(pull) == 2 and pull[1].startswith("lands"):
                    self.pulls[pull[0]] = self.pulls.get(pull[0], 0) + 1
            if until and after and until in line:
                self.reached = True


# One xdotool for all the steps, reading its commands as they come: a start of its own cost more
# than a step's frame.
xdotool = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True)


def move(dx, dy):
    if xdotool.poll() is not None:
        sys.exit("xdotool ended (status %d)" % xdotool.returncode)
    xdotool.stdin.write("mousemove --window %s %d %d\n" % (window, sx + dx, sy + dy))
    xdotool.stdin.flush()


game = Log(log)
game.read()
for text in sys.stdin:
    if not text.split():
        continue
    dx, dy = (int(v) for v in text.split())
    if (dx, dy) != (px, py):
        px, py = dx, dy
        if not game.traced:
            # Inside the dead zone nothing is traced. A step there still gives the game a while to
            # trace it, so that a game slow to take the moves sees the path leave the dead zone.
            move(dx, dy)
            deadline = time.monotonic() + max(pause, UNTRACED)
            while not game.traced and time.monotonic() < deadline:
                time.sleep(0.005)
                game.read()
        else:
            key = "%d,%d" % (dx, dy)
            seen = game.pulls.get(key, 0)
            move(dx, dy)
            deadline = time.monotonic() + GUARD
            while game.pulls.get(key, 0) <= seen:
                if time.monotonic() > deadline:
                    sys.exit("the pull %s was not traced within %d s" % (key, GUARD))
                time.sleep(0.005)
                game.read()
    game.read()
    if until and game.reached:
        break
xdotool.stdin.close()
if xdotool.wait() != 0:
    sys.exit("xdotool failed (status %d)" % xdotool.returncode)
print(px, py)

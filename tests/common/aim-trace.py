#!/usr/bin/env python3
"""Reads the demo's aim trace (DEMO_TRACE_AIM=1) from a log and checks a slow drag.

usage: aim-trace.py LOG WINDOW_HEIGHT [TARGET]

The trace tells every pull; a ring is where a pull first moved it to. Between two rings on the
same body, the ring moves at most 20 pixels per pixel the pull moved, both as the unzoomed window
shows them: the camera easing to keep the ring in view moves it on the window by however long a
frame took, a load's doing and not the aim's. Where the body changes the path came past an edge,
and a ring on the windmill's blade moves with the blade. With TARGET, some ring lands on that body
with a pull no longer than a third of the window's height. Prints the largest movement per pixel
of pull.
"""
import math
import re
import sys

BOUND = 20
MOVING = {"blade"}

log, height = sys.argv[1], int(sys.argv[2])
target = sys.argv[3] if len(sys.argv) > 3 else None
meets = None
rings = []
for line in open(log, errors="replace"):
    m = re.match(r"demo: aim meets (\S+)$", line.rstrip("\n"))
    if m:
        meets = m.group(1)
        continue
    m = re.match(r"demo: aim pull (-?\d+),(-?\d+) lands -?\d+,-?\d+ unzoomed (-?\d+),(-?\d+)$",
                 line.rstrip("\n"))
    if m:
        ring = tuple(int(v) for v in m.groups()) + (meets,)
        # A pull that left the ring where it was: the step is measured from the pull that moved it.
        if not rings or rings[-1][2:] != ring[2:]:
            rings.append(ring)

failures = []
checked = 0
largest = 0.0
for a, b in zip(rings, rings[1:]):
    pulled = math.hypot(b[0] - a[0], b[1] - a[1])
    if pulled == 0 or a[4] != b[4] or a[4] in MOVING:
        continue
    moved = math.hypot(b[2] - a[2], b[3] - a[3])
    checked += 1
    largest = max(largest, moved / pulled)
    if moved > BOUND * pulled:
        failures.append("pull %d,%d -> %d,%d moved the ring on %s from %d,%d to %d,%d (unzoomed)" %
                        (a[0], a[1], b[0], b[1], a[4], a[2], a[3], b[2], b[3]))
print("%d rings, %d steps on one body, at most %.1f pixels per pixel of pull, unzoomed" %
      (len(rings), checked, largest))
ok = True
if checked < 30:
    print("too few traced steps: the drag was not traced")
    ok = False
for f in failures:
    print(f)
    ok = False
if target:
    reach = [r for r in rings if r[4] == target and math.hypot(r[0], r[1]) <= height / 3]
    if reach:
        print("%s reached with the pull %d,%d" % (target, reach[0][0], reach[0][1]))
    else:
        print("no ring on %s with a pull of at most %d pixels" % (target, height // 3))
        ok = False
sys.exit(0 if ok else 1)

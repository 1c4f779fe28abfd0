#!/usr/bin/env python3
"""Checks group quads against numpy's own bounding boxes.

Each argument is one case: "ANGLE|GROUP|CHILD;CHILD;..." where ANGLE is the
angle in degrees of the box expected (children that share one angle are
bounded along it; "up" for an upright box), GROUP the eight numbers of the
group's quad and each CHILD the eight numbers of a child's quad. Prints
"case N ok" for a group quad whose corners are the corners of the smallest
box at that angle holding every child corner, else what differs.
"""
import sys

import numpy as np

TOLERANCE = 0.02


def corners(text):
    return np.array([float(v) for v in text.split()], dtype=np.float64).reshape(4, 2)


def turn(points, degrees):
    r = np.radians(degrees)
    m = np.array([[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]])
    return points @ m.T


def expected_box(children, degrees):
    pts = turn(np.vstack(children), -degrees)
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    box = np.array([[lo[0], lo[1]], [lo[0], hi[1]], [hi[0], hi[1]], [hi[0], lo[1]]])
    return turn(box, degrees)


def main():
    for n, case in enumerate(sys.argv[1:]):
        angle, group, children = case.split("|")
        degrees = 0.0 if angle == "up" else float(angle)
        want = expected_box([corners(c) for c in children.split(";")], degrees)
        got = corners(group)
        # The same four corners, in whatever order the quad lists them.
        missing = [p for p in want if np.min(np.linalg.norm(got - p, axis=1)) > TOLERANCE]
        if missing:
            print(f"case {n} differs: want {want.round(3).tolist()} got {got.round(3).tolist()}")
        else:
            print(f"case {n} ok")


if __name__ == "__main__":
    main()

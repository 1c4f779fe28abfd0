#!/usr/bin/python3
"""Writes intact-stroke.pdf, garbled-stroke.pdf, far-stroke.pdf and
dashed-garbled-stroke.pdf beside this script (or into the folder given).

The pages stroke the paths of the garbled-clip fixture (its wavy closed path
of 400 cubic curves) 2 units wide with miter joins, in its multiply blend
mode, so that the converter draws each page as an image. In the garbled form
the curves' control points lie 1e9 off the page while their end points stay
on it; the far form adds the fixture's sub-path of 5000 curves well off the
right of the page to the same stroke, and draws the same pixels as the
intact page; the dashed form dashes the garbled path.
"""
import importlib.util
import os
import sys


def clip_maker():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "garbled-clip", "make_garbled_clip.py")
    spec = importlib.util.spec_from_file_location("make_garbled_clip", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else here
    clip = clip_maker()
    pages = {
        "intact-stroke.pdf": ("", clip.wave(False)),
        "garbled-stroke.pdf": ("", clip.wave(True)),
        "far-stroke.pdf": ("", clip.repeated()),
        "dashed-garbled-stroke.pdf": ("[6 3] 0 d\n", clip.wave(True)),
    }
    for name, (dash, path) in pages.items():
        content = ("/GS0 gs\n1 0 0 RG 2 w 0 j 10 M\n%s%s\nS\n" % (dash, path)).encode()
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(clip.pdf(content))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The independent reading of CSS colour texts for TemplateCssColorTest.

  css-colors.py names        prints the named colour keywords, one a line
  css-colors.py read FILE    reads FILE (one colour text a line) and prints,
                             one line each: "none" (not a colour),
                             "current" (currentColor) or the colour as eight
                             hexadecimal digits AARRGGBB, the channels
                             rounded to the nearest (an exact half to the
                             even value, as Python rounds) and clipped to
                             0..255 (the parser keeps out-of-range values;
                             CSS clips them when used) and alpha truncated
                             as alpha * 255.
"""
import math
import sys

import tinycss2.color3 as color3


def main():
    if sys.argv[1] == "names":
        for name in sorted(color3._COLOR_KEYWORDS):
            print(name)
        return
    with open(sys.argv[2], encoding="utf-8") as f:
        texts = f.read().split("\n")[:-1]
    for text in texts:
        value = color3.parse_color(text)
        if value is None:
            print("none")
        elif isinstance(value, str):
            print("current")
        else:
            r, g, b = (min(255, max(0, int(round(c * 255)))) for c in value[:3])
            a = min(255, max(0, int(math.floor(value[3] * 255 + 1e-9))))
            print("%02X%02X%02X%02X" % (a, r, g, b))


main()

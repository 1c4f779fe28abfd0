#!/usr/bin/env python3
"""Writes codepage-differences.txt from the differences CodePageTest found.

    KZR_CODEPAGE_DIFF_OUT=/tmp/diff.txt build-test/tests/PageModel/PageModelTests \\
        --gtest_filter='CodePageTest.Engine*'
    tests/data/PageModel/codepage-differences.py /tmp/diff.txt

Each difference gets the group whose rule covers it (the groups are explained
in the header); a difference no rule covers stops the script, so a new kind
of difference is reviewed before it is listed.
"""
import os
import sys

HEADER = """# Codes where the engine's conversion (ICU, through vqnConvertToIstr) and
# glibc's iconv(3) give different 16-bit text, one line per code; read by
# tests/PageModel/CodePageTest.cpp, which fails on any difference missing here
# and on any line here that no longer differs.
# Fields, separated by tabs: code page, code (hexadecimal bytes), ICU's
# units, glibc's units ("refused": iconv rejects the code), why (a group).
# ICU's names resolve to windows-1252 = ibm-5348, gb2312 = ibm-1383 (EUC-CN),
# Shift_JIS = ibm-943; glibc's are CP1252, GB2312 and SHIFT_JIS.
# Written by codepage-differences.py beside it from the test's
# KZR_CODEPAGE_DIFF_OUT dump, and reviewed group by group:
#   c1-control        windows-1252 81 8D 8F 90 9D (unassigned there) and gb2312
#                     single bytes 80-8D, 90-9F (outside EUC-CN): ICU maps the
#                     byte to the C1 control of its value, glibc refuses it.
#   private-use       gb2312 cells that GB 2312 leaves unassigned (rows AA-AF,
#                     F8-FE and the gaps of rows A2-A9, D7) and the Shift-JIS
#                     user-defined area (leads F0-F9): ICU maps them to
#                     U+E000 upwards, glibc refuses them.
#   ibm-extension     gb2312 row FE symbols of ibm-1383 and the Shift-JIS IBM
#                     extensions (leads FA-FC): ICU maps them, glibc's tables
#                     (GB 2312, JIS X 0208) do not have them.
#   nec-selected-ibm  Shift-JIS leads ED-EE: the same IBM extensions in NEC's
#                     order; ICU maps them, glibc refuses them.
#   nec-row-13        Shift-JIS lead 87: NEC special characters (circled
#                     digits, Roman numerals, units); ICU maps them, glibc
#                     refuses them.
#   apostrophe        gb2312 A3A7: ICU gives U+00B4 ACUTE ACCENT, glibc
#                     U+FF07 FULLWIDTH APOSTROPHE.
#   ibm-controls      Shift-JIS 1A, 1C, 7F: ibm-943's IBM control layout
#                     rotates the three; glibc keeps ASCII.
#   jis-roman         Shift-JIS 5C, 7E: glibc reads JIS X 0201 Roman (YEN SIGN,
#                     OVERLINE), ICU keeps the ASCII backslash and tilde.
#   microsoft-style   Shift-JIS 8160 8161 817C 8191 8192 81CA: ICU maps them as
#                     Microsoft does (FULLWIDTH TILDE, PARALLEL TO, FULLWIDTH
#                     HYPHEN-MINUS, FULLWIDTH CENT, POUND, NOT SIGN), glibc as
#                     JIS X 0208 (WAVE DASH, DOUBLE VERTICAL LINE, MINUS SIGN,
#                     CENT, POUND, NOT SIGN).
"""

PRIVATE_USE = ("U+E000", "U+F8FF")


def group(page, code, engine, glibc):
    first = engine.split(",")[0]
    private = PRIVATE_USE[0] <= first <= PRIVATE_USE[1]
    lead = code[:2]
    refused = glibc == "refused"
    if page == "windows-1252" and refused and code in ("81", "8D", "8F", "90", "9D"):
        return "c1-control"
    if page == "gb2312":
        if len(code) == 2 and refused and "80" <= code <= "9F":
            return "c1-control"
        if code == "A3A7" and engine == "U+00B4" and glibc == "U+FF07":
            return "apostrophe"
        if len(code) == 4 and private and refused:
            return "private-use"
        if lead == "FE" and refused:
            return "ibm-extension"
    if page == "Shift-JIS":
        if code in ("1A", "1C", "7F"):
            return "ibm-controls"
        if code in ("5C", "7E") and glibc in ("U+00A5", "U+203E"):
            return "jis-roman"
        if code in ("8160", "8161", "817C", "8191", "8192", "81CA"):
            return "microsoft-style"
        if "F0" <= lead <= "F9" and private and refused:
            return "private-use"
        if lead == "87" and refused:
            return "nec-row-13"
        if lead in ("ED", "EE") and refused:
            return "nec-selected-ibm"
        if lead in ("FA", "FB", "FC") and refused:
            return "ibm-extension"
    sys.exit("no group for %s %s %s %s: review it first" % (page, code, engine, glibc))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    lines = []
    with open(sys.argv[1], encoding="ascii") as dump:
        for line in dump:
            page, code, engine, glibc = line.rstrip("\n").split("\t")[:4]
            lines.append("\t".join((page, code, engine, glibc, group(page, code, engine, glibc))))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "codepage-differences.txt")
    with open(out, "w", encoding="ascii") as f:
        f.write(HEADER)
        f.writelines(l + "\n" for l in lines)


if __name__ == "__main__":
    main()

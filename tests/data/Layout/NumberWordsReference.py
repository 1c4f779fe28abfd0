#!/usr/bin/python3
# Prints the number words of python3-num2words and the numerals of
# python3-roman, one "kind<TAB>value<TAB>text" line per case, for the
# comparison in tests/Layout/Model/NumberToWordsTest.cpp.
# Usage: NumberWordsReference.py KIND LAST [KIND LAST ...], where KIND is
# LANG:cardinal, LANG:ordinal or roman, and the values run from 1 to LAST.
import sys

from num2words import num2words
import roman

args = sys.argv[1:]
out = []
for kind, last in zip(args[0::2], args[1::2]):
    for value in range(1, int(last) + 1):
        if kind == "roman":
            text = roman.toRoman(value)
        else:
            lang, to = kind.split(":")
            text = num2words(value, lang=lang, to=to)
        out.append(f"{kind}\t{value}\t{text}")
sys.stdout.write("\n".join(out) + "\n")

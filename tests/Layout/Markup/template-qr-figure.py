#!/usr/bin/python3
# QR codes of template data on pages: forty-four template nodes (four
# levels, eleven texts each, up to the capacity of every mode) filled by
# flow-render --template and laid out one a page, then
#   - each page rendered by pdftoppm -r 300 and read by zbarimg --raw gives
#     its text exactly;
#   - the symbol size (modules per side, from the module squares of the
#     PDF) of each byte-mode text equals what qrencode -8 makes at that
#     level, and of each text of digits alone, or of capitals and spaces,
#     what qrencode makes of it (one numeric or alphanumeric segment).
# Each fact that differs is one line; exit 0 when all hold, 77 without the
# tools (1 under CI=true).
#   template-qr-figure.py FLOW_RENDER
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

LEVELS = "LMQH"
# Characters of the byte, alphanumeric and numeric modes at version 40.
CAPACITY = {"L": (2953, 4296, 7089), "M": (2331, 3391, 5596), "Q": (1663, 2420, 3993), "H": (1273, 1852, 3057)}
SIZE = 450  # points: ten pixels a module at version 40 and 300 dpi
PAGE = 490
ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"


def repeat(alphabet, length):
    return (alphabet * (length // len(alphabet) + 1))[:length]


# How qrencode is asked for the size to compare: "-8" byte mode, "" its own
# mode choice (texts of one mode only), None not compared (mixed texts,
# which it would split into segments of several modes).
def texts(level):
    byte_cap, alnum_cap, numeric_cap = CAPACITY[level]
    words = "the quick brown fox jumps over the lazy dog, "
    return [
        ("HELLO", ""),
        (repeat("0123456789", 30), ""),
        ("https://example.org/path?q=1&r=two", "-8"),
        ("Gr\u00fc\u00dfe, na\u00efve caf\u00e9 \u2713", "-8"),
        (repeat(words, 100), "-8"),
        (repeat(words, byte_cap // 2), "-8"),
        (repeat(words.upper().replace(",", ";"), byte_cap - 1), "-8"),
        (repeat(words, byte_cap), "-8"),
        (repeat(ALNUM, alnum_cap), None),
        (repeat("9876543210", numeric_cap), ""),
        (repeat("HELLO WORLD ", alnum_cap // 3), ""),
    ]


def missing():
    for tool in ("pdftoppm", "zbarimg", "qrencode", "qpdf"):
        if not shutil.which(tool):
            print("missing: " + tool, file=sys.stderr)
            return 1 if os.environ.get("CI") == "true" else 77
    return None


def byte_length(text):
    return len(text.encode("utf-8"))


def module_sizes(pdf, work):
    """Modules per side of each symbol in page order, from its module squares."""
    qdf = os.path.join(work, "qdf.pdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", pdf, qdf], check=True)
    rect = re.compile(rb"^[-0-9.]+ [-0-9.]+ ([0-9.]+) ([0-9.]+) re$")
    sizes, after_background = [], False
    with open(qdf, "rb") as f:
        for line in f:
            m = rect.match(line.strip())
            if not m:
                continue
            width = float(m.group(1))
            if width == SIZE and float(m.group(2)) == SIZE:
                after_background = True
            elif after_background:
                # The module is SIZE / (n + 8) on the 1/40 pt grid: one n
                # of the versions' sizes gives that width.
                fits = [n for n in range(21, 178, 4) if abs(round(SIZE * 40 / (n + 8)) / 40 - width) < 1e-6]
                sizes.append(fits[0] if len(fits) == 1 else -1)
                after_background = False
    return sizes


def main():
    if len(sys.argv) != 2:
        print("usage: template-qr-figure.py FLOW_RENDER", file=sys.stderr)
        return 2
    status = missing()
    if status is not None:
        return status
    tool = sys.argv[1]
    cases = [(level, text, compare) for level in LEVELS for text, compare in texts(level)]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        nodes = [{"1": 33, "Tag": "qr%d" % i} for i in range(len(cases))]
        data = {"qr%d" % i: {"qr_code": text, "size": SIZE, "error_correction_level": level}
                for i, (level, text, _) in enumerate(cases)}
        template = os.path.join(work, "template.json")
        values = os.path.join(work, "data.json")
        pdf = os.path.join(work, "qr.pdf")
        with open(template, "w") as f:
            json.dump({"1": 8, "5": [{"1": 23, "5": nodes}]}, f)
        with open(values, "w") as f:
            json.dump(data, f)
        subprocess.run([tool, "--template", template, "--data", values, "--paginate", "--page-size", str(PAGE),
                        str(PAGE), "--margins", "20", "20", "20", "20", "-o", pdf], check=True)
        sizes = module_sizes(pdf, work)
        if len(sizes) != len(cases):
            problems.append("%d symbols drawn, not %d" % (len(sizes), len(cases)))
        for i, (level, text, compare) in enumerate(cases):
            name = "level %s, %d bytes (%s...)" % (level, byte_length(text), text[:12])
            png = os.path.join(work, "page%d" % i)
            subprocess.run(["pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", "-f", str(i + 1), "-l",
                            str(i + 1), pdf, png], check=True)
            read = subprocess.run(["zbarimg", "--raw", "-q", "-Sdisable", "-Sqrcode.enable", png + ".png"],
                                  capture_output=True)
            got = read.stdout.decode("utf-8", "replace")
            if got.endswith("\n"):
                got = got[:-1]
            if got != text:
                problems.append("%s: zbarimg read %d characters that differ" % (name, len(got)))
            if compare is not None and i < len(sizes):
                mode = [compare] if compare else []
                ascii_art = subprocess.run(["qrencode"] + mode + ["-l", level, "-m", "0", "-t", "ASCII", "-o", "-"],
                                           input=text.encode("utf-8"), capture_output=True, check=True).stdout
                expected = len(ascii_art.splitlines())
                if sizes[i] != expected:
                    problems.append("%s: %d modules, qrencode %d" % (name, sizes[i], expected))
    for problem in problems:
        print(problem)
    compared = sum(1 for _, _, compare in cases if compare is not None)
    print("%d of %d symbols read back exactly" % (len(cases) - sum("zbarimg" in p for p in problems), len(cases)))
    print("%d of %d sizes as qrencode's" % (compared - sum("qrencode" in p for p in problems), compared))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

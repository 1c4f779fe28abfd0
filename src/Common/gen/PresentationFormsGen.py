#!/usr/bin/env python3
"""Writes PresentationFormsTables.cpp: the decompositions of the presentation
forms and ligatures, and the reverse lookup from a letter sequence to its
ligature.

Usage: PresentationFormsGen.py <UnicodeData.txt> <output.cpp>

Each mapped unit gets its Decomposition_Mapping (applied once, formatting tag
dropped). Which units are mapped is fixed below, not taken from the data, so a
newer Unicode version cannot add entries silently; the counts are checked.
"""
import subprocess
import sys

# Ligatures: typographic ligatures and the Arabic ligature forms.
LIGATURE_RANGES = [
    (0x0132, 0x0133), (0x0587, 0x0587), (0xA7F9, 0xA7F9),
    (0xFB00, 0xFB06), (0xFB13, 0xFB17), (0xFB1F, 0xFB1F), (0xFB4F, 0xFB4F),
    (0xFBEA, 0xFBFB), (0xFC00, 0xFD3D), (0xFD50, 0xFD8F), (0xFD92, 0xFDC7),
    (0xFDF0, 0xFDFB), (0xFEF5, 0xFEFC),
]
# Positional (contextual) forms of single Arabic letters and marks.
POSITIONAL_RANGES = [
    (0xFB50, 0xFBB1), (0xFBD3, 0xFBE9), (0xFBFC, 0xFBFF), (0xFDFC, 0xFDFC),
    (0xFE70, 0xFE72), (0xFE74, 0xFE74), (0xFE76, 0xFEF4),
]
ALLOWED_TAGS = {"<isolated>", "<final>", "<initial>", "<medial>", "<compat>", "<super>"}
# The dense index covers this span; the few ligatures below it are listed apart.
DENSE_FIRST, DENSE_LAST = 0xFB00, 0xFEFC
EXPECTED = {
    "ligature_count": 492, "positional_count": 257,
    "ligature_lengths": {1: 1, 2: 350, 3: 132, 4: 7, 8: 1, 18: 1},
    "positional_lengths": {1: 242, 2: 14, 4: 1},
    "composed": 297, "composed_lengths": {2: 180, 3: 108, 4: 7, 8: 1, 18: 1},
}


def fail(message):
    sys.stderr.write("PresentationFormsGen: %s\n" % message)
    sys.exit(1)


def expand(ranges):
    return [u for first, last in ranges for u in range(first, last + 1)]


def read_decompositions(path):
    result = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 6 or not fields[5]:
                continue
            parts = fields[5].split()
            if parts[0].startswith("<"):
                tag, parts = parts[0], parts[1:]
            else:
                tag = None
            result[int(fields[0], 16)] = (tag, [int(p, 16) for p in parts])
    return result


def package_version(name):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                             capture_output=True, text=True, check=True)
        return out.stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def histogram(lengths):
    h = {}
    for n in lengths:
        h[n] = h.get(n, 0) + 1
    return h


def main(argv):
    if len(argv) != 3:
        fail("usage: PresentationFormsGen.py <UnicodeData.txt> <output.cpp>")
    data_path, out_path = argv[1], argv[2]
    decomp = read_decompositions(data_path)

    parts = {}  # unit -> (part, sequence)
    for part, units in ((1, expand(LIGATURE_RANGES)), (2, expand(POSITIONAL_RANGES))):
        for u in units:
            if u not in decomp:
                fail("U+%04X has no decomposition" % u)
            if u in parts:
                fail("U+%04X is in both parts" % u)
            tag, seq = decomp[u]
            if tag is not None and tag not in ALLOWED_TAGS:
                fail("U+%04X has the unexpected tag %s" % (u, tag))
            if any(c > 0xFFFF for c in seq):
                fail("U+%04X decomposes outside the BMP" % u)
            parts[u] = (part, seq)

    lig = [u for u in parts if parts[u][0] == 1]
    pos = [u for u in parts if parts[u][0] == 2]
    checks = [
        ("ligature_count", len(lig)), ("positional_count", len(pos)),
        ("ligature_lengths", histogram(len(parts[u][1]) for u in lig)),
        ("positional_lengths", histogram(len(parts[u][1]) for u in pos)),
    ]
    # Compose: every ligature sequence of two or more units, lowest unit wins.
    composed = {}
    for u in sorted(lig):
        seq = tuple(parts[u][1])
        if len(seq) >= 2 and seq not in composed:
            composed[seq] = u
    checks += [("composed", len(composed)),
               ("composed_lengths", histogram(len(s) for s in composed))]
    for key, got in checks:
        if got != EXPECTED[key]:
            fail("%s is %r, expected %r" % (key, got, EXPECTED[key]))

    # One pool of units; identical sequences are stored once.
    pool, offsets = [], {}
    for u in sorted(parts):
        seq = tuple(parts[u][1])
        if seq not in offsets:
            offsets[seq] = len(pool)
            pool.extend(seq)
    if len(pool) > 0xFFFF:
        fail("pool too large for 16-bit offsets")

    def entry(u):
        part, seq = parts[u]
        return "{%d, %d, %d}" % (offsets[tuple(seq)], len(seq), part)

    outliers = sorted(u for u in parts if u < DENSE_FIRST)
    if any(u > DENSE_LAST for u in parts):
        fail("a mapped unit lies above the dense index")
    compose_sorted = sorted(composed.items(), key=lambda kv: (len(kv[0]), kv[0]))

    # The command names the committed copy wherever this run writes.
    rel_out = "src/Common/PresentationFormsTables.cpp"
    lines = [
        "// Generated by src/Common/gen/PresentationFormsGen.py: do not edit.",
        "// Command: python3 src/Common/gen/PresentationFormsGen.py %s %s" % (data_path, rel_out),
        "// Input: UnicodeData.txt of the package unicode-data %s" % package_version("unicode-data"),
        '#include "Common/PresentationFormsTables.h"',
        "",
        "namespace kzr::PresentationFormsTables {",
        "",
        "constexpr UInt16 kPool[%d] = {" % len(pool),
    ]
    for i in range(0, len(pool), 12):
        lines.append("    " + " ".join("0x%04X," % c for c in pool[i:i + 12]))
    lines += ["};", "",
              "static_assert(kDenseFirst == 0x%04X && kDenseLast == 0x%04X," % (DENSE_FIRST, DENSE_LAST),
              '              "the dense index span differs from the generator\'s");',
              "// Units U+%04X to U+%04X; length 0: not mapped." % (DENSE_FIRST, DENSE_LAST),
              "constexpr Entry kDense[%d] = {" % (DENSE_LAST - DENSE_FIRST + 1)]
    for base in range(DENSE_FIRST, DENSE_LAST + 1, 4):
        row = []
        for u in range(base, min(base + 4, DENSE_LAST + 1)):
            row.append(entry(u) if u in parts else "{0, 0, 0}")
        lines.append("    " + ", ".join(row) + ",  // U+%04X" % base)
    lines += ["};", "", "// Mapped units below the dense index, ascending.",
              "constexpr UInt16 kOutlierUnits[%d] = {%s};" % (
                  len(outliers), ", ".join("0x%04X" % u for u in outliers)),
              "constexpr Entry kOutliers[%d] = {%s};" % (
                  len(outliers), ", ".join(entry(u) for u in outliers)),
              "constexpr UInt32 kOutlierCount = %d;" % len(outliers), "",
              "// Ligature sequences by length, then by units; the lowest ligature of each.",
              "constexpr ComposeEntry kCompose[%d] = {" % len(compose_sorted)]
    for seq, u in compose_sorted:
        lines.append("    {%d, %d, 0x%04X}," % (offsets[seq], len(seq), u))
    lines += ["};", "constexpr UInt32 kComposeCount = %d;" % len(compose_sorted), "",
              "}  // namespace kzr::PresentationFormsTables", ""]
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv)

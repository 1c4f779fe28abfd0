#!/usr/bin/env python3
"""Writes src/Layout/Markup/HtmlEntities.cpp, the named character references
of the template HTML reader.

Usage: HtmlEntitiesGen.py <html/entities.py of the Python library> <output .cpp>

The table is the 252 references of HTML 4.01 (the standard library's
name2codepoint, read from the given file) plus the upper-case AMP, GT, LT and
QUOT, sorted by the bytes of the name so that the reader can bisect it.
"""
import ast
import subprocess
import sys

PACKAGE = "libpython3.11-stdlib"
EXTRA = {"AMP": 38, "GT": 62, "LT": 60, "QUOT": 34}


def package_version():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE],
                         check=True, capture_output=True, text=True)
    return out.stdout.strip()


def name2codepoint(path):
    # The literal assignment alone: importing the file would run it.
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(
                isinstance(t, ast.Name) and t.id == "name2codepoint" for t in node.targets):
            return ast.literal_eval(node.value)
    sys.exit(f"{path}: no name2codepoint")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    table = dict(name2codepoint(source))
    if len(table) != 252:
        sys.exit(f"{source}: {len(table)} names, expected 252")
    for name, code in EXTRA.items():
        if name in table:
            sys.exit(f"{source}: already holds {name}")
        table[name] = code
    rows = sorted(table.items(), key=lambda item: item[0].encode("ascii"))
    lines = [
        "// HtmlEntities.cpp: written by src/Layout/Markup/gen/HtmlEntitiesGen.py; do not edit.",
        "// python3 src/Layout/Markup/gen/HtmlEntitiesGen.py /usr/lib/python3.11/html/entities.py"
        " src/Layout/Markup/HtmlEntities.cpp",
        f"// Input: Debian {PACKAGE} {package_version()}, html.entities.name2codepoint, plus AMP, GT, LT, QUOT.",
        '#include "Layout/Markup/HtmlEntities.h"',
        "",
        "namespace kzr::Layout::Template {",
        "",
        "namespace {",
        f"constexpr HtmlEntity kEntities[{len(rows)}] = {{",
    ]
    for name, code in rows:
        lines.append(f'    {{"{name}", {len(name)}, {code}}},')
    lines += [
        "};",
        "}  // namespace",
        "",
        "const HtmlEntity* HtmlEntityTable(UInt32& count) noexcept {",
        "    count = sizeof(kEntities) / sizeof(kEntities[0]);",
        "    return kEntities;",
        "}",
        "",
        "}  // namespace kzr::Layout::Template",
        "",
    ]
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()

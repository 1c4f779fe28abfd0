#!/usr/bin/env python3
"""Checks the #include "..." lines of every file under <src> against the
layer order in <layers>: a file may include headers of its own module and of
modules listed above it. Prints each offending line as file:line and exits 1.

    LayerCheck.py <layers.txt> <src folder>
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.h', '.hpp', '.cpp', '.c', '.inc')


def read_layers(path):
    layers = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                layers.append(line.strip('/'))
    return layers


def module_of(path, layers):
    """The deepest listed folder that holds `path` (a path relative to src/)."""
    best = None
    for layer in layers:
        if path == layer or path.startswith(layer + '/'):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def included_modules(path, layers):
    """(line number, line, module) for each #include "..." of `path` that
    names a listed module."""
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m or '/' not in m.group(1):
                continue  # a generated header beside the file, found by its folder
            used = module_of(os.path.dirname(m.group(1)), layers)
            if used is not None:
                yield number, line, used


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    layers = read_layers(argv[1])
    rank = {layer: i for i, layer in enumerate(layers)}
    src = argv[2]
    problems = []
    for top in sorted(os.listdir(src)):
        if os.path.isdir(os.path.join(src, top)) and top not in rank:
            problems.append('%s: folder %s/ is not listed in %s' % (os.path.join(src, top), top, argv[1]))
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(root, name)
            own = module_of(os.path.relpath(path, src), layers)
            if own is None:
                continue
            for number, line, used in included_modules(path, layers):
                if rank[used] > rank[own]:
                    problems.append('%s:%d: %s includes %s, a module above it: %s'
                                    % (path, number, own, used, line.strip()))
    for p in problems:
        print(p)
    if problems:
        print('%d include(s) against the layer order of %s' % (len(problems), argv[1]))
        return 1
    print('layer order kept: %d modules' % len(layers))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Checks the #include "..." lines of one module's files against the modules
that module links (its own CMakeLists.txt, followed through PUBLIC links):
an include of any other module listed in <layers> is named as file:line and
the check exits 1, which fails the module's build. On success it touches
<stamp>, so the build runs it again only when the module's files change.

    ModuleIncludeCheck.py <layers.txt> <src folder> <module> <stamp> [linked modules...]
"""
import os
import sys

from LayerCheck import SOURCES, included_modules, module_of, read_layers


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    layers = read_layers(argv[1])
    src, module, stamp = argv[2], argv[3], argv[4]
    allowed = set(argv[5:]) | {module}
    problems = []
    for root, dirs, files in os.walk(os.path.join(src, module)):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(root, name)
            if module_of(os.path.relpath(path, src), layers) != module:
                continue  # a module of its own below this folder
            for number, line, used in included_modules(path, layers):
                if used not in allowed:
                    problems.append('%s:%d: %s includes %s, a module it does not link: %s'
                                    % (path, number, module, used, line.strip()))
    for p in problems:
        print(p)
    if problems:
        print('%d include(s) of modules that %s does not link (see its CMakeLists.txt)' % (len(problems), module))
        return 1
    with open(stamp, 'w', encoding='utf-8') as f:
        f.write('%s: %s\n' % (module, ' '.join(sorted(allowed))))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

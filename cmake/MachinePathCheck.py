#!/usr/bin/env python3
"""Finds paths of one machine in the tree: a quoted absolute path into a
checkout or home folder ("/work/...", "/home/...", "/root/...", also as a shell default), which a
checkout on another machine, or in another folder, does not have. Tests that
open such a path skip or fail there; data lies beside the checkout instead.
Prints each as file:line and exits 1.

    MachinePathCheck.py <top folder> [<subfolder> ...]
"""
import os
import re
import sys

PATH = re.compile(r'(?:["\'=]|:-)(/(?:work|home|root)/[A-Za-z][^"\'\s})]*)')
SKIP_DIRS = {'.git', '__pycache__'}
TEXT = ('.h', '.hpp', '.cpp', '.c', '.inc', '.in', '.txt', '.cmake', '.py', '.sh', '')


def main():
    top = sys.argv[1]
    subs = sys.argv[2:] or ['.']
    found = 0
    for sub in subs:
        for root, dirs, files in os.walk(os.path.join(top, sub)):
            dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith('build'))
            for name in sorted(files):
                if os.path.splitext(name)[1] not in TEXT:
                    continue
                path = os.path.join(root, name)
                try:
                    with open(path, encoding='utf-8') as f:
                        lines = f.readlines()
                except (UnicodeDecodeError, OSError):
                    continue
                for number, line in enumerate(lines, 1):
                    m = PATH.search(line)
                    if m:
                        print('%s:%d: %s' % (os.path.relpath(path, top), number, m.group(1)))
                        found += 1
    if found:
        print('%d path(s) of one machine: find data relative to the checkout instead' % found)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

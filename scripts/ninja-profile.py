#!/usr/bin/env python3
"""Where a build spent its time, from its .ninja_log.

    scripts/ninja-profile.py <build-dir> [--top N] [--scale K]

Prints the summed step time per kind of step (library compiles, test program
compiles, precompiled headers, links, ...) and per target, the longest steps,
the compile cost per source line of each kind (a least-squares fit of
seconds = per_tu + per_line * lines over the compiled sources), and what the
same build would cost with K times the sources (default 10),
counting the steps that do not grow with the code (precompiled headers,
checks) once, on the cores this build had.

Step times are wall times of single steps while others ran beside them, so a
loaded machine inflates them all alike: compare runs made under the same load.
Only the last entry of an output counts (a step rebuilt replaces its earlier
time).
"""
import argparse
import collections
import os
import re
import sys


def read_log(path):
    steps = {}
    with open(path) as f:
        for line in f:
            if line.startswith('#'):
                continue
            start, end, _mtime, out, cmd_hash = line.rstrip('\n').split('\t')
            steps[out] = (int(start), int(end), cmd_hash)
    # A step with several outputs is logged once per output: keep one.
    seen = set()
    unique = {}
    for out, (start, end, cmd_hash) in sorted(steps.items()):
        if (start, end, cmd_hash) not in seen:
            seen.add((start, end, cmd_hash))
            unique[out] = (start, end)
    return unique


OBJ = re.compile(r'^(?P<dir>.*?)/?CMakeFiles/(?P<target>[^/]+)\.dir/(?P<rel>.*)\.o$')


def classify(out):
    """(kind, target, source path relative to the source tree or None)."""
    m = OBJ.match(out)
    if m:
        target, rel = m.group('target'), m.group('rel')
        src = os.path.join(m.group('dir'), rel) if m.group('dir') else rel
        if 'cmake_pch' in rel:
            return 'precompiled header', target, None
        if rel.startswith('Unity/'):
            return 'library batch' if target.startswith('kzr_') else 'batch', target, None
        at = rel.find('batches/')
        if at >= 0:
            return 'library batch', target, rel[at:]
        if target.endswith('Tests'):
            return 'test compile', target, src
        if target == 'FuzzReplay':
            return 'fuzz compile', target, src
        if target.startswith('kzr_'):
            return 'library compile', target, src
        return 'other compile', target, src
    if out.endswith('.gch'):
        return 'precompiled header', out, None
    if out.endswith('.a'):
        return 'archive', os.path.basename(out), None
    if out.endswith('.checked') or out.endswith('.stamp'):
        return 'check', os.path.basename(out), None
    if out.endswith(('.h', '.inc', '.cpp', '.pdf', '.bin')):
        return 'generated', out, None
    base = os.path.basename(out)
    if '.' not in base:
        return 'link', base, None
    return 'other', out, None


INCLUDE = re.compile(rb'^#include "([^"]+)"', re.M)


def count_lines(source, build, src):
    """Lines of a compiled source; of a batch file, the lines of the sources it includes."""
    if src.startswith('batches/'):
        path = os.path.join(build, src)
        if not os.path.isfile(path):
            return None
        with open(path, 'rb') as f:
            included = INCLUDE.findall(f.read())
        return sum(count_lines(source, build, os.path.join('src', i.decode())) or 0 for i in included)
    path = os.path.join(source, src)
    if not os.path.isfile(path):
        return None
    with open(path, 'rb') as f:
        return f.read().count(b'\n')


def fit(points):
    """Least squares seconds = a + b * lines; (a, b)."""
    n = len(points)
    if n < 2:
        return (points[0][1] if points else 0.0), 0.0
    sx = sum(x for x, _ in points)
    sy = sum(y for _, y in points)
    sxx = sum(x * x for x, _ in points)
    sxy = sum(x * y for x, y in points)
    den = n * sxx - sx * sx
    if den == 0:
        return sy / n, 0.0
    b = (n * sxy - sx * sy) / den
    return (sy - b * sx) / n, b


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--top', type=int, default=20)
    ap.add_argument('--scale', type=float, default=10.0)
    ap.add_argument('--source', help='source tree (default: the build folder\'s parent)')
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    source = os.path.abspath(args.source or os.path.join(build, '..'))
    steps = read_log(os.path.join(build, '.ninja_log'))
    if not steps:
        sys.exit('no steps in the log')

    wall = (max(e for _, e in steps.values()) - min(s for s, _ in steps.values())) / 1000
    kinds = collections.Counter()
    kind_count = collections.Counter()
    targets = collections.Counter()
    lines_of = {}
    per_kind_points = collections.defaultdict(list)
    for out, (s, e) in steps.items():
        t = (e - s) / 1000
        kind, target, src = classify(out)
        kinds[kind] += t
        kind_count[kind] += 1
        targets[target] += t
        if src:
            n = count_lines(source, build, src)
            if n is not None:
                lines_of[out] = n
                per_kind_points[kind].append((n, t))
    total = sum(kinds.values())
    print(f'{len(steps)} steps, {total:.0f} step-s, {wall:.0f} s from first start to last end')
    print('-- by kind of step')
    for kind, t in kinds.most_common():
        print(f'{t:9.1f} s {100 * t / total:5.1f} % {kind_count[kind]:5d}  {kind}')
    print('-- by target')
    for target, t in targets.most_common(args.top):
        print(f'{t:9.1f} s {100 * t / total:5.1f} %  {target}')
    print('-- longest steps')
    for out, (s, e) in sorted(steps.items(), key=lambda x: x[1][0] - x[1][1])[:args.top]:
        print(f'{(e - s) / 1000:9.1f} s  {out}')

    print('-- compile cost per translation unit and per line of its source file')
    grows = 0.0
    for kind, points in sorted(per_kind_points.items()):
        a, b = fit(points)
        lines = sum(x for x, _ in points)
        t = sum(y for _, y in points)
        grows += t
        print(f'{kind:16s} {len(points):4d} units {lines:7d} lines {t:8.1f} s'
              f'  = {a:6.2f} s/unit + {1000 * b:6.2f} ms/line  (mean {1000 * t / max(lines, 1):.2f} ms/line)')
    # Links and archives grow with the code they read; the rest (precompiled
    # headers, checks, generators) is there once whatever the size.
    grows += kinds['link'] + kinds['archive']
    fixed = total - grows
    k = args.scale
    scaled = fixed + k * grows
    # Ninja runs more steps than there are cores, so a step's wall time holds
    # its share of the waiting: the build's wall time scales with the summed
    # step time, as long as the cores stay busy.
    print(f'-- at {k:g} times the sources: {fixed:.0f} step-s fixed + {k:g} x {grows:.0f} growing'
          f' = {scaled:.0f} step-s, {scaled / total:.2f} times this build:'
          f' about {wall * scaled / total / 60:.1f} min of build on the cores this one had'
          f' ({wall / 60:.1f} min now)')


if __name__ == '__main__':
    main()

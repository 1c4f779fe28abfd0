#!/usr/bin/env python3
"""Search of one word over the whole corpus: text-search beside pdftotext + grep.

Each run walks every corpus file once and, file by file, times
  ours   `text-search [--password P] FILE WORD`          (all pages)
  ref    `pdftotext [-upw P] FILE - | grep -c -i WORD`   (the same word,
         case-insensitive like text-search's default mode)
in alternating order (ours first on even runs, the reference first on odd
runs), so both see the same machine load. A run's figure per side is the
corpus's pages (the manifest's page counts) over the sum of its wall
times; the report gives each run and the median of the runs. Files on
which a side fails (non-zero status, out of time) are counted and still
timed. Each process runs under 2 GB of address space and 120 s (the
corpus has a decompression bomb that pdftotext otherwise chews on for
minutes).

It also says whether bench/TextSearchBench is built (build/bench/) and, if
so, runs it with --benchmark_format=console.

  search-bench.py [--tool PATH] [--corpus DIR] [--word W] [--runs N]
                  [--out FILE] [--only SUBSTR]
  Default word "the", 3 runs, the report in <work>/bench.txt (searchref.work_dir()).
"""
import argparse, os, statistics, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import textref

TIME_LIMIT = textref.TOOL_TIMEOUT
limit_child = textref.limit_child  # the address space of each tool run


def time_ours(tool, path, word, password):
    cmd = [tool] + (['--password', password] if password else []) + [path, word]
    start = time.perf_counter()
    try:
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIME_LIMIT,
                           preexec_fn=limit_child)
        ok = p.returncode == 0
    except subprocess.TimeoutExpired:
        ok = False
    return time.perf_counter() - start, ok


def time_ref(path, word, password):
    cmd = ['pdftotext'] + (['-upw', textref.password_bytes(password)] if password else []) + [path, '-']
    start = time.perf_counter()
    p1 = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=limit_child)
    p2 = subprocess.Popen(['grep', '-c', '-i', '--', word], stdin=p1.stdout, stdout=subprocess.DEVNULL)
    p1.stdout.close()
    try:
        p2.wait(timeout=TIME_LIMIT)
        rc1 = p1.wait(timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired:
        p1.kill()
        p2.kill()
        p1.wait()
        p2.wait()
        rc1 = 'timeout'
    # grep's status 1 (no line matched) is a result, not a failure.
    return time.perf_counter() - start, rc1 == 0 and p2.returncode in (0, 1)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.abspath(os.path.join(here, '..', '..'))
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', default=os.path.join(top, 'build', 'src', 'Apps', 'text-search'))
    ap.add_argument('--corpus', default=textref.default_corpus(here))
    ap.add_argument('--word', default='the')
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--out', default=None)
    ap.add_argument('--only', default='')
    a = ap.parse_args()
    recs = [r for r in textref.read_manifest(a.corpus) if not a.only or a.only in r['file']]
    pages = sum(int(r['pages'] or 0) for r in recs)
    lines = ['word %r, %d files, %d pages, %d runs, load average %s' % (
        a.word, len(recs), pages, a.runs, ' '.join('%.1f' % v for v in os.getloadavg()))]
    have_tool = os.access(a.tool, os.X_OK)
    if not have_tool:
        lines.append('no text-search at %s: only the reference is timed' % a.tool)
    rates = {'ours': [], 'ref': []}
    both = {'ours': [], 'ref': []}
    for run in range(a.runs):
        wall = {'ours': 0.0, 'ref': 0.0}
        wall_both = {'ours': 0.0, 'ref': 0.0}
        failed = {'ours': 0, 'ref': 0}
        pages_both = 0
        for rec in recs:
            path = os.path.join(a.corpus, rec['file'])
            pw = rec.get('password') or None
            # pdftotext takes some passwords only as the manifest's bytes.
            ref_pw = rec.get('ref_password') or pw
            order = ['ours', 'ref'] if run % 2 == 0 else ['ref', 'ours']
            took, good = {}, {}
            for side in order:
                if side == 'ours' and not have_tool:
                    continue
                t, ok = time_ours(a.tool, path, a.word, pw) if side == 'ours' else time_ref(path, a.word, ref_pw)
                wall[side] += t
                failed[side] += not ok
                took[side], good[side] = t, ok
            if have_tool and good['ours'] and good['ref']:
                pages_both += int(rec['pages'] or 0)
                for side in ('ours', 'ref'):
                    wall_both[side] += took[side]
        for side in ('ours', 'ref'):
            if side == 'ours' and not have_tool:
                continue
            rates[side].append(pages / wall[side] if wall[side] else 0.0)
            lines.append('run %d %-4s all files %8.2f s %8.1f pages/s, %d files failed' % (
                run + 1, side, wall[side], rates[side][-1], failed[side]))
            if have_tool:
                both[side].append(pages_both / wall_both[side] if wall_both[side] else 0.0)
                lines.append('run %d %-4s files both read (%d pages) %8.2f s %8.1f pages/s' % (
                    run + 1, side, pages_both, wall_both[side], both[side][-1]))
        print('\n'.join(lines[-4:]), flush=True)
    for side, name in (('ours', 'text-search'), ('ref', 'pdftotext | grep -c -i')):
        if rates[side]:
            lines.append('median %-24s all files %8.1f pages/s' % (name, statistics.median(rates[side])))
        if both[side]:
            lines.append('median %-24s files both read %8.1f pages/s' % (name, statistics.median(both[side])))
    if rates['ours'] and rates['ref']:
        lines.append('ratio ours / reference: all files %.2f, files both read %.2f' % (
            statistics.median(rates['ours']) / statistics.median(rates['ref']),
            statistics.median(both['ours']) / statistics.median(both['ref'])))
    # Per-process cost: the smallest corpus file, ten times each.
    small = min(recs, key=lambda r: (int(r['bytes'] or 0) if int(r['pages'] or 0) == 1 else 1 << 62))
    path = os.path.join(a.corpus, small['file'])
    for side in ('ours', 'ref'):
        if side == 'ours' and not have_tool:
            continue
        ts = [(time_ours(a.tool, path, a.word, None) if side == 'ours' else time_ref(path, a.word, None))[0]
              for _ in range(10)]
        lines.append('one-page file %s, %s: median %.1f ms per run' % (small['file'], side, 1000 * statistics.median(ts)))
    bench = os.path.join(top, 'build', 'bench', 'TextSearchBench')
    if os.access(bench, os.X_OK):
        lines.append('bench/TextSearchBench:')
        p = subprocess.run([bench, '--benchmark_format=console'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=1800)
        lines += ['  ' + l for l in p.stdout.decode('utf-8', 'replace').splitlines()]
    else:
        lines.append('bench/TextSearchBench: not built at %s' % bench)
    if a.out is None:
        import searchref
        a.out = os.path.join(searchref.work_dir(), 'bench.txt')
    os.makedirs(os.path.dirname(a.out), exist_ok=True)
    with open(a.out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    print('\n'.join(lines))


if __name__ == '__main__':
    main()

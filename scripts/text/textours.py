#!/usr/bin/env python3
"""Our extracted text of every corpus file, as text-dump writes it.

Runs build/src/Apps/text-dump (the Release build of ./run) once per corpus
file, with the manifest's password, a time limit and a memory limit, and
keeps each dump as <file with / as __>.tsv in the output folder (default
<work>/ours, see textref.py), the form
textcompare.py reads. A file that fails, or runs out of time or memory,
keeps what was written and gets an "X" record with the reason.

  textours.py [--tool PATH] [--corpus DIR] [--out DIR] [-j N] [--only SUBSTR]
"""
import argparse, concurrent.futures, os, resource, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import textref

TIME_LIMIT = 300
MEMORY_LIMIT = 4 << 30


def limit_child():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def dump(tool, corpus, rec, dest):
    cmd = [tool]
    if rec.get('password'):
        cmd += ['--password', rec['password']]
    cmd.append(os.path.join(corpus, rec['file']))
    start = time.monotonic()
    with open(dest, 'wb') as out:
        try:
            p = subprocess.run(cmd, stdout=out, stderr=subprocess.PIPE, timeout=TIME_LIMIT, preexec_fn=limit_child)
            status = p.returncode
            err = ' '.join(p.stderr.decode('utf-8', 'replace').split())[:300]
        except subprocess.TimeoutExpired:
            status, err = 'timeout', ''
    wall = time.monotonic() - start
    # 3: written, with the pages that could not be read whole in X records
    if status not in (0, 3):
        with open(dest, 'a', encoding='utf-8') as out:
            out.write('X\tstatus %s %s\n' % (status, err))
    return rec['file'], status, wall


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.abspath(os.path.join(here, '..', '..'))
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', default=os.path.join(top, 'build', 'src', 'Apps', 'text-dump'))
    ap.add_argument('--corpus', default=textref.default_corpus(here))
    ap.add_argument('--out', default=os.path.join(textref.work_dir(here), 'ours'))
    ap.add_argument('-j', type=int, default=2)
    ap.add_argument('--only', default='')
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    todo = [(rec, os.path.join(a.out, rec['file'].replace('/', '__') + '.tsv'))
            for rec in textref.read_manifest(a.corpus) if not a.only or a.only in rec['file']]
    with concurrent.futures.ThreadPoolExecutor(a.j) as ex:
        for name, status, wall in ex.map(lambda item: dump(a.tool, a.corpus, *item), todo):
            print('%s\t%s\t%.2fs' % (name, status, wall), flush=True)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Values per second of the data formatter beside ssf (and numfmt), same codes, same values, same run.

    bench/data_formatter_peer.py [--bench build-bench/bench/DataFormatterBench] [--seconds 0.5]

Runs DataFormatterBench (Google Benchmark, JSON output), which also writes
its table of codes and values, then times the npm packages ssf and numfmt
(tests/node_modules, `npm ci` in tests/) with node on the same table: each
code's 64 values formatted round-robin for about --seconds. Prints values
per second per code: ours with a cached program, ours compiling afresh (a
new formatter per value), ssf and numfmt, and the ratio ours (cached) / ssf.
"""
import argparse, json, os, shutil, subprocess, sys, tempfile

NODE_LOOP = r"""
'use strict';
const fs = require('fs');
const SSF = require('ssf');
const numfmt = require('numfmt');
const seconds = Number(process.argv[3]);
const byCode = new Map();
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
    if (!line) continue;
    const c = JSON.parse(line);
    const v = c.kind === 1 || c.kind === 2 ? Number(c.value) : c.value;
    if (!byCode.has(c.code)) byCode.set(c.code, []);
    byCode.get(c.code).push(v);
}
function rate(fn, code, values) {
    for (let i = 0; i < 2000; ++i) fn(code, values[i % values.length]);  // warm-up and compile
    let n = 0, sink = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    do {
        for (let i = 0; i < 1000; ++i, ++n) sink += fn(code, values[n % values.length]).length;
        elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < seconds);
    return sink >= 0 ? n / elapsed : 0;
}
const out = {};
for (const [code, values] of byCode) {
    out[code] = {
        ssf: rate((f, v) => SSF.format(f, v), code, values),
        numfmt: rate((f, v) => numfmt.format(f, v, { locale: 'en-US' }), code, values),
    };
}
process.stdout.write(JSON.stringify(out));
"""


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(top, "build-bench/bench/DataFormatterBench"))
    ap.add_argument("--seconds", type=float, default=0.5)
    a = ap.parse_args()
    modules = os.path.join(top, "tests", "node_modules")
    if not shutil.which("node"):
        print("SKIPPED: node (nodejs) is not installed"); return 0
    if not os.path.isdir(os.path.join(modules, "ssf")) or not os.path.isdir(os.path.join(modules, "numfmt")):
        print("SKIPPED: tests/node_modules has no ssf and numfmt (scripts/setup runs npm ci in tests/)"); return 0
    if not os.access(a.bench, os.X_OK):
        print("DataFormatterBench not found at", a.bench, "(see README.md on building the benchmarks)"); return 1
    with tempfile.TemporaryDirectory(prefix="df-peer-") as work:
        cases = os.path.join(work, "cases.jsonl")
        env = dict(os.environ, KZR_DF_BENCH_CASES=cases)
        run = subprocess.run([a.bench, "--benchmark_format=json", f"--benchmark_min_time={a.seconds}"],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
        ours = {}
        for b in json.loads(run.stdout)["benchmarks"]:
            _, mode, code = b["name"].split("/", 2)
            ours.setdefault(code, {})[mode] = b.get("items_per_second", 0.0)
        script = os.path.join(work, "loop.js")
        with open(script, "w") as f:
            f.write(NODE_LOOP)
        env = dict(os.environ, NODE_PATH=modules)
        node = subprocess.run(["node", script, cases, str(a.seconds)], env=env, stdout=subprocess.PIPE,
                              text=True, check=True)
        peers = json.loads(node.stdout)
    print(f"{'code':28} {'ours cached/s':>14} {'ours fresh/s':>13} {'ssf/s':>12} {'numfmt/s':>12} {'cached/ssf':>11}")
    for code, r in ours.items():
        p = peers.get(code, {})
        ssf = p.get("ssf", 0.0)
        ratio = r.get("cached", 0.0) / ssf if ssf else float("nan")
        print(f"{code:28} {r.get('cached', 0.0):14.0f} {r.get('fresh', 0.0):13.0f} {ssf:12.0f} "
              f"{p.get('numfmt', 0.0):12.0f} {ratio:10.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())

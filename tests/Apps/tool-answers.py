#!/usr/bin/python3
"""How every program under src/Apps answers --help, a bad option and a file
it cannot read or write: the table below, one row per program and case.

  tool-answers.py TOP NAME=PROGRAM...

--help and -h write the usage on standard output with status 0. The
measuring tools answer a bad option with status 1 and a file they cannot
read (missing, a folder, no PDF) or write with status 2, each with one line
on standard error that names the option or the file, never the fields of
the exception behind it; nothing on standard output, and no output file
left behind (not even an empty one). An encrypted document opened without
a password is said to need one, with a wrong one that the password is not
correct; text-search refuses a range past the document's last page. tesselink
keeps its own messages and statuses (README: 5 for a bad command line or an
unreadable input). The encrypted copy is made with qpdf; without qpdf the
script exits 77 (skipped), under CI=true 1."""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

# What a one-line report must not carry: the error report's fields.
INTERNAL = re.compile(r"Exception:|Message *:|Conditional expression|Version *:|Platform *:|Architecture *:|"
                      r"Filename *:|Function *:|Linenumber *:")

# How each program is called on a document: {pdf}, {xfdf} and {out} are
# filled in; out is the output file the program writes (None: standard
# output only); first is the first input the unreadable cases replace.
PROGRAMS = {
    "tesselink": {"args": ["-o", "{out}", "{pdf}"], "out": "packages"},
    "render-page": {"args": ["{pdf}", "1", "36", "{out}"], "out": "page.png"},
    "text-dump": {"args": ["{pdf}"], "out": None},
    "text-search": {"args": ["{pdf}", "Hello"], "out": None},
    "xfdf-export": {"args": ["{pdf}", "{out}"], "out": "out.xfdf"},
    "xfdf-merge": {"args": ["{pdf}", "{xfdf}", "{out}"], "out": "merged.pdf"},
    "xfdf-schema": {"args": ["{out}"], "out": "schema.xsd"},
    "annot-appearances": {"args": ["{pdf}", "{out}"], "out": "fresh.pdf"},
}

XFDF = '<?xml version="1.0" encoding="UTF-8"?><xfdf xmlns="http://ns.adobe.com/xfdf/"><annots/></xfdf>'


def no_file_writes():
    # Every write into a file fails (EFBIG) instead of ending the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))


# (case, program or None for every tool, replacements of the call's
# arguments, expected status, what the one line names, limit).
def cases(top):
    example = os.path.join(top, "examples", "simple-pdf20.pdf")
    rows = []
    for name, p in PROGRAMS.items():
        tool = name != "tesselink"
        has_input = "{pdf}" in p["args"]
        rows.append(("--help", name, ["--help"], 0, None, None))
        rows.append(("-h", name, ["-h"], 0, None, None))
        rows.append(("bad option", name, ["--bogus"] + p["args"], 1 if tool else 5, "--bogus", None))
        if has_input:
            rows.append(("missing file", name, p["args"], 2 if tool else 5, "{dir}/missing.pdf",
                         {"{pdf}": "{dir}/missing.pdf"}))
            rows.append(("no PDF", name, p["args"], 2 if tool else 5, "{dir}/not-a.pdf", {"{pdf}": "{dir}/not-a.pdf"}))
            if tool:
                rows.append(("a folder", name, p["args"], 2, "{dir}/folder", {"{pdf}": "{dir}/folder"}))
        if tool and has_input:
            rows.append(("needs a password", name, p["args"], 2, "{dir}/locked.pdf: needs a password",
                         {"{pdf}": "{dir}/locked.pdf"}))
            rows.append(("wrong password", name, ["--password", "wrong"] + p["args"], 2,
                         "{dir}/locked.pdf: the password is not correct", {"{pdf}": "{dir}/locked.pdf"}))
        if tool and p["out"]:
            # render-page: 3, the page could not be written.
            rows.append(("output folder missing", name, p["args"], 3 if name == "render-page" else 2,
                         "{dir}/nowhere/" + p["out"],
                         {"{out}": "{dir}/nowhere/" + p["out"]}))
        if name in ("xfdf-export", "xfdf-schema", "xfdf-merge", "annot-appearances"):
            rows.append(("output not writable", name, p["args"], 2, "{out}", "no file writes"))
    # The example has one page.
    for last in (["2"], ["1", "3"]):
        rows.append(("range past the last page " + "-".join(last), "text-search",
                     PROGRAMS["text-search"]["args"] + last, 2, "simple-pdf20.pdf has 1 pages", None))
    rows.append(("XFDF missing", "xfdf-merge", PROGRAMS["xfdf-merge"]["args"], 2, "{dir}/missing.xfdf",
                 {"{xfdf}": "{dir}/missing.xfdf"}))
    rows.append(("XFDF not XML", "xfdf-merge", PROGRAMS["xfdf-merge"]["args"], 2, "{dir}/not-a.pdf",
                 {"{xfdf}": "{dir}/not-a.pdf"}))
    return example, rows


def check(case, program, path, args, status, names, change, example):
    """'' when the program answered as it should, else what went wrong."""
    with tempfile.TemporaryDirectory() as scratch:
        inputs = os.path.join(scratch, "in")
        os.makedirs(os.path.join(inputs, "folder"))
        with open(os.path.join(inputs, "not-a.pdf"), "w") as f:
            f.write("no pdf\n")
        with open(os.path.join(inputs, "form.xfdf"), "w") as f:
            f.write(XFDF)
        subprocess.run(["qpdf", "--encrypt", "secret", "secret", "256", "--", example,
                        os.path.join(inputs, "locked.pdf")], check=True)
        work = os.path.join(scratch, "work")
        os.makedirs(work)
        out = PROGRAMS[program]["out"]
        fill = {"{pdf}": example, "{xfdf}": os.path.join(inputs, "form.xfdf"),
                "{out}": os.path.join(work, out) if out else ""}
        limit = None
        if change == "no file writes":
            limit = no_file_writes
        elif change:
            for key, value in change.items():
                fill[key] = value.replace("{dir}", inputs)
        argv = [path] + [fill.get(a, a) for a in args]
        names = fill["{out}"] if names == "{out}" else (names or "").replace("{dir}", inputs)
        p = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit,
                           timeout=120)
        stdout = p.stdout.decode("utf-8", "replace")
        stderr = p.stderr.decode("utf-8", "replace")
        problems = []
        if p.returncode != status:
            problems.append(f"status {p.returncode}, expected {status}")
        if status == 0:
            if not stdout.startswith(("Usage: " + program, "\n" + program)) or "Usage: " + program not in stdout:
                problems.append("no usage on standard output")
            if stderr:
                problems.append(f"standard error: {stderr!r}")
        elif program != "tesselink":
            lines = stderr.splitlines()
            if len(lines) != 1:
                problems.append(f"{len(lines)} lines on standard error: {stderr!r}")
            elif not lines[0].startswith(program + ": ") or names not in lines[0] or INTERNAL.search(lines[0]):
                problems.append(f"not one plain line naming {names}: {lines[0]!r}")
            if stdout:
                problems.append(f"standard output: {stdout!r}")
        elif names not in stdout + stderr:
            problems.append(f"{names} not named: {(stdout + stderr)!r}")
        if status != 0:
            left = sorted(os.path.relpath(os.path.join(folder, f), work)
                          for folder, _, files in os.walk(work) for f in files)
            if left:
                problems.append(f"left behind: {' '.join(left)}")
        return "; ".join(problems)


def main():
    if not shutil.which("qpdf"):
        print("missing: qpdf", file=sys.stderr)
        return 1 if os.environ.get("CI") == "true" else 77
    top = os.path.abspath(sys.argv[1])
    paths = dict(arg.split("=", 1) for arg in sys.argv[2:])
    example, rows = cases(top)
    failed = 0
    for case, program, args, status, names, change in rows:
        problem = check(case, program, paths[program], args, status, names, change, example)
        if problem:
            failed += 1
            print(f"FAIL {program} {case}: {problem}")
        else:
            print(f"ok {program} {case}")
    print(f"{len(rows) - failed} of {len(rows)} cases answered as they should")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

# What the table figures share: their command line (FLOW_RENDER [--keep
# DIR]), the skip when a tool is missing, a scratch folder and one line a
# problem.
import os
import shutil
import sys
import tempfile


def skip(why):
    """Exit 77 (1 under CI=true, where every tool must be there)."""
    print("skipped: " + why)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)


def figure_main(doc, tools, prefix, check_all):
    """check_all(tool, work, problems) in a scratch folder (kept with --keep);
    exit 0 when it found no problem."""
    if len(sys.argv) < 2:
        print(doc)
        return 1
    for t in tools:
        if not shutil.which(t):
            skip(t + " is missing")
    keep = sys.argv[sys.argv.index("--keep") + 1] if "--keep" in sys.argv else None
    work = keep or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(work, exist_ok=True)
    problems = []
    try:
        check_all(sys.argv[1], work, problems)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    for line in problems:
        print(line)
    return 1 if problems else 0

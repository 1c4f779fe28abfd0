#!/usr/bin/python3
# What an image_url of template data may reach: a loopback
# "python3 -m http.server" serves a PNG, and flow-render --template lays out
# a document whose data names it by http, as a file: URL and as a path.
#   - by default the server logs no request and the PDF holds no image;
#   - with --allow-network it logs one request and the PDF holds that image;
#   - with --allow-files the folder's file is embedded (by path and by file:
#     URL), a file outside the folder is not, and the server logs nothing.
# Each fact that differs is one line; exit 0 when all hold, 77 without the
# tools (1 under CI=true).
#   template-image-url-figure.py FLOW_RENDER
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def png(width, height):
    """A small grey PNG."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\x80" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def images_in(pdf):
    out = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True, check=True).stdout
    return len(out.splitlines()) - 2


def main():
    if len(sys.argv) != 2:
        print("usage: template-image-url-figure.py FLOW_RENDER", file=sys.stderr)
        return 2
    if not shutil.which("pdfimages"):
        print("missing: pdfimages", file=sys.stderr)
        return 1 if os.environ.get("CI") == "true" else 77
    tool = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        served = os.path.join(work, "served")
        allowed = os.path.join(work, "allowed")
        os.makedirs(served)
        os.makedirs(allowed)
        for folder in (served, allowed, work):
            with open(os.path.join(folder, "a.png"), "wb") as f:
                f.write(png(4, 3))
        log = open(os.path.join(work, "server.log"), "w+")
        server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1"],
                                  cwd=served, stdout=subprocess.PIPE, stderr=log, text=True)
        try:
            line = server.stdout.readline()
            port = re.search(r"port (\d+)", line)
            if not port:
                print("the server did not start: " + line.strip())
                return 1
            url = "http://127.0.0.1:%s/a.png" % port.group(1)

            def requests():
                time.sleep(0.2)
                log.seek(0)
                return len([entry for entry in log.read().splitlines() if '"GET ' in entry])

            def render(name, data, options):
                nodes = [{"1": 33, "Tag": key} for key in data]
                template = os.path.join(work, name + ".json")
                values = os.path.join(work, name + "-data.json")
                pdf = os.path.join(work, name + ".pdf")
                with open(template, "w") as f:
                    json.dump({"1": 8, "5": [{"1": 23, "5": nodes}]}, f)
                with open(values, "w") as f:
                    json.dump({key: {"image_url": value, "size": 40} for key, value in data.items()}, f)
                run = subprocess.run([tool, "--template", template, "--data", values] + options +
                                     ["--paginate", "-o", pdf], capture_output=True, text=True)
                if run.returncode != 0:
                    problems.append("%s: flow-render failed: %s" % (name, run.stderr.strip()))
                    return -1
                return images_in(pdf)

            every = {"http": url, "file_url": "file://" + os.path.join(allowed, "a.png"),
                     "path": os.path.join(allowed, "a.png"), "outside": os.path.join(work, "a.png")}

            def expect(what, got, wanted):
                if got != wanted:
                    problems.append("%s: %d, not %d" % (what, got, wanted))

            expect("images by default", render("default", every, []), 0)
            expect("requests by default", requests(), 0)
            expect("images with files allowed", render("files", every, ["--allow-files", allowed]), 2)
            expect("requests with files allowed", requests(), 0)
            expect("images with the network allowed", render("network", {"http": url}, ["--allow-network"]), 1)
            expect("requests with the network allowed", requests(), 1)
        finally:
            server.terminate()
            server.wait()
            log.close()
    for problem in problems:
        print(problem)
    if not problems:
        print("nothing read unless allowed; one request when the network is")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

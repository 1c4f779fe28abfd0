#!/usr/bin/env python3
"""Writes encrypted-corpus-digests.tsv: for every encrypted file of the corpus
(MANIFEST.tsv tag "enc:"), the SHA-256 and size of the decoded data of every
stream that qpdf decodes completely (Flate, LZW, ASCII85, ASCIIHex,
RunLength, crypt filters; streams left with a /Filter, such as images in
DCT, JBIG2 or JPX, are not listed), read with the manifest's password.
EncryptedCorpusTest compares our decoded data with this table.

    tests/data/SDF/encrypted-corpus-digests.py [corpus-dir] [output]

With --check, writes nothing and exits 1 when the table would change.
"""
import base64
import csv
import hashlib
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def qpdf_objects(corpus, name, password, ref_password):
    """The qpdf JSON objects of the file, trying the password and then the
    reference form (raw bytes for hex:...)."""
    attempts = [["--password=" + password]]
    if ref_password.startswith("hex:"):
        attempts.append(["--password-mode=hex-bytes", "--password=" + ref_password[4:]])
    elif ref_password:
        attempts.append(["--password=" + ref_password])
    last = None
    for args in attempts:
        run = subprocess.run(
            ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
             "--decode-level=generalized"] + args + [os.path.join(corpus, name)],
            capture_output=True, timeout=300)
        # 3: warnings; the JSON is complete.
        if run.returncode in (0, 3) and run.stdout:
            return json.loads(run.stdout)["qpdf"][1]
        last = run.stderr.decode("utf-8", "replace").strip()
    raise SystemExit("qpdf cannot read %s: %s" % (name, last))


def rows(corpus):
    with open(os.path.join(corpus, "MANIFEST.tsv"), newline="", encoding="utf-8") as f:
        manifest = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    out = []
    for entry in manifest:
        if "enc:" not in entry["tags"]:
            continue
        objects = qpdf_objects(corpus, entry["file"], entry["password"], entry["ref_password"])
        found = []
        for key, value in objects.items():
            stream = value.get("stream") if isinstance(value, dict) else None
            if stream is None or "/Filter" in stream["dict"] or "data" not in stream:
                continue
            number, generation = key[len("obj:"):].split()[:2]
            data = base64.b64decode(stream["data"])
            found.append((int(number), int(generation), hashlib.sha256(data).hexdigest(), len(data)))
        for number, generation, digest, size in sorted(found):
            out.append("%s\t%d\t%d\t%s\t%d" % (entry["file"], number, generation, digest, size))
    return out


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    check = "--check" in sys.argv[1:]
    # The corpus: as given, else KZR_CORPUS_DIR, else shared/corpus beside the checkout.
    beside = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "shared", "corpus"))
    corpus = args[0] if args else (os.environ.get("KZR_CORPUS_DIR") or beside)
    target = args[1] if len(args) > 1 else os.path.join(HERE, "encrypted-corpus-digests.tsv")
    version = subprocess.run(["qpdf", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    text = "\n".join(
        ["# Decoded stream data of the corpus's encrypted files: file, object, generation, SHA-256, size.",
         "# Written by tests/data/SDF/encrypted-corpus-digests.py from %s; do not edit." % version]
        + rows(corpus)) + "\n"
    if check:
        with open(target, encoding="utf-8") as f:
            old = [l for l in f.read().splitlines() if not l.startswith("#")]
        new = [l for l in text.splitlines() if not l.startswith("#")]
        if old != new:
            for line in sorted(set(old) ^ set(new))[:40]:
                print(("only in table: " if line in old else "only from qpdf: ") + line)
            sys.exit(1)
        return
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""What ./run and ./test set up, checked in a copy of the two commands and
their scripts (in a folder whose name has a space) with stub commands in
front of PATH: dpkg-query answers from a list of installed packages,
apt-get, sudo, locale-gen, npm, cmake and ctest only note their arguments,
and build/src/Apps/tesselink is a stub. Nothing is installed or built.

  setup-test.py TOP

./run must install only the converter's part of scripts/debian-packages.txt
and never call npm (a machine that cannot reach the npm registry still
converts); ./test installs every package, downloads the CJK font packages
the fontconfig comparison unpacks (never installing them) and runs npm ci
in tests/."""
import os
import shutil
import subprocess
import sys
import tempfile

# Packages a Release build of tesselink cannot do without (cmake's
# find_package and pkg-config calls, the data read at build time), or the
# converter uses when it runs: ./run must install them on a fresh machine.
CONVERTER_NEEDS = {
    "toolchain and build tools": ["g++", "cmake", "ninja-build", "pkg-config"],
    "the include checks of every module's build": ["python3"],
    "the built-in resource PDF, built from installed data": ["fonts-urw-base35", "python-matplotlib-data",
                                                             "poppler-data"],
    "the form-script engine, built from its amalgamated source": ["duktape-dev"],
    "libraries found by cmake/Dependencies.cmake": [
        "libboost-dev", "libboost-program-options-dev", "libboost-regex-dev", "libstb-dev", "libxxhash-dev",
        "libicu-dev", "zlib1g-dev", "lzma-dev", "libbrotli-dev", "libssl-dev", "libcurl4-openssl-dev",
        "rapidjson-dev", "libfreetype-dev", "libfontconfig-dev", "liblcms2-dev", "libexempi-dev",
        "libharfbuzz-dev", "libagg-dev", "libtbb-dev", "libjpeg62-turbo-dev", "libpng-dev", "libtiff-dev",
        "libgif-dev", "libopenjp2-7-dev", "libjbig2dec0-dev", "libleptonica-dev", "libjxr-dev",
        "libexpat1-dev"],
    "static archives linked in place of shared libraries": ["liblerc-dev", "libzstd-dev", "liblzma-dev",
                                                            "libjbig-dev", "libdeflate-dev", "libwebp-dev"],
    "libraries opened at first use": ["libcurl4", "libharfbuzz0b", "libjxr0"],
    "the number format of the text fields a rendered page draws": ["locales"],
}
# Packages only tests, benchmarks, fuzz builds or comparison scripts use.
TESTS_ONLY = ["nodejs", "npm", "libgtest-dev", "libgmock-dev", "libbenchmark-dev", "clang", "libclang-rt-14-dev",
              "gperf", "unicode-data", "node-color-name", "qpdf", "poppler-utils", "mupdf-tools", "ghostscript",
              "pdftk-java", "libgxps-utils", "python3-pikepdf", "python3-pdfminer"]
# Downloaded and unpacked for the tests, not installed (scripts/fc-compare).
CJK_FONTS = ["fonts-droid-fallback", "fonts-arphic-uming"]

STUB = """#!/bin/sh
printf '%s' "$(basename "$0")" >> "$STUB_LOG"
for a in "$@"; do printf ' %s' "$a" >> "$STUB_LOG"; done
printf '\\n' >> "$STUB_LOG"
"""
STUBS = {
    "apt-get": STUB,
    "locale-gen": STUB,
    "sudo": STUB + 'exec "$@"\n',
    "ctest": STUB,
    # Both locales the set-up generates are there, so /etc/locale.gen is
    # never touched.
    "locale": "#!/bin/sh\nprintf 'C\\nC.utf8\\nPOSIX\\nde_DE.utf8\\nen_US.utf8\\n'\n",
    "dpkg-query": """#!/bin/sh
for pkg; do :; done
if grep -qx -e '\\*' -e "$pkg" "$STUB_INSTALLED"; then printf 'install ok installed'; exit 0; fi
exit 1
""",
    # npm ci fails, as without the registry, unless the case lets it pass.
    "npm": STUB + '[ "$STUB_NPM" = pass ] || exit 1\n[ "$1" = ci ] && mkdir -p node_modules\nexit 0\n',
    "cmake": STUB + """while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then mkdir -p "$2"; fi
  shift
done
""",
}


def listed_packages(path, part=None):
    """The list's packages: those of the converter and tests parts, or with
    `part` those of that part only (e.g. "emf-compare", which neither
    command installs)."""
    names = []
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#[") and "]" in line:
                current = line[2:line.index("]")]
                continue
            name = line.split("#", 1)[0].strip()
            wanted = current == part if part else current in ("converter", "tests")
            if name and wanted and name not in names:
                names.append(name)
    return names


class Checkout:
    def __init__(self, top, scratch):
        self.root = os.path.join(scratch, "a checkout")
        os.makedirs(os.path.join(self.root, "scripts"))
        os.makedirs(os.path.join(self.root, "tests"))
        for name in ("run", "test", "scripts/setup", "scripts/build-env.sh", "scripts/debian-packages.txt",
                     "scripts/fc-compare", "tests/package.json", "tests/package-lock.json"):
            shutil.copy2(os.path.join(top, name), os.path.join(self.root, name))
        program = os.path.join(self.root, "build", "src", "Apps")
        os.makedirs(program)
        self.bin = os.path.join(scratch, "bin")
        os.makedirs(self.bin)
        self._write(os.path.join(program, "tesselink"), STUB)
        for name, text in STUBS.items():
            self._write(os.path.join(self.bin, name), text)
        self.log = os.path.join(scratch, "calls.log")
        self.installed = os.path.join(scratch, "installed.txt")

    @staticmethod
    def _write(path, text):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run(self, command, installed, npm="fail"):
        """(status, output, calls): calls maps a stub's name to the argument
        lists it was called with."""
        with open(self.installed, "w", encoding="utf-8") as f:
            f.write("\n".join(installed) + "\n")
        open(self.log, "w").close()
        shutil.rmtree(os.path.join(self.root, "tests", "node_modules"), ignore_errors=True)
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""), STUB_LOG=self.log,
                   STUB_INSTALLED=self.installed, STUB_NPM=npm)
        p = subprocess.run(command, cwd=self.root, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=120)
        calls = {}
        with open(self.log, encoding="utf-8") as f:
            for line in f:
                words = line.split()
                if words:
                    calls.setdefault(words[0], []).append(words[1:])
        return p.returncode, p.stdout.decode("utf-8", "replace"), calls


def apt_packages(calls, verb):
    """The packages of the apt-get calls of that verb (install, download)."""
    names = []
    for args in calls.get("apt-get", []):
        if args and args[0] == verb:
            names += [a for a in args[1:] if not a.startswith("-")]
    return names


def check_run(checkout, everything):
    failures = []
    status, output, calls = checkout.run(["./run", "--version"], installed=[])
    packages = apt_packages(calls, "install")
    if status != 0:
        failures.append(f"./run ended with status {status}: {output.strip()}")
    if "npm" in calls:
        failures.append(f"./run called npm: {calls['npm']}")
    if calls.get("tesselink") != [["--version"]]:
        failures.append(f"./run did not run the program once with --version: {calls.get('tesselink')}")
    for reason, names in CONVERTER_NEEDS.items():
        absent = [n for n in names if n not in packages]
        if absent:
            failures.append(f"./run does not install {' '.join(absent)} ({reason})")
    extra = [n for n in packages if n in TESTS_ONLY or n not in everything]
    if extra:
        failures.append(f"./run installs packages only the tests need: {' '.join(extra)}")
    downloaded = apt_packages(calls, "download")
    if downloaded:
        failures.append(f"./run downloads packages only the tests need: {' '.join(downloaded)}")

    status, output, calls = checkout.run(["./run", "--version"], installed=["*"])
    if status != 0 or "apt-get" in calls or "npm" in calls:
        failures.append(f"./run with every package installed: status {status}, calls {sorted(calls)}")
    return failures


def check_test(checkout, everything):
    failures = []
    status, output, calls = checkout.run(["./test"], installed=[], npm="pass")
    packages = apt_packages(calls, "install")
    # The npm stub on PATH serves for Debian's npm package.
    wanted = [n for n in everything if n != "npm"]
    if status != 0:
        failures.append(f"./test ended with status {status}: {output.strip()}")
    if set(packages) != set(wanted):
        failures.append("./test does not install the whole list: missing "
                        f"{' '.join(sorted(set(wanted) - set(packages)))}, extra "
                        f"{' '.join(sorted(set(packages) - set(wanted)))}")
    if ["ci", "--no-audit", "--no-fund", "--loglevel=error"] not in calls.get("npm", []):
        failures.append(f"./test did not run npm ci: {calls.get('npm')}")
    downloaded = apt_packages(calls, "download")
    if sorted(downloaded) != sorted(CJK_FONTS):
        failures.append(f"./test does not download {' '.join(CJK_FONTS)}: {downloaded}")
    if set(CJK_FONTS) & set(packages):
        failures.append("./test installs the CJK font packages it should only unpack")

    status, output, calls = checkout.run(["./test"], installed=["*"])
    if status != 1 or "setup: npm ci in tests/ failed" not in output or "ctest" in calls:
        failures.append(f"./test with a failing npm ci: status {status}, calls {sorted(calls)}: {output.strip()}")

    # The comparison script's heavy part is installed by it alone, whole.
    emf = listed_packages(os.path.join(checkout.root, "scripts", "debian-packages.txt"), "emf-compare")
    status, output, calls = checkout.run(["scripts/setup", "--emf-compare"], installed=[])
    packages = apt_packages(calls, "install")
    if status != 0 or not emf or set(packages) != set(emf) or "npm" in calls:
        failures.append(f"scripts/setup --emf-compare: status {status}, installs {packages}, wants {emf}: "
                        f"{output.strip()}")
    return failures


def main():
    top = os.path.abspath(sys.argv[1])
    everything = listed_packages(os.path.join(top, "scripts", "debian-packages.txt"))
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        checkout = Checkout(top, scratch)
        for name, check in (("run", check_run), ("test", check_test)):
            failures = check(checkout, everything)
            for failure in failures:
                print(f"FAIL {name}: {failure}")
            if not failures:
                print(f"ok {name}")
            failed += len(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

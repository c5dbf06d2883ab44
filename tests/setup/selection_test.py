#!/usr/bin/python3
"""What ./test.sh builds and sets up for a selection of tests: the real test.sh in a scratch
checkout whose scripts only record what they are asked to do, with a few made-up tests in each
configuration. A selection of native tests only builds the native configuration and makes no
Wine set-up; every other selection, and no selection, builds both and makes it.

    selection_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean

TESTS = {
    "native": [("native.Codec.RoundTrip", "native"), ("native.MailText.Parse", "native")],
    "win": [("wine.codec_tests", "wine"), ("wine.inet_mail_tests", "wine"),
            ("e2e.net.mail_steps", "e2e"), ("setup.mail_servers_deep_checkout", "setup")],
}

# Stand-ins of the scripts test.sh calls. build.sh makes the made-up tests of a configuration
# when it configures it.
BUILD_SH = r"""#!/usr/bin/env bash
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TV_BUILD:-$root/build}
echo "build.sh $* in ${build#$root/}" >> "$TV_SELECTION_LOG"
configs=()
for a in "$@"; do
  case $a in native|win) configs+=("$a") ;; esac
done
for c in "${configs[@]}"; do
  mkdir -p "$build/$c"
  cp "$root/tests.$c" "$build/$c/CTestTestfile.cmake"
done
printf 'subdirs("native" "win")\n' > "$build/CTestTestfile.cmake"
"""
ENV_SH = r"""TV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TV_BUILD=${TV_BUILD:-$TV_ROOT/build}
tv_ensure_display() { echo "display" >> "$TV_SELECTION_LOG"; }
tv_stop_session() { :; }
"""
RECORD_SH = """#!/bin/sh
echo "%s" >> "$TV_SELECTION_LOG"
"""

ALL = {name for c in TESTS.values() for name, _ in c}
NATIVE = {name for name, _ in TESTS["native"]}
NATIVE_ONLY = ["native in build", "--configure-only win in scratch"]
BOTH = ["native in build", "native win in build"]
CASES = [
    # (arguments, the Windows configuration made before, what runs as "build.sh ..." lines,
    #  Wine set-up made, tests run)
    (["-R", "native."], False, NATIVE_ONLY, False, NATIVE),
    (["-L", "native"], False, NATIVE_ONLY, False, NATIVE),
    (["-R", "native.Codec"], False, NATIVE_ONLY, False, {"native.Codec.RoundTrip"}),
    # A checkout that has the Windows configuration lists its tests from there.
    (["-R", "native."], True, ["native in build", "--configure-only win in build"], False, NATIVE),
    (["-R", "[Cc]odec"], False, NATIVE_ONLY + ["native win in build"], True,
     {"native.Codec.RoundTrip", "wine.codec_tests"}),
    (["-R", "mail"], False, BOTH, True,
     {"wine.inet_mail_tests", "e2e.net.mail_steps", "setup.mail_servers_deep_checkout"}),
    (["-L", "wine"], False, BOTH, True, {"wine.codec_tests", "wine.inet_mail_tests"}),
    (["-R", "nothing.matches"], False, BOTH, True, set()),
    ([], False, ["native win in build"], True, ALL),
]


def ctest_file(tests):
    return "".join('add_test(%s "true")\nset_tests_properties(%s PROPERTIES LABELS "%s")\n'
                   % (name, name, label) for name, label in tests)


def make_checkout(source, top, configured):
    os.makedirs(os.path.join(top, "scripts"))
    if configured:
        os.makedirs(os.path.join(top, "build", "win"))
        open(os.path.join(top, "build", "win", "CMakeCache.txt"), "w").close()
    os.makedirs(os.path.join(top, "bin"))
    shutil.copy(os.path.join(source, "test.sh"), top)
    files = {
        "scripts/build.sh": BUILD_SH,
        "scripts/env.sh": ENV_SH,
        "scripts/install-packages.sh": "#!/bin/sh\n",
        "scripts/wine-setup.sh": RECORD_SH % "wine-setup",
        "bin/wineserver": RECORD_SH % "wineserver",
        "tests.native": ctest_file(TESTS["native"]),
        "tests.win": ctest_file(TESTS["win"]),
    }
    for name, text in files.items():
        path = os.path.join(top, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)


def run_case(source, args, configured):
    """(build.sh lines with the scratch folder named "scratch", Wine set-up made, tests run)."""
    top = tempfile.mkdtemp(prefix="tv-selection-")
    try:
        make_checkout(source, top, configured)
        log = os.path.join(top, "log")
        open(log, "w").close()
        env = dict(os.environ, TV_SELECTION_LOG=log,
                   PATH=os.path.join(top, "bin") + os.pathsep + os.environ["PATH"])
        env.pop("TV_BUILD", None)
        out = subprocess.run([os.path.join(top, "test.sh")] + args, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120)
        said = out.stdout.decode(errors="replace")
        with open(log) as f:
            lines = f.read().split("\n")
        builds = []
        for line in lines:
            if line.startswith("build.sh "):
                what, _, where = line[len("build.sh "):].rpartition(" in ")
                builds.append("%s in %s" % (what, "build" if where == "build" else "scratch"))
        ran = {line.split(": ", 1)[1].split()[0] for line in said.split("\n")
               if " Test " in line and "Passed" in line}
        wine = "wine-setup" in lines
        return builds, wine, ran, said
    finally:
        shutil.rmtree(top, ignore_errors=True)


def main(source):
    failures = 0
    for args, configured, builds, wine, ran in CASES:
        got_builds, got_wine, got_ran, said = run_case(source, args, configured)
        if (got_builds, got_wine, got_ran) != (builds, wine, ran):
            failures += 1
            print("./test.sh %s:\n  builds %r, want %r\n  Wine set-up %s, want %s\n"
                  "  ran %r, want %r\n%s" % (" ".join(args), got_builds, builds, got_wine, wine,
                                             sorted(got_ran), sorted(ran), said))
    if not failures:
        print("%d selections build and set up what they run" % len(CASES))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1])))

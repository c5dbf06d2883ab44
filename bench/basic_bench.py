"""Times the same two loops in our BASIC engine (native and under Wine) and in this Python.
Called by basic_bench.sh: basic_bench.py WORKDIR ROUNDS NATIVE_EXE WIN_EXE WINE_RUN"""

import os
import subprocess
import sys
import time

LOOPS = {
    "1,000,000 integer additions": (
        "s = 0\r\nFor i = 1 To 1000000\r\n    s = s + 1\r\nNext\r\nPrint s\r\n",
        "s = 0\nfor i in range(1, 1000001):\n    s = s + 1\nprint(s)\n"),
    "100,000 text concatenations": (
        "s = \"\"\r\nFor i = 1 To 100000\r\n    s = s & \"x\"\r\nNext\r\nPrint Len(s)\r\n",
        "s = \"\"\nfor i in range(1, 100001):\n    s = s + \"x\"\nprint(len(s))\n"),
}


def engine_seconds(cmd):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return float([l for l in out.splitlines() if l.startswith("seconds ")][-1].split()[1])


def python_seconds(path):
    start = time.perf_counter()
    subprocess.run([sys.executable, path], check=True, capture_output=True)
    # Interpreter start-up is not part of the loop: measured apart and taken off.
    return time.perf_counter() - start


def main():
    work, rounds, native, win, wine_run = sys.argv[1], int(sys.argv[2]), *sys.argv[3:6]
    empty = os.path.join(work, "empty.py")
    open(empty, "w").close()
    startup = min(python_seconds(empty) for _ in range(rounds))
    print("%-30s %10s %10s %10s %8s %8s" % ("loop", "python s", "native s", "wine s",
                                           "native/py", "wine/py"))
    for name, (bas, py) in LOOPS.items():
        bas_path = os.path.join(work, "loop.bas")
        py_path = os.path.join(work, "loop.py")
        with open(bas_path, "w", newline="") as f:
            f.write(bas)
        with open(py_path, "w") as f:
            f.write(py)
        p = min(python_seconds(py_path) for _ in range(rounds)) - startup
        n = min(engine_seconds([native, bas_path]) for _ in range(rounds))
        w = min(engine_seconds([wine_run, win, "Z:" + bas_path.replace("/", "\\")])
                for _ in range(rounds))
        print("%-30s %10.3f %10.3f %10.3f %8.1f %8.1f" % (name, p, n, w, n / p, w / p))


if __name__ == "__main__":
    main()

"""Times the same loops in our BASIC engine (native and under Wine), in yabasic and in
Python 3, in paired rounds: each round runs every program once, one after the other, so a
change in the machine's load touches all of them alike.
Called by basic_bench.sh: basic_bench.py WORKDIR ROUNDS EXTRA_LOAD NATIVE_EXE WIN_EXE WINE_RUN
(EXTRA_LOAD: so many `yes >/dev/null` run beside the rounds, to measure under a load of our own
making on top of the machine's)."""

import os
import statistics
import subprocess
import sys
import time

N = 1000000

# The three programs our engine is held to (at least as fast as yabasic under Wine), exactly as
# a script writes them, each with yabasic's own spelling of it.
GOALS = {
    "goal: loop of sums and a short text": (
        "s = 0\r\n"
        "t = \"\"\r\n"
        "For i = 1 To 1000000\r\n"
        "    s = s + (i Mod 7) * 3\r\n"
        "    t = t & Chr(65 + i Mod 26)\r\n"
        "    If Len(t) > 10 Then t = Right(t, 10)\r\n"
        "Next\r\n",
        "s = 0\n"
        "t$ = \"\"\n"
        "for i = 1 to 1000000\n"
        "  s = s + mod(i, 7) * 3\n"
        "  t$ = t$ + chr$(65 + mod(i, 26))\n"
        "  if len(t$) > 10 then t$ = right$(t$, 10) endif\n"
        "next i\n",
        None),
    "goal: Fib(25)": (
        "Function Fib(n)\r\n"
        "    If n < 2 Then\r\n"
        "        Fib = n\r\n"
        "    Else\r\n"
        "        Fib = Fib(n - 1) + Fib(n - 2)\r\n"
        "    End If\r\n"
        "End Function\r\n"
        "Print Fib(25)\r\n",
        "sub fib(n)\n"
        "  if n < 2 return n\n"
        "  return fib(n - 1) + fib(n - 2)\n"
        "end sub\n"
        "print fib(25)\n",
        None),
    "goal: array of a million": (
        "Dim a(1000000)\r\n"
        "For i = 1 To 1000000\r\n"
        "    a(i) = i Mod 1000\r\n"
        "Next\r\n"
        "s = 0\r\n"
        "For i = 1 To 1000000\r\n"
        "    s = s + a(i)\r\n"
        "Next\r\n",
        "dim a(1000000)\n"
        "for i = 1 to 1000000\n"
        "  a(i) = mod(i, 1000)\n"
        "next i\n"
        "s = 0\n"
        "for i = 1 to 1000000\n"
        "  s = s + a(i)\n"
        "next i\n",
        None),
}

# name: (our BASIC, yabasic or None, Python). Python's loops stand in a function, where its
# variables are fastest (and where it grows a text in place; at the top level it copies it).
LOOPS = {
    "mixed: arithmetic and a short text": (
        "s = 0\r\nFor i = 1 To %d\r\n    s = s + (i Mod 7) * 3\r\n    t = \"n\" & (i Mod 10)\r\n"
        "Next\r\nPrint s; t\r\n" % N,
        "s = 0\nfor i = 1 to %d\n  s = s + mod(i, 7) * 3\n  t$ = \"n\" + str$(mod(i, 10))\n"
        "next i\nprint s, t$\n" % N,
        "def main():\n    s = 0\n    for i in range(1, %d + 1):\n        s = s + (i %% 7) * 3\n"
        "        t = \"n\" + str(i %% 10)\n    print(s, t)\nmain()\n" % N),
    "integer additions": (
        "s = 0\r\nFor i = 1 To %d\r\n    s = s + 1\r\nNext\r\nPrint s\r\n" % N,
        "s = 0\nfor i = 1 to %d\n  s = s + 1\nnext i\nprint s\n" % N,
        "def main():\n    s = 0\n    for i in range(1, %d + 1):\n        s = s + 1\n    print(s)\n"
        "main()\n" % N),
    # yabasic copies the whole text on every append: a million would take minutes.
    "appends of an expression": (
        "t = \"\"\r\nFor i = 1 To %d\r\n    t = t & Chr(65 + i Mod 26)\r\nNext\r\nPrint Len(t)\r\n" % N,
        None,
        "def main():\n    t = \"\"\n    for i in range(1, %d + 1):\n        t = t + chr(65 + i %% 26)\n"
        "    print(len(t))\nmain()\n" % N),
}


def engine_seconds(cmd):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return float([l for l in out.splitlines() if l.startswith("seconds ")][-1].split()[1])


def wall_seconds(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, capture_output=True)
    return time.perf_counter() - start


def write(path, text):
    with open(path, "w", newline="") as f:
        f.write(text)
    return path


def load():
    return "%.1f" % os.getloadavg()[0]


def main():
    work, rounds, extra = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    native, win, wine_run = sys.argv[4:7]
    hogs = [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL) for _ in range(extra)]
    try:
        run(work, rounds, extra, native, win, wine_run)
    finally:
        for h in hogs:
            h.kill()
            h.wait()


def run(work, rounds, extra, native, win, wine_run):
    # Start-up of the other interpreters is not part of a loop: measured apart and taken off.
    empty_py = write(os.path.join(work, "empty.py"), "")
    empty_yab = write(os.path.join(work, "empty.yab"), "")
    py_start = min(wall_seconds([sys.executable, empty_py]) for _ in range(3))
    yab_start = min(wall_seconds(["yabasic", empty_yab]) for _ in range(3))
    print("%d paired rounds; medians in seconds; x = the other's time / ours (1.0 = as fast); "
          "%d yes >/dev/null beside them" % (rounds, extra))
    print("%-36s %8s %8s %8s %8s %9s %9s %9s %11s" % (
        "loop", "yabasic", "python", "native", "wine", "wine/yab", "wine/py", "native/py",
        "load"))
    for name, (bas, yab, py) in list(GOALS.items()) + list(LOOPS.items()):
        load_before = load()
        bas_path = write(os.path.join(work, "loop.bas"), bas)
        py_path = write(os.path.join(work, "loop.py"), py) if py else None
        yab_path = write(os.path.join(work, "loop.yab"), yab) if yab else None
        t = {"yab": [], "py": [], "native": [], "wine": []}
        for _ in range(rounds):
            if yab_path:
                t["yab"].append(wall_seconds(["yabasic", yab_path]) - yab_start)
            if py_path:
                t["py"].append(wall_seconds([sys.executable, py_path]) - py_start)
            t["native"].append(engine_seconds([native, bas_path]))
            t["wine"].append(engine_seconds([wine_run, win, "Z:" + bas_path.replace("/", "\\")]))
        med = {k: statistics.median(v) if v else None for k, v in t.items()}

        def ratio(other, ours):
            if not t[other]:
                return "-"
            return "%.2fx" % statistics.median(a / b for a, b in zip(t[other], t[ours]))

        def shown(k):
            return "%.3f" % med[k] if med[k] is not None else "-"

        print("%-36s %8s %8s %8s %8s %9s %9s %9s %11s" % (
            name, shown("yab"), shown("py"), shown("native"), shown("wine"),
            ratio("yab", "wine"), ratio("py", "wine"), ratio("py", "native"),
            load_before + "-" + load()), flush=True)


if __name__ == "__main__":
    main()

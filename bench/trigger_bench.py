"""Trigger benchmarks, run by hand (not by CI): the real Taskvane.exe under Wine.

    bench/trigger_bench.sh hotkey [runs]   a hotkey pressed by SendInput to "Task Started"
    bench/trigger_bench.sh window [runs]   a window with a watched title shown to "Task Started"
    bench/trigger_bench.sh [runs]          both

Each run (default 50) measures from the moment tvclient pressed the key or showed the window
(it prints the time, read from the same clock as the host's) to the moment the run's "Task
Started" line appeared in the log file, watched every 2 ms. Runs follow one another once the
run before has ended. Reports the median and the worst.
"""

import datetime
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from tvharness import (CLIENT_EXE, Launcher, RunFolder, task, wait_for,  # noqa: E402
                       write_tasks)

TITLE = "Taskvane Bench Window"


def started_lines(folder, name):
    try:
        with open(folder.log, "rb") as f:
            return f.read().count((name + "::Task Started").encode())
    except FileNotFoundError:
        return 0


def ended_lines(folder, name):
    try:
        with open(folder.log, "rb") as f:
            return f.read().count(('Task "%s" Ended.' % name).encode())
    except FileNotFoundError:
        return 0


def timed(folder, name, args, n):
    """Starts tvclient with args and returns the ms from its "at" time to the n-th start."""
    out_path = folder.file("client.out")
    with open(out_path, "wb") as out:
        proc = subprocess.Popen(["wine", CLIENT_EXE] + args, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        end = time.time() + 30
        seen = None
        while time.time() < end:
            if started_lines(folder, name) >= n:
                seen = time.time()
                break
            time.sleep(0.002)
        proc.wait(timeout=30)
    with open(out_path, "rb") as f:
        at = [l for l in f.read().decode("latin-1").split() if l.isdigit()]
    if seen is None or not at:
        raise RuntimeError("run %d of %s did not start" % (n, name))
    return seen * 1000 - int(at[0])


def bench(kind, runs):
    f = RunFolder("trigger_bench_" + kind)
    later = datetime.datetime.now() + datetime.timedelta(days=30)
    if kind == "hotkey":
        write_tasks(f.tasks, [task("Hot", later, trigger=8, hotkey="%^f11")])
        args = ["press", "Ctrl+Alt+F11"]
        name = "Hot"
    else:
        write_tasks(f.tasks, [task("Seen", later, trigger=4, title=TITLE)])
        args = ["window", TITLE, "1200"]
        name = "Seen"
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()
    times = []
    try:
        for n in range(1, runs + 1):
            times.append(timed(f, name, args, n))
            wait_for(lambda: ended_lines(f, name) >= n, 15, "run %d to end" % n, interval=0.01)
    finally:
        launcher.stop()
    times.sort()
    print("%-6s runs %d  median %.0f ms  worst %.0f ms  best %.0f ms" %
          (kind, runs, statistics.median(times), times[-1], times[0]), flush=True)


def main(argv):
    kinds = [a for a in argv[1:] if a in ("hotkey", "window")] or ["hotkey", "window"]
    numbers = [int(a) for a in argv[1:] if a.isdigit()]
    runs = numbers[0] if numbers else 50
    for kind in kinds:
        bench(kind, runs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

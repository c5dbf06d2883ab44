"""The engine's three goal programs as users meet them: each a SCRIPT step of a task of the
real Taskvane.exe (as built by ./scripts/build.sh win, its own flags), paired with yabasic.
Run by hand through script_bench.sh:

    bench/script_bench.sh [rounds, default 10] [extra load, default 0]

An extra load of N runs N `yes >/dev/null` beside the rounds. One launcher runs for all
rounds, with LEGACY.BAS in its program folder as shipped. Each round runs every program once
in yabasic (its start-up, an empty script, taken off) and then, by the DDE macro "LAUNCH: ",
as the task's SCRIPT step; the script's own run is timed inside the script with Timer, from
its first statement to its last (the time a user's script takes; the engine's set-up and
LEGACY.BAS are outside it). Prints per program the medians, the median of the per-round
ratios (yabasic's time over ours: 1.0 is as fast, more is faster) and the load average
(`uptime`) when its rounds began and ended.
"""

import datetime
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from basic_bench import GOALS, wall_seconds, write  # noqa: E402
from tvharness import (Launcher, RunFolder, client_ok, task, wait_for, winpath,  # noqa: E402
                       write_tasks)

LEGACY = os.path.join(HERE, "..", "basic", "LEGACY.BAS")


def timed(program, out):
    """The program between two readings of Timer; the difference is appended to out (a day
    boundary inside the run is allowed for)."""
    return ("t0Bench = Timer\r\n" + program +
            "t1Bench = Timer - t0Bench\r\n"
            "If t1Bench < 0 Then t1Bench = t1Bench + 86400\r\n"
            "Open \"%s\" For Append As #9\r\n"
            "Print #9, t1Bench\r\n"
            "Close #9\r\n" % winpath(out))


def times_in(path):
    try:
        with open(path) as f:
            return [float(l) for l in f.read().split()]
    except FileNotFoundError:
        return []


def uptime_load():
    return "%.1f" % os.getloadavg()[0]


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    extra = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    f = RunFolder("bench_script")
    write(f.file("LEGACY.BAS"), open(LEGACY, newline="").read())
    programs = []
    for n, (name, (bas, yab, _)) in enumerate(GOALS.items()):
        out = f.file("times%d.txt" % n)
        script = write(f.file("goal%d.bas" % n), timed(bas, out))
        programs.append((name, "Goal %d" % n, script, write(f.file("goal%d.yab" % n), yab), out))
    write_tasks(f.tasks, [task(t, datetime.datetime(2031, 1, 1), trigger=0,
                               steps=['SCRIPT: "%s"' % winpath(s)]) for _, t, s, _, _ in programs])
    f.prepare_registry(threshold=1)
    launcher = Launcher(f)
    launcher.wait_started(120)
    empty = write(f.file("empty.yab"), "")
    yab_start = min(wall_seconds(["yabasic", empty]) for _ in range(3))
    hogs = [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL) for _ in range(extra)]
    try:
        print("%d paired rounds, %d yes >/dev/null beside them; medians in seconds; x = yabasic's "
              "time / ours (1.0 = as fast)" % (rounds, extra))
        print("%-36s %8s %9s %9s %9s %11s" % ("program", "yabasic", "SCRIPT", "x median", "x range",
                                             "load"))
        for name, task_name, _, yab, out in programs:
            load_before = uptime_load()
            yabs, ours = [], []
            for r in range(rounds):
                yabs.append(wall_seconds(["yabasic", yab]) - yab_start)
                client_ok("dde", "Taskvane", "System", "LAUNCH: " + task_name)
                got = wait_for(lambda: len(times_in(out)) > r and times_in(out), 120,
                               "the script's time", interval=0.05)
                ours.append(got[r])
                # The run has ended before the next round's yabasic starts.
                f.wait_log('%s::Task "%s" Ended.' % (task_name, task_name), count=r + 1)
            ratios = [y / o for y, o in zip(yabs, ours)]
            print("%-36s %8.3f %9.3f %8.2fx %4.2f-%4.2f %11s" % (
                name, statistics.median(yabs), statistics.median(ours), statistics.median(ratios),
                min(ratios), max(ratios), load_before + "-" + uptime_load()), flush=True)
            print("    SCRIPT rounds: " + " ".join("%.3f" % o for o in ours), flush=True)
    finally:
        for h in hogs:
            h.kill()
            h.wait()
        launcher.stop()


if __name__ == "__main__":
    main()

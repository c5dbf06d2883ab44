"""How long a stop takes to end a script of heavy statements in the real Taskvane.exe (as built
by ./scripts/build.sh win, or the one TV_LAUNCHER_EXE names), paired with the same loop with a
DoEvents in it, the way users got such a loop to stop. Run by hand through
script_stop_bench.sh:

    bench/script_stop_bench.sh [rounds, default 5] [extra load, default 0] [characters, default 2000000]

An extra load of N runs N `yes >/dev/null` beside the rounds. One launcher runs for all
rounds. Each round starts each of the two tasks by the DDE macro "LAUNCH: "; its script times
one `t = Replace(big, "a", "b")` over a text of the given length (Timer before and after),
then loops on that statement (for minutes, if left alone); once the loop has begun the task
is stopped by the DDE macro "KILL: ", and the time from the start of the test client that
sends it to the run's end line in the log is taken, the log looked at every 20 ms. Prints per
task the median and range of those times, the median time the client took to send the macro
and end (under Wine most of it is the client's own start and end: a stop cannot be seen
faster than that here), the median time of one statement (a stop lands inside one, which runs
to its end) and the load average (`uptime`) when its rounds began and ended.
"""

import datetime
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from basic_bench import load, write  # noqa: E402
from script_bench import times_in  # noqa: E402
from tvharness import Launcher, RunFolder, client_ok, task, wait_for, winpath, write_tasks  # noqa: E402


def script(chars, started, statement_times, do_events):
    return ("big = String(%d, \"a\")\r\n"
            "t0 = Timer\r\n"
            "t = Replace(big, \"a\", \"b\")\r\n"
            "t1 = Timer - t0\r\n"
            "If t1 < 0 Then t1 = t1 + 86400\r\n"
            "Open \"%s\" For Append As #9\r\n"
            "Print #9, t1\r\n"
            "Close #9\r\n"
            "Open \"%s\" For Output As #9\r\n"
            "Close #9\r\n"
            "For i = 1 To 1000000\r\n"
            "    t = Replace(big, \"a\", \"b\")\r\n"
            "%s"
            "Next\r\n" % (chars, winpath(statement_times), winpath(started),
                          "    DoEvents\r\n" if do_events else ""))


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    extra = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    chars = int(sys.argv[3]) if len(sys.argv) > 3 else 2000000
    f = RunFolder("bench_script_stop")
    tasks = []
    for name, do_events in (("Heavy", False), ("HeavyDoEvents", True)):
        started, times = f.file(name + ".started"), f.file(name + ".times")
        path = write(f.file(name + ".bas"), script(chars, started, times, do_events))
        tasks.append((name, started, times, path))
    write_tasks(f.tasks, [task(n, datetime.datetime(2031, 1, 1), trigger=0,
                               steps=['SCRIPT: "%s"' % winpath(p)]) for n, _, _, p in tasks])
    f.prepare_registry(threshold=1)
    launcher = Launcher(f)
    launcher.wait_started(120)
    hogs = [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL) for _ in range(extra)]
    try:
        print("%s: %d paired rounds, %d yes >/dev/null beside them, Replace over %d characters; "
              "seconds" % (os.path.basename(os.environ["TV_LAUNCHER_EXE"]), rounds, extra, chars))
        print("%-14s %13s %15s %10s %10s %11s" % ("task", "stop median", "stop range", "dde call",
                                                 "statement", "load"))
        stops = {name: [] for name, _, _, _ in tasks}
        calls = {name: [] for name, _, _, _ in tasks}
        load_before = load()
        for r in range(rounds):
            for name, started, _, _ in tasks:
                if os.path.exists(started):
                    os.remove(started)
                client_ok("dde", "Taskvane", "System", "LAUNCH: " + name)
                wait_for(lambda: os.path.exists(started), 120, name + "'s loop to begin",
                         interval=0.05)
                asked = time.perf_counter()
                client_ok("dde", "Taskvane", "System", "KILL: " + name)
                calls[name].append(time.perf_counter() - asked)
                end = '%s::Task "%s" Ended.' % (name, name)
                wait_for(lambda: f.count_log(end) > r, 600, name + "'s end", interval=0.02)
                stops[name].append(time.perf_counter() - asked)
        for name, _, times, _ in tasks:
            s = stops[name]
            print("%-14s %13.3f %7.3f-%7.3f %10.3f %10.3f %11s" % (
                name, statistics.median(s), min(s), max(s), statistics.median(calls[name]),
                statistics.median(times_in(times)), load_before + "-" + load()), flush=True)
            print("    rounds: " + " ".join("%.3f" % x for x in s), flush=True)
    finally:
        for h in hogs:
            h.kill()
            h.wait()
        launcher.stop()


if __name__ == "__main__":
    main()

"""Launcher benchmarks, run by hand (not by CI): the real Taskvane.exe under Wine.

    bench/launcher_bench.sh idle [seconds] [tasks]    idle CPU with many tasks and a 1 s scan
    bench/launcher_bench.sh delay [runs] [interval]   start delay of a task due every few seconds
    bench/launcher_bench.sh burst [tasks] [due] [steps]  several tasks due in one second among many
    bench/launcher_bench.sh answers [rounds] [seconds] [count]  the window's answers beside a disk writer

idle: the task file holds `tasks` active scheduled tasks (default 1000) that are not due, so
every scan walks all of them and runs none; it measures the CPU time of the launcher's process
and of the Wine server over `seconds` (default 60), with the same measure for an empty task
file beside it.

burst: the task file holds `tasks` idle tasks (default 10000) of `steps` step lines (default
20) and `due` tasks (default 5) due in the same second, each of which makes a folder of its
own as its first step. It reports when each run made its folder, after the first one (file
times, so well below a second), and the launcher's resident memory (now and at its peak).

answers: the launcher's window asked WM_NULL every 20 ms (tvclient answers) for `seconds`
(default 30), with one task due every second among `count` idle tasks (default 2000, a file of
about 1 MB) and a process beside it writing and forcing 16 MB to disk again and again; paired
rounds (default 4) of the launcher built before (TV_LAUNCHER_BEFORE_EXE) and the one of this
tree, the order turned round every round.

    TV_LAUNCHER_BEFORE_EXE=/path/to/Taskvane.exe bench/launcher_bench.sh answers [rounds] [seconds] [count]

delay: one task due every `interval` seconds (default 10) for `runs` runs (default 30). For each
run it reports the log's "Task Started" time minus the due time (the log has whole seconds),
and the time the line appeared in the log file minus the due time, watched every 20 ms.
"""

import datetime
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from tvharness import (CLIENT_EXE, Launcher, RunFolder, read_tasks, task, wait_for,  # noqa: E402
                       winpath, write_tasks)

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def wineservers():
    """The Wine servers of this prefix."""
    prefix = os.environ["WINEPREFIX"].encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if b"wineserver" not in f.read():
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if b"WINEPREFIX=" + prefix + b"\0" not in f.read() + b"\0":
                    continue
            found.append(int(pid))
        except OSError:
            pass
    return found


def measure_idle(name, count, seconds):
    f = RunFolder(name)
    far = datetime.datetime.now() + datetime.timedelta(days=365)
    write_tasks(f.tasks, [task("Task %04d" % i, far, steps=["REM: idle %d" % i] * 5)
                          for i in range(count)])
    f.prepare_registry(scan=1)
    launcher = Launcher(f)
    launcher.wait_started(60)
    time.sleep(3)  # start-up done
    servers = wineservers()
    l0 = cpu_seconds(launcher.proc.pid)
    s0 = sum(cpu_seconds(p) for p in servers)
    time.sleep(seconds)
    l1 = cpu_seconds(launcher.proc.pid)
    s1 = sum(cpu_seconds(p) for p in servers)
    launcher.stop()
    return l1 - l0, s1 - s0


def idle(seconds=60, count=1000):
    print("Idle CPU over %d s, scan every 1 s" % seconds)
    print("%-12s %14s %14s %10s" % ("tasks", "launcher cpu s", "wineserver s", "launcher %"))
    for n in (0, count):
        launcher, server = measure_idle("bench_idle_%d" % n, n, seconds)
        print("%-12d %14.2f %14.2f %9.2f%%" % (n, launcher, server, 100.0 * launcher / seconds))


def memory_kb(pid):
    """(resident, peak resident) in KB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values.get("VmRSS", 0), values.get("VmHWM", 0)


def burst(count=10000, due=5, steps=20):
    f = RunFolder("bench_burst")
    far = datetime.datetime.now() + datetime.timedelta(days=365)
    # Step lines of a realistic length (about 60 characters), never run.
    line = 'REM: START: "C:\\Program Files\\Bench Tools\\tool%05d.exe","/quiet /log",1,0'
    tasks = [task("Task %05d" % i, far, steps=[line % i] * steps) for i in range(count)]
    marks = [f.file("burst_%d" % i) for i in range(due)]
    start = None

    f.prepare_registry(scan=1)
    # Due well after the start-up has read the file.
    at = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=20)
    for i, mark in enumerate(marks):
        tasks.insert(i * (count // max(due, 1)),
                     task("Burst %d" % i, at, steps=['MAKEDIR: "%s"' % winpath(mark)], interval=3600))
    write_tasks(f.tasks, tasks)
    size = os.path.getsize(f.tasks)
    launcher = Launcher(f)
    launcher.wait_started(120)
    rss0, peak0 = memory_kb(launcher.proc.pid)
    wait_for(lambda: all(os.path.isdir(m) for m in marks), 60, "every burst task to run")
    time.sleep(3)  # the save after the scan
    rss1, peak = memory_kb(launcher.proc.pid)
    times = sorted(os.stat(m).st_mtime for m in marks)
    moved = all(t["NextRun"] > at for n, t in read_tasks(f.tasks).items() if n.startswith("Burst"))
    launcher.stop()

    print("%d tasks of %d steps (%.1f MB file) and %d due at %s" % (count, steps, size / 1e6, due, at))
    print("started after the first (ms): " + ", ".join("%.0f" % (1000 * (t - times[0])) for t in times))
    print("first started %.2f s after its due time" % (times[0] - at.timestamp()))
    print("next runs saved in the file: %s" % ("yes" if moved else "NO"))
    print("launcher resident memory: %.1f MB after start-up (peak %.1f MB), %.1f MB after the "
          "burst (peak %.1f MB)" % (rss0 / 1024, peak0 / 1024, rss1 / 1024, peak / 1024))


def delay(runs=30, interval=10):
    f = RunFolder("bench_delay")
    first = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=8)
    write_tasks(f.tasks, [task("Every", first, interval=interval, options=8)])
    f.prepare_registry(scan=1)
    launcher = Launcher(f)
    launcher.wait_started(60)
    seen = {}  # run number -> time the line appeared (epoch seconds)
    logged = {}
    end = time.time() + (first - datetime.datetime.now()).total_seconds() + interval * runs + 5
    while time.time() < end and len(seen) < runs:
        stamps = [s for s, text in f.log_stamped() if text == "Every::Task Started"]
        for i, stamp in enumerate(stamps):
            if i not in seen:
                seen[i] = time.time()
                logged[i] = stamp
        time.sleep(0.02)
    launcher.stop()

    first_epoch = first.timestamp()
    by_log, by_watch = [], []
    for i in sorted(seen):
        due = first_epoch + i * interval
        stamp = datetime.datetime.strptime(logged[i], "%m/%d/%Y %I:%M:%S %p").timestamp()
        by_log.append(stamp - due)
        by_watch.append(seen[i] - due)

    def describe(values):
        v = sorted(values)
        return "min %.2f  median %.2f  mean %.2f  p90 %.2f  max %.2f" % (
            v[0], statistics.median(v), statistics.mean(v), v[int(0.9 * (len(v) - 1))], v[-1])

    print("Start delay of a task due every %d s, %d runs, scan every 1 s" % (interval, len(seen)))
    print("log time - due time (s):     " + describe(by_log))
    print("  counts: " + ", ".join("%+.0f s: %d" % (d, by_log.count(d)) for d in sorted(set(by_log))))
    print("line seen - due time (s):    " + describe(by_watch))


# A process beside the launcher that writes 16 MB and forces it to disk, again and again, on the
# file system of the task file: every force the launcher makes waits behind it.
DISK_WRITER = """
import os, sys
path = sys.argv[1]
block = os.urandom(4 << 20)
while True:
    with open(path, "wb") as f:
        for _ in range(4):
            f.write(block)
            f.flush()
            os.fsync(f.fileno())
"""


def answer_round(exe, label, seconds, count):
    """The launcher's window answers to WM_NULL, every 20 ms for `seconds`, with one task due
    every second among `count` idle ones and the disk writer beside it."""
    f = RunFolder("bench_answers_" + label)
    shutil.copy(exe, f.exe)
    far = datetime.datetime.now() + datetime.timedelta(days=365)
    line = 'REM: START: "C:\\Program Files\\Bench Tools\\tool%05d.exe","/quiet /log",1,0'
    tasks = [task("Task %05d" % i, far, steps=[line % i] * 5) for i in range(count)]
    first = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=10)
    # Late runs at once and the next run counts from the launch: due every second whatever the
    # start-up took.
    tasks.insert(count // 2, task("Every", first, interval=1, options=1 | 16))
    write_tasks(f.tasks, tasks)
    f.prepare_registry(scan=1)
    launcher = Launcher(f)
    launcher.wait_started(120)
    writer = subprocess.Popen(["/usr/bin/python3", "-c", DISK_WRITER, f.file("writer.bin")])
    try:
        f.wait_log("Every::Task Started", 60)
        stop = f.file("answers.stop")
        out = f.file("answers.txt")
        with open(out, "wb") as o:
            client = subprocess.Popen(["wine", CLIENT_EXE, "answers", "TfrmMain", "Taskvane Task Service",
                                       winpath(stop)], stdout=o, stderr=subprocess.STDOUT)
            time.sleep(seconds)
            open(stop, "w").close()
            client.wait(120)
        with open(out, "rb") as o:
            text = o.read().decode("latin-1")
    finally:
        writer.kill()
        writer.wait()
        os.remove(f.file("writer.bin"))
    runs = f.count_log("Every::Task Started")
    moved = read_tasks(f.tasks)["Every"]["NextRun"]
    launcher.stop()
    stats = {}
    for line in text.splitlines():
        if line.startswith("answers "):
            words = line.split()
            stats = {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}
    stats["runs"] = runs
    stats["behind"] = (datetime.datetime.now() - moved).total_seconds()
    return stats


def answers(rounds=4, seconds=30, count=2000):
    """Paired rounds, before and after: TV_LAUNCHER_BEFORE_EXE against TV_LAUNCHER_EXE, the
    order turned round every round."""
    before = os.environ.get("TV_LAUNCHER_BEFORE_EXE")
    if not before:
        sys.exit("answers needs TV_LAUNCHER_BEFORE_EXE, the launcher to compare with")
    exes = [("before", before), ("after", os.environ["TV_LAUNCHER_EXE"])]
    results = {"before": [], "after": []}
    print("WM_NULL answers of the launcher's window every 20 ms for %d s; one task due every second "
          "among %d idle ones; a process writing and forcing 16 MB to disk beside it" % (seconds, count))
    print("%-6s %-6s %8s %8s %8s %8s %6s %6s" % ("round", "build", "p50 ms", "p99 ms", "max ms", ">100 ms",
                                                 "runs", "behind"))
    for r in range(rounds):
        for label, exe in (exes if r % 2 == 0 else exes[::-1]):
            s = answer_round(exe, label, seconds, count)
            results[label].append(s)
            print("%-6d %-6s %8.1f %8.1f %8.1f %8d %6d %5.0fs" % (r + 1, label, s.get("p50", -1), s.get("p99", -1),
                                                                  s.get("max", -1), s.get("over100", -1), s["runs"],
                                                                  s["behind"]), flush=True)
    for label in ("before", "after"):
        rs = results[label]
        print("%-6s median of rounds: p50 %.1f ms, p99 %.1f ms, max %.1f ms; answers over 100 ms: %d of %d" % (
            label, statistics.median(x.get("p50", 0) for x in rs), statistics.median(x.get("p99", 0) for x in rs),
            statistics.median(x.get("max", 0) for x in rs), sum(int(x.get("over100", 0)) for x in rs),
            sum(int(x.get("answers", 0)) for x in rs)))


if __name__ == "__main__":
    mode = sys.argv[1] if len(sys.argv) > 1 else "idle"
    args = [int(a) for a in sys.argv[2:]]
    {"idle": idle, "delay": delay, "burst": burst, "answers": answers}[mode](*args)

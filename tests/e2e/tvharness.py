"""Helpers of the end-to-end tests: a run folder with the real programs, the launcher under
Wine, the test client, the task file and the log.

The environment (WINEPREFIX, DISPLAY, ...) comes from scripts/env.sh, which run-e2e.sh sources
before it starts Python. Every Windows program writes to a file, never to a pipe: Wine's own
services, started by the first program of a session, inherit its output and would keep a pipe
open long after the test.
"""

import datetime
import os
import shutil
import subprocess
import tempfile
import time

BUILD = os.environ["TV_BUILD"]
LAUNCHER_EXE = os.environ["TV_LAUNCHER_EXE"]
CLIENT_EXE = os.environ["TV_CLIENT_EXE"]


class TestFailure(Exception):
    pass


# Programs started by the running test; whatever is left is killed when it ends.
_live = []


def check(cond, what):
    if not cond:
        raise TestFailure(what)


def winpath(path):
    """The Windows name of a Linux path (Wine's drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# The least time any wait for a state is given. Eight builds beside the tests can hold a Wine
# program back for many seconds; a wait ends as soon as its state is there, so only a test that
# fails anyway waits this long.
MIN_WAIT = 60


def unix_pid(exe):
    """The process that runs the program exe under Wine, or None: Wine's own loader ("wine",
    "wine-preloader") runs the program in the process whose command line names it first.
    Other checkouts run programs of their own beside it: exe is a full path."""
    names = (os.path.abspath(exe).lower(), winpath(exe).lower())
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as c:
                args = c.read().decode("latin-1").lower().split("\0")
        except OSError:
            continue
        if args and args[0] in names:
            return int(entry)
    return None


def deadline(timeout):
    return max(timeout, MIN_WAIT)


def wait_for(predicate, timeout, what, interval=0.2):
    end = time.time() + deadline(timeout)
    while True:
        value = predicate()
        if value:
            return value
        if time.time() > end:
            raise TestFailure("timed out waiting for " + what)
        time.sleep(interval)


# --- The test client ---

def client(*args, timeout=60, exe=None, env=None):
    """Runs tvclient with args (in another Wine set-up when env is given); returns (exit code,
    output)."""
    with tempfile.TemporaryFile(dir=os.path.join(BUILD, "tmp")) as out:
        rc = subprocess.call(["wine", exe or CLIENT_EXE] + [str(a) for a in args],
                             stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             timeout=timeout, env=env)
        out.seek(0)
        return rc, out.read().decode("latin-1").replace("\r\n", "\n").strip()


def client_ok(*args, **kw):
    rc, out = client(*args, **kw)
    check(rc == 0, "tvclient %s failed (%d): %s" % (" ".join(map(str, args)), rc, out))
    return out


def flag(name):
    return client_ok("flag", "get", name) == "1"


def set_flag(name, value):
    client_ok("flag", "set", name, "1" if value else "0")


def reg_get(subkey, name):
    return client_ok("reg", "get", subkey, name)


# --- Task file ---

def task_date(dt):
    """The task file's date-time line: m/d/yyyy h:n:s AM|PM without leading zeros."""
    h = dt.hour % 12 or 12
    return "%d/%d/%d %d:%d:%d %s" % (dt.month, dt.day, dt.year, h, dt.minute, dt.second,
                                     "AM" if dt.hour < 12 else "PM")


def parse_task_date(line):
    date, time_, marker = line.split(" ")
    m, d, y = (int(x) for x in date.split("/"))
    hh, mm, ss = (int(x) for x in time_.split(":"))
    if marker == "AM" and hh == 12:
        hh = 0
    elif marker == "PM" and hh != 12:
        hh += 12
    return datetime.datetime(y, m, d, hh, mm, ss)


def task(name, next_run, steps=("REM: nothing",), repeat=1, interval=5, unit=10, active=True,
         options=8, trigger=1, holding=False, events=0, hotkey="", title=""):
    """One task; unit 10 is seconds; trigger bits: 1 schedule, 2 system events, 4 window,
    8 hotkey."""
    return dict(Name=name, NextRun=next_run, Repeat=repeat, Interval=interval, Unit=unit,
                Active=active, Options=options, Steps=list(steps), Trigger=trigger,
                Holding=holding, Events=events, Hotkey=hotkey, Title=title)


def write_tasks(path, tasks, header="__TVTLST__"):
    lines = [header]
    for t in tasks:
        lines += [t["Name"], task_date(t["NextRun"]), str(t["Repeat"]), str(t["Interval"]),
                  str(t["Unit"]), "1" if t["Active"] else "0", "0", str(t["Options"]), "0",
                  "1" if t.get("Holding") else "0",
                  str(len(t["Steps"]))] + t["Steps"] + ["0", str(t["Trigger"]), "0", str(t.get("Events", 0)),
                                              t.get("Hotkey", ""), t.get("Title", "")]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def read_tasks(path):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    check(lines[0] == "__TVTLST__", "task file header")
    tasks, i = {}, 1
    while i < len(lines) and lines[i] != "":
        name = lines[i]
        t = dict(Name=name, NextRun=parse_task_date(lines[i + 1]), Repeat=int(lines[i + 2]),
                 Active=lines[i + 5] == "1", Options=int(lines[i + 7]),
                 Holding=lines[i + 9] == "1")
        n = int(lines[i + 10])
        i += 11 + n
        d = int(lines[i])
        i += 1 + d + 1  # disabled steps, trigger bits
        c = int(lines[i])
        i += 1 + c + 3  # details, event bits, hotkey, window title
        tasks[name] = t
    return tasks


def long_steps():
    """Steps that keep a run busy until it is asked to stop (a loop that never ends soon)."""
    return ['BEGINLOOP: ""', "REM: busy", "ENDLOOP: 2000000000"]


# --- Run folder and launcher ---

class RunFolder:
    """A program folder of its own for one test: the launcher, and the test client standing in
    for the administrator as settings.exe when asked."""

    def __init__(self, name, with_settings=True):
        self.path = os.path.join(BUILD, "e2e", name)
        shutil.rmtree(self.path, ignore_errors=True)
        os.makedirs(self.path)
        os.makedirs(os.path.join(BUILD, "tmp"), exist_ok=True)
        self.exe = os.path.join(self.path, "Taskvane.exe")
        shutil.copy(LAUNCHER_EXE, self.exe)
        if with_settings:
            shutil.copy(CLIENT_EXE, os.path.join(self.path, "settings.exe"))
        self.tasks = os.path.join(self.path, "TASKS.TVD")
        self.log = os.path.join(self.path, "TASKVANE.LOG")
        self.admin_out = os.path.join(self.path, "admin.txt")
        self.settings_started = os.path.join(self.path, "settings-started.txt")

    def file(self, name):
        return os.path.join(self.path, name)

    def prepare_registry(self, task_file=None, scan=1, threshold=1, **prefs):
        """Preferences for this folder, flags down, lock free, no marks, no first run."""
        task_file = self.tasks if task_file is None else task_file
        values = dict(ScanTime=scan, TaskFile=winpath(task_file) if task_file else "",
                      LogFile=winpath(self.log), LogThreshold=threshold, LogEvents=1,
                      WarnOnShutdown=0)
        values.update(prefs)
        client_ok("prefs", *("%s=%s" % kv for kv in values.items()))
        for name in ("TaskvaneChange", "SettingsChange", "PrefsChanged"):
            set_flag(name, False)
        set_flag("Processing", True)
        client_ok("reg", "set", "IPC", "FileLocked", "dword:0")
        client("reg", "del", ".", "FirstRun")
        client("reg", "del", "IPC", "FileLockOwner")

    def log_lines(self):
        """The log's texts without their date stamps."""
        try:
            with open(self.log, "rb") as f:
                raw = f.read().decode("latin-1")
        except FileNotFoundError:
            return []
        out = []
        for line in raw.replace("\r", "").split("\n"):
            if ") - " in line:
                out.append(line.split(") - ", 1)[1])
        return out

    def stamps(self, text):
        """The times of the log lines that hold text, to the second, as the log writes them."""
        return [parse_task_date(stamp) for stamp, line in self.log_stamped() if text in line]

    def log_stamped(self):
        """(time, text) of every log line."""
        try:
            with open(self.log, "rb") as f:
                raw = f.read().decode("latin-1")
        except FileNotFoundError:
            return []
        out = []
        for line in raw.replace("\r", "").split("\n"):
            if line.startswith("(") and ") - " in line:
                stamp, text = line[1:].split(") - ", 1)
                out.append((stamp, text))
        return out

    def wait_log(self, text, timeout=15, count=1):
        return wait_for(lambda: sum(1 for l in self.log_lines() if text in l) >= count, timeout,
                        "log line %r x%d" % (text, count))

    def count_log(self, text):
        return sum(1 for l in self.log_lines() if text in l)

    def admin_lines(self):
        try:
            with open(self.admin_out, "rb") as f:
                return f.read().decode("latin-1").replace("\r", "").split("\n")
        except FileNotFoundError:
            return []

    def wait_admin(self, text, timeout=15):
        return wait_for(lambda: any(text in l for l in self.admin_lines()), timeout,
                        "administrator to receive %r" % text)

    def settings_starts(self):
        try:
            with open(self.settings_started) as f:
                return [l.strip() for l in f if l.strip()]
        except FileNotFoundError:
            return []


class Process:
    """A Windows program started under Wine; its output goes to a file."""

    def __init__(self, args, out_path, cwd=None):
        self.out_path = out_path
        self.out = open(out_path, "wb")
        self.proc = subprocess.Popen(["wine"] + args, stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, cwd=cwd)
        _live.append(self)

    def wait(self, timeout):
        """The exit code once it ends (within a deadline for a loaded machine), else None."""
        try:
            return self.proc.wait(timeout=deadline(timeout))
        except subprocess.TimeoutExpired:
            return None

    def running(self):
        return self.proc.poll() is None

    def kill(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()
        if not self.out.closed:
            self.out.close()


class Launcher(Process):
    def __init__(self, folder, name="launcher", cwd=None):
        super().__init__([folder.exe], folder.file(name + ".out"), cwd=cwd)
        self.folder = folder

    def wait_started(self, timeout=20):
        """Waits for the main window: the launcher has started up and answers."""
        end = time.time() + deadline(timeout)
        while time.time() < end:
            if not self.running():
                raise TestFailure("the launcher ended during start-up")
            rc, _ = client("waitwin", "TfrmMain", "Taskvane Task Service", "appear", 1000)
            if rc == 0:
                return
        raise TestFailure("the launcher's window did not appear")

    def stop(self, timeout=15):
        """Ends the launcher by its DDE macro; killed when it does not end."""
        if self.running():
            client("dde", "Taskvane", "System", "KILLTASKVANE")
            if self.wait(timeout) is None:
                self.kill()
                raise TestFailure("the launcher did not end on KILLTASKVANE")
        self.out.close()


class FakeAdmin(Process):
    def __init__(self, folder, seconds=120):
        super().__init__([CLIENT_EXE, "fakeadmin", folder.admin_out, str(seconds)],
                         folder.file("fakeadmin.out"))
        self.folder = folder
        wait_for(lambda: "READY" in folder.admin_lines(), 20, "the fake administrator")

    def stop(self):
        client("close", "TfrmSettings", "Taskvane4 Settings")
        if self.wait(10) is None:
            self.kill()
        self.out.close()


def run_tests(tests, argv):
    """Runs the named test (or all) and reports; exit code 0 when all passed."""
    names = argv[1:] or list(tests)
    failed = []
    for name in names:
        start = time.time()
        print("=== %s" % name, flush=True)
        try:
            tests[name]()
            print("--- ok %s (%.1f s)" % (name, time.time() - start), flush=True)
        except Exception as e:  # a failed check or anything unexpected fails the test
            print("--- FAILED %s: %s" % (name, e), flush=True)
            failed.append(name)
        finally:
            for p in _live:
                p.kill()
            del _live[:]
    return 1 if failed else 0

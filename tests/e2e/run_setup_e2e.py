"""End-to-end tests of ./run.sh beside the tests. Usage: run-e2e.sh run_setup_e2e.py [test...]

run.sh runs from a scratch copy of the checkout (build/runcheck/src: run.sh, scripts/ and a
program folder), building into this build folder (where it finds nothing left to do), with a
run set-up of its own (build/runcheck/run/), while the test does in its set-up what the tests
do. That run set-up is kept between runs, so only the first run makes its Wine prefix.
"""

import datetime
import os
import re
import shutil
import signal
import subprocess
import sys

from tvharness import (BUILD, Launcher, RunFolder, TestFailure, check, client, run_tests, task,
                       wait_for, write_tasks)

ROOT = os.environ["TV_ROOT"]
SCRATCH = os.path.join(BUILD, "runcheck")
SRC = os.path.join(SCRATCH, "src")
RUN_SETUP = os.path.join(SCRATCH, "run")  # build folder SCRATCH's own run set-up
DIST = os.path.join(SRC, "dist")
LAUNCHER_WINDOW = ("TfrmMain", "Taskvane Task Service")
# The preferences a user may have set, which the tests set otherwise.
USER_PREFS = dict(WarnOnShutdown="1", ScanTime="2", LogThreshold="20")


def make_scratch(tasks):
    """A fresh copy of run.sh, scripts/ and the files make-dist.sh copies, with a program
    folder holding the given task file text."""
    shutil.rmtree(SRC, ignore_errors=True)
    os.makedirs(os.path.join(SRC, "launcher", "sample"))
    shutil.copy(os.path.join(ROOT, "run.sh"), SRC)
    shutil.copytree(os.path.join(ROOT, "scripts"), os.path.join(SRC, "scripts"))
    shutil.copy(os.path.join(ROOT, "launcher", "sample", "TASKS.TVD"),
                os.path.join(SRC, "launcher", "sample"))
    shutil.copy(os.path.join(ROOT, "launcher", "Taskvane.ico"), os.path.join(SRC, "launcher"))
    os.makedirs(os.path.join(SRC, "basic"))
    shutil.copy(os.path.join(ROOT, "basic", "LEGACY.BAS"), os.path.join(SRC, "basic"))
    os.makedirs(os.path.join(SRC, "docs"))
    shutil.copy(os.path.join(ROOT, "docs", "keys.md"), os.path.join(SRC, "docs"))
    os.makedirs(DIST)
    with open(os.path.join(DIST, "TASKS.TVD"), "wb") as f:
        f.write(tasks)


def idle_tasks():
    os.makedirs(SCRATCH, exist_ok=True)  # a fresh build folder has none yet
    path = os.path.join(SCRATCH, "idle.tvd")
    write_tasks(path, [task("Idle", datetime.datetime.now(), trigger=0)])
    with open(path, "rb") as f:
        return f.read()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def wineservers(prefix):
    """Process ids of the Wine servers of that prefix."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if ("WINEPREFIX=" + prefix).encode() in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


class RunScript:
    """The scratch copy's ./run.sh in the background, its output in a file."""

    def __init__(self, name):
        self.out_path = os.path.join(SCRATCH, name + ".out")
        self.out = open(self.out_path, "wb")
        env = dict(os.environ, TV_RUN_SETUP=RUN_SETUP)
        self.proc = subprocess.Popen([os.path.join(SRC, "run.sh")], stdout=self.out,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("latin-1")

    def wait_output(self, text, timeout):
        def seen():
            if text in self.output():
                return True
            if self.proc.poll() is not None:
                raise TestFailure("run.sh ended (%d) before %r:\n%s" % (self.proc.returncode, text,
                                                                     self.output()))
            return False
        wait_for(seen, timeout, "run.sh to say %r" % text)

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("run.sh did not end:\n" + self.output())

    def stop(self):
        """SIGTERM to run.sh's own process id, as a service manager or kill would send."""
        self.proc.send_signal(signal.SIGTERM)
        return self.wait(60)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()


def run_display():
    """The run set-up's Xvfb: (display, process id)."""
    with open(os.path.join(RUN_SETUP, "xvfb.display")) as f:
        d, pid = f.read().split()
    return d, int(pid)


def run_env():
    """The environment of a program in the run set-up."""
    return dict(os.environ, WINEPREFIX=os.path.join(RUN_SETUP, "wineprefix"),
                HOME=os.path.join(RUN_SETUP, "home"), DISPLAY=run_display()[0])


def run_client_ok(*args):
    rc, out = client(*args, env=run_env())
    check(rc == 0, "tvclient %s in the run set-up failed (%d): %s" % (" ".join(args), rc, out))
    return out


def launcher_window(env=None):
    return client("waitwin", LAUNCHER_WINDOW[0], LAUNCHER_WINDOW[1], "appear", 0, env=env)[0] == 0


def check_stopped_all(run, display_pid=None):
    """run.sh has stopped the Wine server and the Xvfb it started."""
    out = run.output()
    check("stopping the Wine server" in out and "stopping Xvfb" in out, "run.sh says what it stops:\n" + out)
    wait_for(lambda: not wineservers(os.path.join(RUN_SETUP, "wineprefix")), 10,
             "the run set-up's Wine server to end")
    check(not os.path.exists(os.path.join(RUN_SETUP, "xvfb.display")), "the Xvfb is still named")
    if display_pid:
        wait_for(lambda: not alive(display_pid), 10, "the run set-up's Xvfb to end")


def setup_env(setup, build):
    """WINEPREFIX, HOME and the display file of a set-up of the scripts, for a build folder."""
    out = subprocess.run(
        ["bash", "-c", '. "$1/scripts/env.sh" && echo "$WINEPREFIX" && echo "$HOME" && '
         'echo "$tv_xvfb_display_file"', "-", SRC],
        env=dict(os.environ, TV_SETUP=setup, TV_BUILD=build), stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, timeout=60, check=True)
    return out.stdout.decode().split("\n")[:3]


def test_display_beside(build, display):
    """The display the tests of a build folder take when the caller has that one (the user's,
    which ./run.sh takes)."""
    out = subprocess.run(
        ["bash", "-c", '. "$1/scripts/env.sh" && tv_ensure_display && echo "$DISPLAY"', "-", SRC],
        env=dict(os.environ, TV_SETUP="test", TV_BUILD=build, DISPLAY=display, TV_OWN_XVFB=""),
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60, check=True)
    return out.stdout.decode().strip()


def end_test_session(build):
    """What ./test.sh does when it ends, for the test set-up of that build folder."""
    subprocess.run(["bash", "-c", '. "$1/scripts/env.sh" && tv_ensure_display && tv_stop_session',
                    "-", SRC], env=dict(os.environ, TV_SETUP="test", TV_BUILD=build),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=60, check=True)


def test_beside_tests():
    make_scratch(idle_tasks())
    run = RunScript("beside_tests")
    try:
        run.wait_output("the launcher runs", 240)
        # The log is followed by its name: lines of a log that replaced it still reach the
        # terminal.
        log = os.path.join(DIST, "TASKVANE.LOG")
        os.replace(log, log + ".old")
        with open(log, "wb") as f:
            f.write(b"a line of the log that took its place\r\n")
        run.wait_output("a line of the log that took its place", 60)
        display, display_pid = run_display()
        check(os.environ["WINEPREFIX"] != run_env()["WINEPREFIX"], "the set-ups share a Wine prefix")
        check(os.environ["DISPLAY"] != display, "the set-ups share a display")
        # Nor do they share anything by default, for any build folder.
        test_setup, run_setup = (setup_env(s, BUILD) for s in ("test", "run"))
        for what, t, r in zip(("Wine prefix", "home", "display"), test_setup, run_setup):
            check(t != r, "the set-ups share their %s: %s" % (what, t))
        run_client_ok("prefs", *("%s=%s" % kv for kv in USER_PREFS.items()))

        # What the tests do in theirs: their own preferences, launchers started and ended by
        # their window and DDE names, and at the end the whole session stopped.
        f = RunFolder("run_beside_tests")
        write_tasks(f.tasks, [task("Idle", datetime.datetime.now(), trigger=0)])
        f.prepare_registry()
        test_launcher = Launcher(f)
        test_launcher.wait_started()
        test_launcher.stop()
        check(not launcher_window(), "a launcher answers in the test set-up after KILLTASKVANE")
        # The run set-up here is the default one of build folder SCRATCH: a test session there
        # has a display of its own, and its end leaves the run set-up alone. The caller's display
        # is the run's, which is in use: a number no server holds could be the one the tests'
        # own Xvfb picks.
        check(test_display_beside(SCRATCH, display) != display, "the tests take the caller's display")
        end_test_session(SCRATCH)

        check(run.proc.poll() is None, "run.sh ended:\n" + run.output())
        check(launcher_window(run_env()), "the launcher of run.sh is gone")
        for name, value in USER_PREFS.items():
            now = run_client_ok("reg", "get", ".", name)
            check(now == value, "the user's %s became %s" % (name, now))

        check(run.stop() == 0, "run.sh ends with 0 on SIGTERM:\n" + run.output())
        check("ending the launcher" in run.output(), "run.sh ends its launcher")
        check_stopped_all(run, display_pid)
    finally:
        run.kill()


def test_start_up_messages():
    # A task file the launcher cannot read: its message box reaches the terminal, and run.sh
    # ends with 1, leaving nothing running.
    make_scratch(b"__TVTLST__\r\nBroken\r\nnot a date\r\n")
    run = RunScript("broken_task_file")
    try:
        check(run.wait(240) == 1, "run.sh ends with 1:\n" + run.output())
        check("run.sh: the launcher shows a message box: Taskvane Error: Taskvane cannot read the "
              "task file." in run.output(), "the box's text is printed:\n" + run.output())
        out = run.output()
        # The box's further lines stay lines of their own, under its first one.
        check(re.search(r"cannot read the task file\..*\nrun\.sh:     \nrun\.sh:     \S", out) is not None,
              "the box's line breaks are kept:\n" + out)
        check(out.count("closed it with No (or OK)") == 1, "one answer for one box:\n" + out)
        check("the launcher did not start: see its message above" in out, "run.sh says why it ends")
        check("exit code 0" not in out, "no exit code that reads as a success:\n" + out)
        check_stopped_all(run)
    finally:
        run.kill()

    # A second run.sh while one runs: it says so, ends with 1 and leaves the first as it was.
    make_scratch(idle_tasks())
    first = RunScript("first")
    second = None
    try:
        first.wait_output("the launcher runs", 240)
        display_pid = run_display()[1]
        second = RunScript("second")
        check(second.wait(120) == 1, "the second run.sh ends with 1:\n" + second.output())
        check("a launcher already runs" in second.output(), "it says why:\n" + second.output())
        check(first.proc.poll() is None and launcher_window(run_env()), "the first launcher goes on")
        check(alive(display_pid), "the first run's Xvfb goes on")
        check(first.stop() == 0, "the first run.sh ends with 0 on SIGTERM:\n" + first.output())
        check_stopped_all(first, display_pid)
    finally:
        if second:
            second.kill()
        first.kill()


TESTS = {
    "beside_tests": test_beside_tests,
    "start_up_messages": test_start_up_messages,
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

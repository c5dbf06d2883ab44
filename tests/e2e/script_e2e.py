"""End-to-end tests of the SCRIPT step: the real Taskvane.exe runs a BASIC script that uses
LEGACY.BAS from the program folder. Usage: run-e2e.sh script_e2e.py [test...]
"""

import datetime
import os
import shutil
import sys

from tvharness import (FakeAdmin, Launcher, RunFolder, check, client_ok, run_tests, task,
                       wait_for, winpath, write_tasks)

LEGACY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "basic",
                      "LEGACY.BAS")


def record_lines(path, name):
    """The task's record lines in the file, from its name on."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    return lines[lines.index(name):]


def test_script_changes_schedule_and_stops():
    f = RunFolder("script_step")
    shutil.copy(LEGACY, f.file("LEGACY.BAS"))
    script = f.file("reschedule.bas")
    with open(script, "wb") as out:
        # SetSchedule, StopTask, TaskLine and TaskSteps are LEGACY.BAS's. The statements scripts
        # are written with check the step lines: an element of a call's result, Like, Split with
        # a limit and Mid(...) = ; any that fails is a script error.
        out.write(b"If TaskLine(tvName) <> \"Scripted\" Then Err.Raise 1000\r\n"
                  b"If Not TaskSteps()(0) Like \"SCRIPT: \"\"*[\\/]reschedule.bas\"\"\" Then Err.Raise 1001\r\n"
                  b"If Not TaskSteps()(1) Like \"PAUSE: # [a-z]*\" Then Err.Raise 1002\r\n"
                  b"If Split(TaskSteps()(1), \" \", 2)(1) <> \"1 seconds\" Then Err.Raise 1003\r\n"
                  b"title = TaskLine(tvName)\r\n"
                  b"Mid(title, 1, 1) = \"s\"\r\n"
                  b"If title <> \"scripted\" Then Err.Raise 1004\r\n"
                  b"SetSchedule 7, tvMinutes\r\n"
                  b"StopTask\r\n")
    write_tasks(f.tasks, [
        task("Scripted", datetime.datetime(2031, 5, 6, 7, 8, 9), interval=3, unit=10, trigger=0,
             steps=['SCRIPT: "%s"' % winpath(script), "PAUSE: 1 seconds"]),
    ])
    f.prepare_registry(threshold=0)
    admin = FakeAdmin(f)
    launcher = Launcher(f)
    launcher.wait_started()
    client_ok("dde", "Taskvane", "System", "LAUNCH: Scripted")
    f.wait_log('Scripted::Task "Scripted" Ended.')
    f.wait_admin("Task stopped programatically: Scripted")
    check(f.count_log("Scripted::Step request task to stop.") == 1, "the script stopped the run")
    check(f.count_log("Scripted::PAUSE: ") == 0, "the step after the script did not run")
    check(f.count_log("Script error") == 0, "no script error: %r" % f.log_lines())
    # The run posts its end before it writes the script's changes back, so the file may lag
    # the status text by a moment.
    wait_for(lambda: record_lines(f.tasks, "Scripted")[2:5] == ["1", "7", "0"], 60,
             "the script's changes in the file")
    lines = record_lines(f.tasks, "Scripted")
    check(lines[1] == "5/6/2031 7:8:9 AM", "the file keeps its next run: %r" % lines[1])
    check(lines[2:5] == ["1", "7", "0"], "the new schedule is in the file: %r" % lines[2:5])
    check(lines[5] == "1", "still active")
    launcher.stop()
    admin.stop()


def test_script_changes_meet_a_read_only_task_file():
    """What a script changed cannot be written to a read-only task file: the log says so and
    why, the file is left as it is, and the launcher runs on."""
    f = RunFolder("script_read_only")
    shutil.copy(LEGACY, f.file("LEGACY.BAS"))
    script = f.file("reschedule.bas")
    with open(script, "wb") as out:
        out.write(b"SetSchedule 7, tvMinutes\r\n")
    write_tasks(f.tasks, [
        task("Scripted", datetime.datetime(2031, 5, 6, 7, 8, 9), interval=3, unit=10, trigger=0,
             steps=['SCRIPT: "%s"' % winpath(script)]),
    ])
    with open(f.tasks, "rb") as kept:
        before = kept.read()
    os.chmod(f.tasks, 0o444)
    f.prepare_registry(threshold=0)
    admin = FakeAdmin(f)
    launcher = Launcher(f)
    try:
        launcher.wait_started()
        client_ok("dde", "Taskvane", "System", "LAUNCH: Scripted")
        f.wait_log("Couldn't write Script changes to task file: ")
        told = [line for line in f.log_lines() if "Couldn't write Script changes to task file: " in line]
        check(any("read-only" in line for line in told), "the line says why: %r" % told)
        with open(f.tasks, "rb") as now:
            check(now.read() == before, "the task file is left as it is")
        check(launcher.running(), "the launcher runs on")
        launcher.stop()
        admin.stop()
    finally:
        os.chmod(f.tasks, 0o644)


def test_long_chains_end_and_the_task_runs_again():
    """One-line chains far past the engine's depth limit are a syntax error, and those at the
    limit are worked out (or fail with the script's own error) on the task thread's stack: each
    SCRIPT step ends, the run ends, its running mark clears and a second LAUNCH runs it again."""
    f = RunFolder("script_chains")
    limit, far = 1000, 10000
    scripts = {
        # kind: (script, the log line its step leaves)
        "plus": ("x = 1" + " + 1" * (far - 1), "Error #1002"),
        "concat": ('x = "a"' + ' & "a"' * (far - 1), "Error #1002"),
        "and": ("x = True" + " And True" * (far - 1), "Error #1002"),
        "members": ("x = Taskvane" + ".b" * (far - 1), "Error #1002"),
        "calls": ("Function F(v)\r\nF = v\r\nEnd Function\r\nx = " + "F(" * far + "1" +
                  ")" * far, "Error #1002"),
        "plus_at_limit": ("x = 1" + " + 1" * (limit - 1) + "\r\nPrint x", "Script:  1000 "),
        "members_at_limit": ("x = Taskvane" + ".b" * (limit - 1), "Error #438"),
        # Calls inside the deepest expressions: out of stack space, not out of the thread's.
        "recursion_at_limit": ("Function F(n)\r\nF = F(n + 1)" + " + 1" * (limit - 8) +
                               "\r\nEnd Function\r\nx = F(1)", "Error #28"),
    }
    steps = []
    for kind, (text, _) in scripts.items():
        path = f.file(kind + ".bas")
        with open(path, "wb") as out:
            out.write(text.encode("latin-1") + b"\r\n")
        steps.append('SCRIPT: "%s"' % winpath(path))
    write_tasks(f.tasks, [task("Chains", datetime.datetime(2031, 5, 6, 7, 8, 9), trigger=0,
                               steps=steps)])
    f.prepare_registry(threshold=0)
    admin = FakeAdmin(f)
    launcher = Launcher(f)
    launcher.wait_started()
    for run in (1, 2):
        client_ok("dde", "Taskvane", "System", "LAUNCH: Chains")
        f.wait_log('Chains::Task "Chains" Ended.', timeout=60, count=run)
        wait_for(lambda: client_ok("marks").split() == [], 15, "the run's mark to clear")
    for kind, (_, line) in scripts.items():
        check(f.count_log(line) >= 2, "%s: %r twice in %r" % (kind, line, f.log_lines()))
    check(f.count_log("Error #1002, Text: Syntax error: Nesting too deep") == 2 * 5,
          "each chain past the limit is refused, in both runs")
    check(launcher.running(), "the launcher runs on")
    launcher.stop()
    admin.stop()


def test_a_stop_ends_the_script_at_its_box():
    """A stop while the script waits in a box: an InputBox closes as Cancel, a MsgBox stays
    until answered; either way the script ends there, before its next statement."""
    f = RunFolder("script_stop_at_box")
    cases = {
        # task: (the statement that waits, how the test sees its box, the answer given after
        # the stop)
        "AtInputBox": ('x = InputBox("Stop me now", "Stop at input")',
                       ("waitwin", "TfrmInputBox", "Stop at input", "appear", 60000), None),
        "AtMsgBox": ('MsgBox "Stop me now", vbOKOnly, "Stop at message"',
                     ("box", "Stop at message", "none", 60000),
                     ("box", "Stop at message", "ok", 60000)),
    }
    tasks = []
    for name, (statement, _, _) in cases.items():
        out = f.file(name + ".txt")
        script = f.file(name + ".bas")
        with open(script, "wb") as w:
            w.write(("Open \"%s\" For Output As #1\r\n"
                     "Print #1, \"before\"\r\n"
                     "Close #1\r\n"
                     "%s\r\n"
                     "Open \"%s\" For Append As #1\r\n"
                     "For i = 1 To 100000\r\n"
                     "    Print #1, i\r\n"
                     "Next\r\n"
                     "Close #1\r\n" % (winpath(out), statement, winpath(out))).encode("latin-1"))
        tasks.append(task(name, datetime.datetime(2031, 5, 6, 7, 8, 9), trigger=0,
                          steps=['SCRIPT: "%s"' % winpath(script)]))
    write_tasks(f.tasks, tasks)
    f.prepare_registry()
    admin = FakeAdmin(f)
    launcher = Launcher(f)
    launcher.wait_started()
    for name, (_, box_shown, answer) in cases.items():
        client_ok("dde", "Taskvane", "System", "LAUNCH: " + name)
        client_ok(*box_shown)
        # The macro has been carried out when the call returns: the run was asked to stop.
        client_ok("dde", "Taskvane", "System", "KILL: " + name)
        if answer:
            client_ok(*answer)
        f.wait_log('%s::Task "%s" Ended.' % (name, name), timeout=60)
        with open(f.file(name + ".txt")) as r:
            written = r.read().split()
        check(written == ["before"], "%s: nothing after the box: %r" % (name, written[:5]))
    check(f.count_log("Script error") == 0, "no script error: %r" % f.log_lines())
    launcher.stop()
    admin.stop()


def test_a_stop_ends_a_script_of_heavy_statements():
    """A stop, by DDE (the administrator's End Task) or by the posted message of its list's
    Stop, ends a script whose every statement works long after the statement that runs: the
    task ends, its running mark clears, and the loop - minutes of work if left alone, and
    thousands of statements before the engine would next offer to serve the thread's
    messages - does not run to its end."""
    f = RunFolder("script_stop_heavy")
    cases = {
        # task: the tvclient command that stops it
        "StopByDde": ("dde", "Taskvane", "System", "KILL: StopByDde"),
        "StopByList": ("post", "launcher", "TVM_KILLTASK", "StopByList"),
    }
    tasks = []
    for name in cases:
        script = f.file(name + ".bas")
        with open(script, "wb") as w:
            # Each Replace goes over the longest text a script may hold.
            w.write(("big = String(16000000, \"a\")\r\n"
                     "Open \"%s\" For Output As #1\r\n"
                     "Close #1\r\n"
                     "For i = 1 To 100000\r\n"
                     "    t = Replace(big, \"a\", \"b\")\r\n"
                     "Next\r\n"
                     "Open \"%s\" For Output As #1\r\n"
                     "Close #1\r\n" % (winpath(f.file(name + ".started")),
                                       winpath(f.file(name + ".after")))).encode("latin-1"))
        tasks.append(task(name, datetime.datetime(2031, 5, 6, 7, 8, 9), trigger=0,
                          steps=['SCRIPT: "%s"' % winpath(script), "REM: nothing after"]))
    write_tasks(f.tasks, tasks)
    f.prepare_registry(threshold=0)
    admin = FakeAdmin(f)
    launcher = Launcher(f)
    launcher.wait_started()
    for name, stop in cases.items():
        client_ok("dde", "Taskvane", "System", "LAUNCH: " + name)
        wait_for(lambda: os.path.exists(f.file(name + ".started")), 60, name + "'s loop to begin")
        check(name in client_ok("marks").split(), "%s: marked running" % name)
        client_ok(*stop)
        f.wait_log('%s::Task "%s" Ended.' % (name, name), timeout=90)
        wait_for(lambda: name not in client_ok("marks").split(), 60, name + "'s mark to clear")
        check(not os.path.exists(f.file(name + ".after")), "%s: the loop did not run out" % name)
    check(f.count_log("Script error") == 0, "no script error: %r" % f.log_lines())
    launcher.stop()
    admin.stop()


TESTS = {
    "script_changes_schedule_and_stops": test_script_changes_schedule_and_stops,
    "script_changes_meet_a_read_only_task_file": test_script_changes_meet_a_read_only_task_file,
    "long_chains_end_and_the_task_runs_again": test_long_chains_end_and_the_task_runs_again,
    "a_stop_ends_the_script_at_its_box": test_a_stop_ends_the_script_at_its_box,
    "a_stop_ends_a_script_of_heavy_statements": test_a_stop_ends_a_script_of_heavy_statements,
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

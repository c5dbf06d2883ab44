"""End-to-end tests of the SCRIPT step: the real Taskvane.exe runs a BASIC script that uses
LEGACY.BAS from the program folder. Usage: run-e2e.sh script_e2e.py [test...]
"""

import datetime
import os
import shutil
import sys
import time

from tvharness import (FakeAdmin, Launcher, RunFolder, check, client_ok, run_tests, task,
                       winpath, write_tasks)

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
        # SetSchedule and StopTask are LEGACY.BAS's.
        out.write(b"If TaskLine(tvName) <> \"Scripted\" Then Err.Raise 1000\r\n"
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
    deadline = time.time() + 15
    lines = record_lines(f.tasks, "Scripted")
    while lines[2:5] != ["1", "7", "0"] and time.time() < deadline:
        time.sleep(0.2)
        lines = record_lines(f.tasks, "Scripted")
    check(lines[1] == "5/6/2031 7:8:9 AM", "the file keeps its next run: %r" % lines[1])
    check(lines[2:5] == ["1", "7", "0"], "the new schedule is in the file: %r" % lines[2:5])
    check(lines[5] == "1", "still active")
    launcher.stop()
    admin.stop()


TESTS = {
    "script_changes_schedule_and_stops": test_script_changes_schedule_and_stops,
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

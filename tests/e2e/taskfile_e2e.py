"""End-to-end tests of the task file and the texts posted between the programs, against the
real Taskvane.exe in a run folder of its own under Wine, driven with tvclient.
Usage: run-e2e.sh taskfile_e2e.py [test...]
"""

import datetime
import os
import sys

from tvharness import (Launcher, RunFolder, check, client, client_ok, read_tasks, run_tests, task,
                       wait_for, winpath, write_tasks)


def now():
    return datetime.datetime.now().replace(microsecond=0)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def test_start_up_backup():
    """The start-up backup is made only of a file that has just loaded: a damaged file is
    reported with where it is damaged, and the last good copy stays."""
    f = RunFolder("start_up_backup")
    backup = f.file("~TASKS.TVD")
    write_tasks(backup, [task("Good", now(), trigger=0)])
    good_copy = read(backup)
    # Line 4 (the header is line 1) should hold the repeat count.
    write_tasks(f.tasks, [task("Broken", now(), trigger=0)])
    damaged = read(f.tasks).replace(b"\r\n1\r\n5\r\n", b"\r\nx1\r\n5\r\n", 1)
    with open(f.tasks, "wb") as out:
        out.write(damaged)
    f.prepare_registry()

    launcher = Launcher(f)
    where = 'Task file "%s", line 4, task "Broken": ' % winpath(f.tasks)
    shown = client_ok("box", "Taskvane cannot read the task file.", "none", 60000)
    check(read(backup) == good_copy, "the damaged file did not replace the backup")
    check(where + "'x1' is not a valid integer value" in shown, "the box says where: %r" % shown)
    client_ok("box", "Taskvane cannot read the task file.", "ok", 60000)
    check(launcher.wait(15) is not None, "the launcher ends")
    check(read(f.tasks) == damaged, "the damaged file is left for the user to mend")

    # Mended: the file loads, and only now becomes the backup.
    write_tasks(f.tasks, [task("Mended", now(), trigger=0)])
    launcher = Launcher(f)
    launcher.wait_started()
    check(read(backup) == read(f.tasks), "the file that loaded is the backup")
    check(not os.path.exists(backup + ".new"), "no half-made backup is left")
    launcher.stop()


def test_new_beside_a_missing_file():
    """A save cut off between writing the new file beside and moving it in leaves no task file
    and a ".new": a whole one is taken as the task file, said in the log, and its tasks run; a
    cut one is told, kept as it is, and nothing is made in its place."""
    f = RunFolder("new_beside_missing_file")
    beside = f.tasks + ".new"
    write_tasks(beside, [task("FromNew", now(), repeat=1, interval=1, options=8)])
    whole = read(beside)
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()
    f.wait_log("was taken as the task file")
    f.wait_log("FromNew::Task Started")
    check(os.path.exists(f.tasks) and not os.path.exists(beside), "the file beside was moved in")
    launcher.stop()
    check(read(f.tasks).startswith(b"__TVTLST__\r\nFromNew\r\n"), "the task file holds the tasks")

    os.remove(f.tasks)
    cut = whole[:len(whole) // 2]
    with open(beside, "wb") as out:
        out.write(cut)
    launcher = Launcher(f, name="launcher2")
    shown = client_ok("box", "left by a save that did not end", "none", 60000)
    check(winpath(beside) in shown and "cannot be read" in shown, "the box names the file and says why: %r" % shown)
    client_ok("box", "left by a save that did not end", "ok", 60000)
    check(launcher.wait(15) is not None, "the launcher ends")
    check(read(beside) == cut, "the cut file is kept as it was")
    check(not os.path.exists(f.tasks), "no task file is made in its place")
    f.wait_log("cannot be read")
    check(f.settings_starts() == [], "the administrator is not started")


def test_a_missing_task_file_is_one_alarm_and_its_return_is_told():
    """A task file renamed or deleted away under the running launcher is said once at level 90,
    however many tasks run meanwhile and however many of the saver's tries find nothing; when
    it is back, that is said, the next runs reach it, and the alarm is over: the next time it
    goes, it is said again."""
    f = RunFolder("missing_task_file")
    names = ["Every%d" % i for i in range(1, 4)]
    start = now() + datetime.timedelta(seconds=2)
    write_tasks(f.tasks, [task(n, start, repeat=1, interval=1, options=8) for n in names])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()
    for n in names:
        f.wait_log(n + "::Task Started")
    alarm = "(!) The task file \"%s\" is missing (deleted or renamed)" % winpath(f.tasks)
    back = "The task file \"%s\" is back; the next runs were saved." % winpath(f.tasks)
    per_task = "Could not save the next run of task"
    away = f.file("TASKS.away")
    for told, how in enumerate(("renamed", "deleted"), start=1):
        kept = read(f.tasks)
        if how == "renamed":
            os.rename(f.tasks, away)
        else:
            os.remove(f.tasks)
        f.wait_log(alarm, count=told, timeout=60)
        # The tasks run on meanwhile, and the saver keeps trying: a dozen more runs of each.
        runs = f.count_log("Every1::Task Started")
        f.wait_log("Every1::Task Started", count=runs + 12, timeout=90)
        check(f.count_log(alarm) == told, "%s: said once, not at every try: %d" % (how, f.count_log(alarm)))
        check(f.count_log(per_task) == 0, "%s: no line per task: %r" % (
            how, [l for l in f.log_lines() if per_task in l]))
        check(f.count_log(back) == told - 1, "%s: not back yet" % how)
        returned = now()
        if how == "renamed":
            os.rename(away, f.tasks)
        else:
            with open(f.tasks, "wb") as out:
                out.write(kept)
        f.wait_log(back, count=told, timeout=60)
        # The runs made while it was away reached it: the next runs are those of now, not
        # those it held when it went.
        wait_for(lambda: all(t["NextRun"] > returned - datetime.timedelta(seconds=10)
                             for t in read_tasks(f.tasks).values()), 30, "the next runs saved")
    check(f.count_log(alarm) == 2 and f.count_log(back) == 2, "said each time")
    launcher.stop()


def test_reload_of_a_file_that_cannot_be_made():
    """A reload that finds no task file and cannot make one keeps the list in hand and says
    so in the log: the launcher neither ends nor asks, as it does only at start-up."""
    f = RunFolder("reload_file_cannot_be_made")
    write_tasks(f.tasks, [task("Kept", now(), trigger=0)])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()

    nowhere = f.file("no such folder") + "/TASKS.TVD"
    client_ok("prefs", "TaskFile=" + winpath(nowhere))
    client_ok("flag", "set", "PrefsChanged", "1")
    f.wait_log("(!) Could not reload the task list:")
    check(any("Cannot create the task file" in l for l in f.log_lines()),
          "the log says why: %r" % f.log_lines()[-3:])
    rc, shown = client("box", "Taskvane", "none", 2000)
    check(rc != 0, "no message box: %r" % shown)
    check(launcher.running(), "the launcher runs on")
    check(f.settings_starts() == [], "the administrator is not started")
    client_ok("dde", "Taskvane", "System", "LAUNCH: Kept")
    f.wait_log('Kept::Task "Kept" Ended.')

    client_ok("prefs", "TaskFile=" + winpath(f.tasks))
    launcher.stop()


def test_posted_names_and_stops():
    """A task named like an integer atom is launched and stopped by message; a stop ends a
    pause at once; another program's plain atom launches a task."""
    f = RunFolder("posted_names_and_stops")
    write_tasks(f.tasks, [
        task("#12", now(), steps=["PAUSE: 1 minute", "REM: after the pause"], trigger=0),
        task("Backup", now(), trigger=0),
    ])
    f.prepare_registry(threshold=0)  # the steps' lines too
    launcher = Launcher(f)
    launcher.wait_started()

    client_ok("post", "launcher", "TVM_LAUNCHTASK", "#12")
    f.wait_log("#12::PAUSE: 1 minute")
    client_ok("post", "launcher", "TVM_KILLTASK", "#12")
    f.wait_log('#12::Task "#12" Ended.')
    check(f.count_log("#12::REM: after the pause") == 0, "the step after the pause did not run")
    took = (f.stamps('#12::Task "#12" Ended.')[0] - f.stamps("#12::PAUSE: 1 minute")[0]).total_seconds()
    check(took < 50, "the stop ended the pause at once, not after it: %d s by the log" % took)

    # Another program posts a plain global atom of the name, as the messages between the
    # programs are documented: the task runs and the launcher deletes the atom it was given.
    kept = client_ok("postatom", "launcher", "TVM_LAUNCHTASK", "Backup")
    check(kept == "deleted", "the launcher reads and deletes the atom: %r" % kept)
    f.wait_log('Backup::Task "Backup" Ended.')
    client_ok("postatom", "launcher", "TVM_LAUNCHTASK", "#12")
    f.wait_log('#12::Task Started', count=2)
    launcher.stop()


TESTS = {
    "start_up_backup": test_start_up_backup,
    "reload_of_a_file_that_cannot_be_made": test_reload_of_a_file_that_cannot_be_made,
    "a_missing_task_file_is_one_alarm_and_its_return_is_told":
        test_a_missing_task_file_is_one_alarm_and_its_return_is_told,
    "new_beside_a_missing_file": test_new_beside_a_missing_file,
    "posted_names_and_stops": test_posted_names_and_stops,
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

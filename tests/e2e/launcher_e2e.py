"""End-to-end tests of the launcher: the real Taskvane.exe in a run folder of its own under
Wine, driven from outside with tvclient. Usage: run-e2e.sh launcher_e2e.py [test...]

Tasks run every few seconds (frequency unit 10 = seconds) with a 1-second scan. A long run is
a loop that takes far longer than any test, ended by the stop commands.
"""

import datetime
import os
import shutil
import signal
import sys
import threading
import time

from tvharness import (FakeAdmin, Launcher, RunFolder, TestFailure, check, client, client_ok, flag,
                       long_steps, read_tasks, reg_get, run_tests, set_flag, task, unix_pid, wait_for,
                       winpath, write_tasks)

LAUNCHER_WINDOW = ("TfrmMain", "Taskvane Task Service")
LATE_QUESTION = "This task is late.  Would you like to launch it anyway?"


def now():
    return datetime.datetime.now().replace(microsecond=0)


def seconds(n):
    return datetime.timedelta(seconds=n)


def no_window():
    rc, _ = client("waitwin", LAUNCHER_WINDOW[0], LAUNCHER_WINDOW[1], "appear", 0)
    return rc != 0


def test_due_task_runs():
    # Set up first: the due times must lie after the launcher's start, or they count as late.
    # Starting the fake administrator and the launcher may take a while on a busy machine, so
    # the tasks fall due well after that.
    # A start that took longer than the margin is made again, afresh, with a longer one.
    for margin in (20, 60, 120):
        f = RunFolder("due_task_runs")
        f.prepare_registry()
        admin = FakeAdmin(f)
        start = now() + seconds(margin)
        write_tasks(f.tasks, [
            task("Tick", start + seconds(3), interval=3),
            task("Once", start + seconds(3), repeat=0),
            # Repeating, but no rescheduling bit: moves on from its next run like bit 8.
            task("NoBits", start + seconds(3), interval=3, options=0),
            task("Inactive", start - seconds(60), active=False, options=1 | 8),
            task("NotScheduled", start - seconds(60), trigger=0, options=1 | 8),
            # Left holding by a launcher that ended while its late question was open.
            task("Held", start + seconds(3), interval=3, holding=True),
        ])
        launcher = Launcher(f)
        launcher.wait_started()
        if now() < start + seconds(3):
            break
        launcher.kill()
        admin.stop()
        client_ok("waitwin", "TfrmMain", "Taskvane Task Service", "vanish", 60000)
    check(now() < start + seconds(3), "the launcher came up after the tasks fell due")
    admin_started = f.wait_admin("STATUSTEXT Taskvane Launcher started.", timeout=30)

    f.wait_log('Tick::Task "Tick" Ended.', timeout=60)
    f.wait_log('Once::Task "Once" Ended.', timeout=30)
    # The file says when the task runs next, and the administrator is told to reload.
    wait_for(lambda: read_tasks(f.tasks)["Tick"]["NextRun"] > start + seconds(3), 30,
             "Tick's next run to move on in the file")
    tasks = read_tasks(f.tasks)
    check(not tasks["Once"]["Active"], "a task that runs once is inactive after its run")
    check(flag("TaskvaneChange"), '"TaskvaneChange" raised')
    # The run tells the administrator; the poll timer frees the finished thread and says so.
    f.wait_admin("TASKSTARTED Tick", timeout=30)
    f.wait_admin("Task ended: Tick", timeout=30)
    f.wait_admin("TASKENDED", timeout=30)
    # It goes on by itself.
    f.wait_log("Tick::Task Started", count=2, timeout=30)
    check(f.count_log("Once::Task Started") == 1, "Once ran once")
    check(1 <= f.count_log("NoBits::Task Started") <= f.count_log("Tick::Task Started") + 1,
          "a task without rescheduling bits runs on its interval, not on every tick")
    check(f.count_log("Inactive::") == 0, "an inactive task is never taken")
    check(f.count_log("NotScheduled::") == 0, "a task without the schedule trigger is never taken")
    check(f.count_log("Taskvane Launcher Started") == 1, "start logged")
    # No question is open at start-up: the holding mark is cleared, in the file too, and said.
    f.wait_log('Held::Task "Held" Ended.', timeout=30)
    check(f.count_log('Task "Held" was left holding') == 1, "the cleared holding mark is logged")
    check(not read_tasks(f.tasks)["Held"]["Holding"], "the holding mark is cleared in the file")
    launcher.stop()
    admin.stop()


def test_late_policies():
    f = RunFolder("late_policies")
    past = now() - datetime.timedelta(hours=1)
    hourly = dict(interval=3600)
    write_tasks(f.tasks, [
        task("LateRun", past, options=1 | 8, **hourly),
        task("LateSkip", past, options=2 | 8, **hourly),
        task("LateNoPolicy", past, options=8, **hourly),
        # Ask and run-at-once together: asked, and run once on Yes.
        task("AskYes", past, options=4 | 1 | 8, **hourly),
        task("AskNo", past, options=4 | 8, **hourly),
        task("Other", past, trigger=0),
    ])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()

    shown = client_ok("box", "AskYes\t", "none", 60000)
    check(shown == "AskYes\t" + LATE_QUESTION, "the late question: %r" % shown)
    client_ok("box", "AskNo\t", "none", 60000)
    check("AskNo" in client_ok("marks"), "an open question marks the task running")
    # Commands still arrive while the question is open.
    client_ok("post", "launcher", "TVM_LAUNCHTASK", "Other")
    f.wait_log("Other::Task Started")

    client_ok("box", "AskNo\t", "no", 60000)
    client_ok("box", "AskYes\t", "yes", 60000)
    f.wait_log('AskYes::Task "AskYes" Ended.')
    f.wait_log('LateRun::Task "LateRun" Ended.')
    wait_for(lambda: all(t["NextRun"] > now() for t in read_tasks(f.tasks).values()
                         if t["Name"] != "Other"), 10, "every late task to move on")
    time.sleep(3)  # further scans must not ask or run again
    check(f.count_log("AskYes::Task Started") == 1, "ask and run-at-once together run once")
    check(f.count_log("LateRun::Task Started") == 1, "run at once")
    for name in ("LateSkip", "LateNoPolicy", "AskNo"):
        check(f.count_log(name + "::") == 0, name + " is not run")
    rc, _ = client("box", LATE_QUESTION, "none", 0)
    check(rc != 0, "no question is asked again")
    check("AskNo" not in client_ok("marks"), "No clears the running mark")
    check(flag("TaskvaneChange"), '"TaskvaneChange" raised')
    launcher.stop()


def test_second_launcher_and_first_run():
    f = RunFolder("second_launcher")
    write_tasks(f.tasks, [task("Idle", now(), trigger=0)])
    f.prepare_registry()
    client_ok("reg", "set", ".", "FirstRun", "dword:1")
    first = Launcher(f)
    first.wait_started()
    # "FirstRun" starts the administrator once, shown normally, and is gone afterwards.
    starts = wait_for(f.settings_starts, 10, "the administrator to be started")
    check(len(starts) == 1 and starts[0].startswith("show=1 "), "started normally: %r" % starts)
    check(reg_get(".", "FirstRun") == "(missing)", '"FirstRun" is taken')

    second = Launcher(f, "second")
    check(second.wait(10) == 0, "the second launcher ends at once with 0")
    # Every start-up message speaks of the task file; other programs' boxes may be open.
    rc, _ = client("box", "task file", "none", 500)
    check(rc != 0, "the second launcher shows nothing")
    check(first.running() and not no_window(), "the first launcher goes on")
    check(len(f.settings_starts()) == 1, "the administrator was started once only")
    first.stop()


def answer_start_up_box(f, expected, button, settings_started):
    """Starts a launcher that must not start up: checks its box, answers it, sees it end."""
    launcher = Launcher(f, "launcher%d" % time.time())
    shown = client_ok("box", expected[1], "none", 60000)
    check(shown.startswith(expected[0] + "\t" + expected[1]), "box %r" % shown)
    # Nothing of the launcher answers while it is about to end.
    check(no_window(), "no launcher window after a failed start-up")
    rc, _ = client("dde", "Taskvane", "System", "CLEARLOG")
    check(rc != 0, "no DDE server after a failed start-up")
    before = len(f.settings_starts())
    client_ok("box", expected[1], button, 60000)
    check(launcher.wait(15) is not None, "the launcher ends")
    if settings_started > before:
        wait_for(lambda: len(f.settings_starts()) >= settings_started, 10,
                 "the administrator to be started")
    else:
        time.sleep(1)
    check(len(f.settings_starts()) == settings_started,
          "administrator starts: %r" % f.settings_starts())


def test_task_file_messages():
    f = RunFolder("task_file_messages")
    no_file = ("Invalid Task File",
               "Taskvane has not been set to use a task file yet.  Would you like to do this now?")
    # A missing file and no TASKS.TVD in the program folder: No ends, Yes starts the
    # administrator (shown normally) and ends.
    f.prepare_registry(task_file=f.file("missing.tvd"))
    answer_start_up_box(f, no_file, "no", 0)
    answer_start_up_box(f, no_file, "yes", 1)
    check(f.settings_starts()[0].startswith("show=1 "), "started normally")
    # A TASKS.TVD with a wrong first line is not chosen.
    write_tasks(f.tasks, [], header="__TVTLST_")
    f.prepare_registry(task_file="")
    answer_start_up_box(f, no_file, "no", 1)
    # The chosen file with a wrong first line.
    write_tasks(f.file("wrong.tvd"), [], header="TASKS")
    f.prepare_registry(task_file=f.file("wrong.tvd"))
    answer_start_up_box(f, ("Invalid Task File",
                            "Taskvane is set to use an invalid task file.  Please check your settings."),
                        "ok", 1)
    # A file whose records cannot be read: told, the administrator started, the launcher ends.
    with open(f.file("broken.tvd"), "wb") as out:
        out.write(b"__TVTLST__\r\nBroken\r\nnot a date\r\n")
    f.prepare_registry(task_file=f.file("broken.tvd"))
    answer_start_up_box(f, ("Taskvane Error", "Taskvane cannot read the task file."), "ok", 2)
    # No preference, a good TASKS.TVD: it becomes the preference and the launcher runs.
    write_tasks(f.tasks, [task("Idle", now(), trigger=0)])
    f.prepare_registry(task_file="")
    launcher = Launcher(f)
    launcher.wait_started()
    check(reg_get(".", "TaskFile") == winpath(f.tasks), "TASKS.TVD becomes the task file")
    launcher.stop()


def test_dde_macros():
    f = RunFolder("dde_macros")
    idle = dict(trigger=0)
    write_tasks(f.tasks, [
        task("Quick", now(), **idle),
        task("Long", now(), steps=long_steps(), **idle),
        task("Say CLEARLOG", now(), **idle),
        task("Stop KILLTASKVANE", now(), **idle),
    ])
    f.prepare_registry()
    admin = FakeAdmin(f)
    launcher = Launcher(f)
    launcher.wait_started()

    def dde(*lines):
        client_ok("dde", "Taskvane", "System", *lines)

    dde("LAUNCH: Quick")
    f.wait_log('Quick::Task "Quick" Ended.')
    # Names compare exactly, and the keyword needs its blank.
    dde("LAUNCH: quick")
    dde("LAUNCH:Quick")
    # A keyword inside a task name is part of the name, not a command of its own.
    dde("LAUNCH: Say CLEARLOG")
    dde("LAUNCH: Stop KILLTASKVANE")
    f.wait_log('Say CLEARLOG::Task "Say CLEARLOG" Ended.')
    f.wait_log('Stop KILLTASKVANE::Task "Stop KILLTASKVANE" Ended.')
    check(f.count_log("Quick::Task Started") == 1, "only the exact LAUNCH ran Quick")
    # What does nothing says why, once.
    dde("KILL: Nobody")
    dde("FROBNICATE")
    f.wait_log('Unknown DDE command: "FROBNICATE".')
    for line in ('Launch: there is no task named "quick".', 'Unknown DDE command: "LAUNCH:Quick".',
                 'Kill: there is no task named "Nobody".', 'Unknown DDE command: "FROBNICATE".'):
        check(f.count_log(line) == 1, "logged once: %s" % line)
    check(f.count_log("Taskvane Launcher Started") == 1, "the log was not cleared")
    check(launcher.running(), "the launcher goes on")

    dde("LAUNCH: Long")
    f.wait_log("Long::Task Started")
    dde("KILL: Long")
    f.wait_log('Long::Task "Long" Ended.', timeout=10)
    f.wait_admin("Task ended: Long")

    # Two lines of steps run as one task of their own.
    dde('PLAYSTEPS: BEGINLOOP: ""', "ENDLOOP: x")
    f.wait_log("Task Interpreter::(!) ENDLOOP command failed!")
    f.wait_log('Task Interpreter::Task "Task Interpreter" Ended.')

    dde("CLEARLOG")
    wait_for(lambda: f.count_log("Quick::") == 0, 10, "the log to be cleared")
    dde("LAUNCH: Quick")
    f.wait_log("Quick::Task Started")

    dde("KILLTASKVANE")
    check(launcher.wait(15) is not None, "KILLTASKVANE ends the launcher")
    f.wait_log("Taskvane Launcher shutdown.")
    f.wait_admin("STATUSTEXT Taskvane Launcher shutdown (by a task).")
    admin.stop()


def test_posted_commands():
    f = RunFolder("posted_commands")
    write_tasks(f.tasks, [
        task("Quick", now(), active=False, trigger=0),
        task("Long", now(), steps=long_steps(), trigger=0),
        task("Tick", now() + seconds(2), interval=2, options=1 | 8),
    ])
    f.prepare_registry()
    admin = FakeAdmin(f)
    launcher = Launcher(f)
    launcher.wait_started()

    def post(*args):
        client_ok("post", "launcher", *args)

    post("TVM_LAUNCHTASK", "Quick")  # inactive tasks run on command too
    f.wait_log('Quick::Task "Quick" Ended.')
    post("TVM_LAUNCHTASK", "Long")
    f.wait_log("Long::Task Started")
    post("TVM_KILLTASK", "long")  # a stop finds its run without regard to case
    f.wait_log('Long::Task "Long" Ended.', timeout=10)
    f.wait_log("Tick::Task Started")

    post("TVM_DISABLE")
    f.wait_admin("DISABLED")
    f.wait_admin("STATUSTEXT Taskvane Launcher disabled.")
    f.wait_log("Taskvane Launcher disabled.")
    check(not flag("Processing"), '"Processing" is off')
    # Some scans' worth of time: Tick, due every two seconds, would start twice or more. A run
    # that a scan began before the switch may write its first line after it.
    time.sleep(5)
    lines = f.log_lines()
    after = lines[len(lines) - lines[::-1].index("Taskvane Launcher disabled."):]
    check(sum(1 for l in after if "Tick::Task Started" in l) <= 1,
          "no scheduled run while processing is off: %r" % after)
    ticks = f.count_log("Tick::Task Started")

    post("TVM_ENABLE")
    f.wait_admin("ENABLED")
    f.wait_admin("STATUSTEXT Taskvane Launcher enabled.")
    check(flag("Processing"), '"Processing" is on')
    # Missed while off, so late; its policy runs it at once.
    f.wait_log("Tick::Task Started", count=ticks + 1, timeout=10)

    post("TVM_SHUTDOWN")
    check(launcher.wait(15) is not None, "TVM_SHUTDOWN ends the launcher")
    f.wait_log("Taskvane Launcher shutdown.")
    f.wait_admin("STATUSTEXT Taskvane Launcher shutdown (by a task).")
    admin.stop()


def test_posted_launch_in_any_case_and_to_the_thread():
    """A launch by message runs the task whatever case the atom kept (an atom keeps the case it
    was first added in: a post of "quick" that nobody deletes makes a later "Quick" arrive as
    "quick"); each name that is no task is logged once; a command posted to the launcher's
    thread, not its window, is handled, also while a message box of the launcher is up."""
    f = RunFolder("posted_any_case_and_thread")
    write_tasks(f.tasks, [
        task("Quick", now(), trigger=0),
        task("AskLater", now() - datetime.timedelta(hours=1), options=4 | 8, interval=3600),
    ])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()
    runs = 0

    def ran(*post):
        nonlocal runs
        client_ok(*post)
        runs += 1
        f.wait_log('Quick::Task "Quick" Ended.', count=runs)

    # The question about the late task holds the launcher's GUI thread in a box's own loop.
    client_ok("box", "AskLater\t", "none", 60000)
    ran("postthread", "launcher", "TVM_LAUNCHTASK", "Quick")
    ran("post", "launcher", "TVM_LAUNCHTASK", "quick")
    ran("post", "launcher", "TVM_LAUNCHTASK", "Quick")
    client_ok("box", "AskLater\t", "no", 60000)
    ran("postthread", "launcher", "TVM_LAUNCHTASK", "QUICK")

    for name in ("Nope", "Nope", "Gone", "Nope"):
        client_ok("post", "launcher", "TVM_LAUNCHTASK", name)
    # Taken in the order posted: once this run has ended, the posts before it were seen.
    ran("post", "launcher", "TVM_LAUNCHTASK", "Quick")
    for name in ("Nope", "Gone"):
        line = 'Ignored a posted launch command that names no task of the list: "%s"' % name
        check(f.count_log(line) == 1, "%s logged once: %r" % (name, f.log_lines()[-12:]))
    check(f.count_log("Ignored a posted") == 2, "only those: %r" % f.log_lines()[-12:])
    check(f.count_log("Quick::Task Started") == runs, "one run a launch")
    launcher.stop()


def test_posted_names_give_back_their_atoms():
    """Posted launches and stops of names that are no task give their atoms back: 20,000
    distinct names (the session's atom table holds some 16,000) leave the table with room and
    DDE to the launcher working. The log tells of the first names only, and a name holding a
    line break stays inside its own line."""
    f = RunFolder("posted_names_atoms")
    write_tasks(f.tasks, [task("Quick", now(), trigger=0)])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()

    # A line break, then what the launcher writes when it ends, under a stamp of its form.
    forged_line = "(12/14/2026 6:00:00 AM) - Taskvane Launcher shutdown."
    forged = "Nope\n\r" + forged_line
    for message in ("TVM_LAUNCHTASK", "TVM_KILLTASK"):
        client_ok("posthex", "launcher", message, forged.encode("latin-1").hex().upper())
    f.wait_log('Ignored a posted stop command that names no task of the list: "Nope')
    with open(f.log, "rb") as log:
        lines = log.read().decode("latin-1").replace("\r", "").split("\n")
    check(forged_line not in lines, "no line of the sender's making: %r" % lines[-4:])
    shown = 'names no task of the list: "Nope\\n\\r%s"' % forged_line
    check(f.count_log(shown) == 2, "the name shown in the launcher's two lines: %r" % lines[-4:])

    before = os.path.getsize(f.log)
    started = time.time()
    for message, prefix, count in (("TVM_LAUNCHTASK", "No task ", 14000), ("TVM_KILLTASK", "No run ", 6000)):
        out = client_ok("postnames", "launcher", message, prefix, count, timeout=900)
        check(out == "posted %d unmade 0 kept 0" % count, "every atom made and given back: " + out)
    took = time.time() - started
    check(client("atomroom")[0] == 0, "another program can still add an atom")
    grown = os.path.getsize(f.log) - before
    check(grown < 64 * 1024, "the log grew by %d bytes for 20,000 names" % grown)
    check(f.count_log("Ignored a posted") <= 100, "the first names are told")
    f.wait_log("those of further names are ignored without a word")
    check(f.count_log("those of further names are ignored without a word") == 1, "said once")

    # DDE to the launcher, and a name posted as the administrator posts it, still work.
    client_ok("dde", "Taskvane", "System", "LAUNCH: Quick")
    f.wait_log('Quick::Task "Quick" Ended.')
    client_ok("post", "launcher", "TVM_LAUNCHTASK", "Quick")
    f.wait_log('Quick::Task "Quick" Ended.', count=2)
    client_ok("dde", "Taskvane", "System", "KILLTASKVANE")
    check(launcher.wait(15) is not None, "KILLTASKVANE ends the launcher")
    print("20,000 names posted and handled in %.1f s" % took)


def hold_lock():
    """Takes the task-file lock as a program that records no holder does. The launcher may hold
    it for a moment (a reload, a save) and would then free it over ours, so the lock is taken
    once free and looked at again until it stays taken."""
    deadline = time.time() + 20
    while True:
        wait_for(lambda: reg_get("IPC", "FileLocked") == "0", 10, "the launcher to free the lock")
        client_ok("reg", "set", "IPC", "FileLocked", "dword:1")
        time.sleep(0.3)
        if reg_get("IPC", "FileLocked") == "1":
            return
        check(time.time() < deadline, "the lock to stay taken")


def write_tasks_locked(path, tasks, raw=None):
    """Writes the task file the way the administrator does: under the task-file lock."""
    hold_lock()
    try:
        if raw is None:
            write_tasks(path, tasks)
        else:
            with open(path, "wb") as out:
                out.write(raw)
    finally:
        client_ok("reg", "set", "IPC", "FileLocked", "dword:0")


def test_changes_and_reload():
    f = RunFolder("changes_and_reload")
    every2 = task("Every2", now() + seconds(2), interval=2, options=1 | 8)
    write_tasks(f.tasks, [task("A", now(), trigger=0), every2])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()

    def launch(name):
        client_ok("dde", "Taskvane", "System", "LAUNCH: " + name)
        f.wait_log(name + "::Task Started")

    def launch_once_reloaded(name):
        """Launches a task that only the new file holds until it starts. The change flag going
        down proves nothing: each try lowers it, and one that finds the lock held raises it
        again for the next tick."""
        missing = 'there is no task named "%s"' % name
        started = name + "::Task Started"

        def tried():
            refused = f.count_log(missing)
            client_ok("dde", "Taskvane", "System", "LAUNCH: " + name)
            wait_for(lambda: f.count_log(started) or f.count_log(missing) > refused, 15,
                     "the launcher to answer LAUNCH: " + name)
            return f.count_log(started) > 0
        wait_for(tried, 30, "the reloaded list to hold " + name)

    # The administrator saved the file and raised "SettingsChange".
    write_tasks_locked(f.tasks, [task("A", now(), trigger=0), task("Added", now(), trigger=0),
                                 every2])
    set_flag("SettingsChange", True)
    launch_once_reloaded("Added")
    check(not flag("SettingsChange"), '"SettingsChange" taken')

    # A file that cannot be read: the old list stays, the lock is free, the triggers run on,
    # the error is logged and the change is tried again.
    write_tasks_locked(f.tasks, None, raw=b"__TVTLST__\r\nBroken\r\nnot a date\r\n")
    set_flag("SettingsChange", True)
    f.wait_log("(!) Could not reload the task list:")
    ticks = f.count_log("Every2::Task Started")
    f.wait_log("Every2::Task Started", count=ticks + 1, timeout=10)
    check(reg_get("IPC", "FileLocked") == "0", "the lock is free")
    check(flag("SettingsChange"), '"SettingsChange" is raised again for the next tick')
    # A lock held meanwhile (the administrator saving, or the launcher's own saver moving
    # Every2's next run) is a wait, not a second error between two of the same.
    # Held over a few of the launcher's one-second ticks, each of which finds it taken.
    hold_lock()
    time.sleep(3)
    client_ok("reg", "set", "IPC", "FileLocked", "dword:0")
    ticks = f.count_log("Every2::Task Started")
    f.wait_log("Every2::Task Started", count=ticks + 1, timeout=10)
    check(flag("SettingsChange"), '"SettingsChange" still raised for the next tick')
    check(f.count_log("(!) Could not reload the task list:") == 1,
          "the same error is logged once: %r" % f.log_lines()[-12:])
    launch("A")

    # Fixed: the retry takes it. "Minute" falls due shortly, but well after the retry may come
    # on a busy machine: due before the reload, it would count as late and wait a minute.
    due = now() + seconds(15)
    write_tasks_locked(f.tasks, [task("A", now(), trigger=0), task("Fixed", now(), trigger=0),
                                 task("Minute", due, interval=60)])
    launch_once_reloaded("Fixed")
    check(not flag("SettingsChange"), "the retry took the fixed file")

    # The lock held by another program when Minute falls due: the launcher decides its runs
    # under the lock, so Minute waits for it; once it is free Minute runs once, as on time
    # though its due second has passed (late, it would not run), and its next run is saved.
    hold_lock()
    wait_for(lambda: now() > due + seconds(4), 40, "Minute's due time to pass")
    check(f.count_log("Minute::Task Started") == 0, "not run while the lock is another's")
    check(read_tasks(f.tasks)["Minute"]["NextRun"] == due, "the file is untouched while locked")
    set_flag("TaskvaneChange", False)
    client_ok("reg", "set", "IPC", "FileLocked", "dword:0")
    f.wait_log("Minute::Task Started", timeout=10)
    wait_for(lambda: read_tasks(f.tasks)["Minute"]["NextRun"] > now(), 10,
             "the next run to be saved once the lock is free")
    time.sleep(3)
    check(f.count_log("Minute::Task Started") == 1, "run once")
    check(flag("TaskvaneChange"), '"TaskvaneChange" raised')
    check(reg_get("IPC", "FileLocked") == "0", "the lock is free again")

    # Another task file chosen in the preferences: read from the new file at once, and the
    # old one (deleted meanwhile) is not made again.
    other = f.file("OTHER.TVD")
    write_tasks(other, [task("Moved", now(), trigger=0)])
    os.remove(f.tasks)
    client_ok("prefs", "TaskFile=" + winpath(other))
    set_flag("PrefsChanged", True)
    launch_once_reloaded("Moved")
    check(not flag("PrefsChanged"), '"PrefsChanged" taken')
    check(not os.path.exists(f.tasks), "the old task file is not made again")
    launcher.stop()


def test_failing_reload_and_scan_time():
    """A reload that keeps failing leaves the schedule running on the list in hand, with a
    scan period above the poll timer's; a new scan period reaches the trigger."""
    f = RunFolder("failing_reload_and_scan_time")
    every1 = task("Every1", now() + seconds(2), interval=1, options=8)
    write_tasks(f.tasks, [every1])
    f.prepare_registry(scan=5)
    launcher = Launcher(f)
    launcher.wait_started()
    f.wait_log("Every1::Task Started")

    write_tasks_locked(f.tasks, None, raw=b"__TVTLST__\r\nBroken\r\nnot a date\r\n")
    set_flag("SettingsChange", True)
    f.wait_log("(!) Could not reload the task list:")
    ticks = f.count_log("Every1::Task Started")
    f.wait_log("Every1::Task Started", count=ticks + 2, timeout=60)
    check(flag("SettingsChange"), "the reload is still due")

    # Whole again, and a scan every second: a task due every second runs about every second.
    write_tasks_locked(f.tasks, [task("Every1", now() + seconds(1), interval=1, options=8)])
    client_ok("prefs", "ScanTime=1")
    set_flag("PrefsChanged", True)
    wait_for(lambda: not flag("PrefsChanged") and not flag("SettingsChange"), 10,
             "the changes to be taken")
    check_run_period(f, "Every1::Task Started", 2, 5)
    launcher.stop()


def check_run_period(f, started, most, before):
    """Waits for ten more runs and reads their period from the log's own times: the middle of
    their nine gaps is at most `most` seconds, where the period `before` would make it more."""
    ticks = f.count_log(started)
    f.wait_log(started, count=ticks + 11, timeout=120)
    # The first run after the change may still be the old period's.
    stamps = f.stamps(started)[ticks + 1:ticks + 11]
    gaps = sorted((b - a).total_seconds() for a, b in zip(stamps, stamps[1:]))
    check(gaps[len(gaps) // 2] <= most,
          "the new scan period is used (gaps of %r s; %d s before)" % (gaps, before))


def test_log_preferences():
    """A new log threshold and log file take effect when the preferences are reloaded."""
    f = RunFolder("log_preferences")
    write_tasks(f.tasks, [task("Quick", now(), trigger=0),
                          task("Fails", now(), steps=["NOSUCHSTEP: 1"], trigger=0)])
    f.prepare_registry(threshold=1)
    launcher = Launcher(f)
    launcher.wait_started()
    client_ok("dde", "Taskvane", "System", "LAUNCH: Quick")
    f.wait_log('Quick::Task "Quick" Ended.')

    other = f.file("OTHER.LOG")
    client_ok("prefs", "LogFile=" + winpath(other), "LogThreshold=90")
    set_flag("PrefsChanged", True)
    wait_for(lambda: not flag("PrefsChanged"), 10, '"PrefsChanged" to be taken')
    client_ok("dde", "Taskvane", "System", "LAUNCH: Quick")
    client_ok("dde", "Taskvane", "System", "LAUNCH: Fails")

    def other_lines():
        try:
            with open(other, "rb") as fh:
                return fh.read().decode("latin-1")
        except FileNotFoundError:
            return ""
    wait_for(lambda: "Fails::(!) NOSUCHSTEP command failed!" in other_lines(), 15,
             "the failure in the new log file")
    time.sleep(1)
    check("Task Started" not in other_lines(), "below the new threshold: not written")
    check(f.count_log("Quick::Task Started") == 1 and f.count_log("Fails::") == 0,
          "the old log file gets nothing more")
    launcher.stop()


def test_dde_step():
    """A task's DDE step talks to the launcher that runs it."""
    f = RunFolder("dde_step")
    idle = dict(trigger=0)

    def to_launcher(macro, topic="System"):
        return 'DDE: "Taskvane","%s","%s",1' % (topic, macro)

    write_tasks(f.tasks, [
        task("Other", now(), **idle),
        # Its second macro stops its own run: the third step is never reached.
        task("Caller", now(), steps=[to_launcher("LAUNCH: Other"), to_launcher("KILL: Caller"),
                                     to_launcher("LAUNCH: Never")], **idle),
        task("Never", now(), **idle),
        task("NoTopic", now(), steps=[to_launcher("LAUNCH: Never", topic="Nothing")], **idle),
    ])
    f.prepare_registry(threshold=0)
    launcher = Launcher(f)
    launcher.wait_started()

    client_ok("dde", "Taskvane", "System", "LAUNCH: Caller")
    f.wait_log('Caller::Task "Caller" Ended.')
    f.wait_log('Other::Task "Other" Ended.')
    caller = [l for l in f.log_lines() if l.startswith("Caller::")]
    check(sum(1 for l in caller if l == "Caller::Step Okay") == 2, "both DDE steps succeed: %r" % caller)
    check(not any("(!)" in l for l in caller), "no error in the caller's run: %r" % caller)

    # A topic the launcher does not serve fails the step and ends the run.
    client_ok("dde", "Taskvane", "System", "LAUNCH: NoTopic")
    f.wait_log('NoTopic::Task "NoTopic" Ended.')
    check(f.count_log("NoTopic::(!) DDE: Taskvane|Nothing") == 1, "the failed link is logged")
    check(f.count_log("NoTopic::(!) DDE command failed!") == 1, "the step fails")
    time.sleep(1)
    check(f.count_log("Never::") == 0, "nothing ran Never")
    check(f.count_log("Other::Task Started") == 1, "Other ran once")
    check(launcher.running(), "the launcher goes on")
    launcher.stop()


def test_pause_and_reminder_steps():
    """PAUSE and REMINDER hold their own run only: the launcher serves meanwhile."""
    f = RunFolder("pause_and_reminder_steps")
    idle = dict(trigger=0)
    write_tasks(f.tasks, [
        task("Quick", now(), **idle),
        task("Paused", now(), steps=["PAUSE: 5 seconds", "PAUSE: 500 milliseconds"], **idle),
        # Pauses until it is stopped: the other runs go on meanwhile, however slow they are.
        task("Held", now(), steps=["PAUSE: 60 minute"], **idle),
        task("Remind", now(), steps=['REMINDER: "Stretch",2', "REM: done"], **idle),
    ])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()

    def launch(name):
        client_ok("dde", "Taskvane", "System", "LAUNCH: " + name)

    def ended(name):
        return f.count_log('%s::Task "%s" Ended.' % (name, name))

    launch("Held")
    f.wait_log("Held::Task Started")
    launch("Quick")
    f.wait_log('Quick::Task "Quick" Ended.')
    check(not ended("Held"), "Quick ends while Held still pauses")
    client_ok("dde", "Taskvane", "System", "KILL: Held")
    f.wait_log('Held::Task "Held" Ended.')

    # The two pauses last their whole time, seconds and milliseconds: read from the log's own
    # times, to the second.
    launch("Paused")
    wait_for(lambda: ended("Paused"), 60, "Paused to end")
    took = (f.stamps('Paused::Task "Paused" Ended.')[0] - f.stamps("Paused::Task Started")[0]).total_seconds()
    check(took >= 5, "the pauses take 5.5 s: %d s by the log" % took)
    check(f.count_log("(!)") == 0, "no errors: %r" % f.log_lines())

    # The launcher's own reminder window is never made: only the step's is.
    rc, _ = client("waitwin", "TfrmReminder", "Taskvane Reminder", "appear", 0)
    check(rc != 0, "no reminder window before the step")
    launch("Remind")
    client_ok("waitwin", "TfrmReminder", "Taskvane Reminder", "appear", 60000)
    launch("Quick")
    f.wait_log('Quick::Task "Quick" Ended.', count=2)
    check(not ended("Remind"), "the reminder holds its run until it is answered")
    # Closing the window answers Off: the step succeeds and the run goes on to its end.
    client_ok("close", "TfrmReminder", "Taskvane Reminder")
    f.wait_log('Remind::Task "Remind" Ended.')
    check(f.count_log("(!)") == 0, "no errors: %r" % f.log_lines())
    launcher.stop()


def test_sample_task_file():
    """The sample task file of the program folder loads, and its task runs cleanly."""
    f = RunFolder("sample_task_file")
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "launcher",
                          "sample", "TASKS.TVD")
    shutil.copy(sample, f.tasks)
    first_run = read_tasks(f.tasks)["Sample: every minute"]["NextRun"]
    f.prepare_registry(threshold=0)
    # Its run takes a few seconds and it falls due again at every minute: started early in a
    # minute, the first run is over before the next one begins, and its lines stand together.
    wait_for(lambda: datetime.datetime.now().second < 40, 30, "the start of a minute")
    # Started in its own folder, as run.sh does: the sample's relative paths lie there.
    launcher = Launcher(f, cwd=f.path)
    launcher.wait_started()
    name = "Sample: every minute"
    # Its first run is long past: it runs at once and moves on to the next minute.
    f.wait_log('%s::Task "%s" Ended.' % (name, name), timeout=90)
    lines = [l[len(name) + 2:] for l in f.log_lines() if l.startswith(name + "::")]
    for keyword in ("MAKEDIR: ", "REMDIR: ", "PAUSE: "):
        at = [i for i, l in enumerate(lines) if l.startswith(keyword)]
        check(at and lines[at[0] + 1] == "Step Okay", "%s runs and succeeds: %r" % (keyword, lines))
    check(not any("(!)" in l or l == "Step Failed." for l in lines), "no failure: %r" % lines)
    check(not any(os.path.isdir(os.path.join(f.path, d)) for d in os.listdir(f.path)),
          "the scratch folder is gone again")
    # Written after the run's last line; compared with the file's own time, as the next
    # minute may have come by the time this test looks.
    wait_for(lambda: read_tasks(f.tasks)[name]["NextRun"] > first_run, 30, "the next run to move on")
    launcher.stop()


def test_one_run_at_a_time():
    """While a run of a task goes on, the run commands start no second run of it; the step
    lists of PLAYSTEPS run side by side."""
    f = RunFolder("one_run_at_a_time")
    write_tasks(f.tasks, [task("Long", now(), steps=long_steps(), trigger=0)])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()

    admin = FakeAdmin(f)
    client_ok("dde", "Taskvane", "System", "LAUNCH: Long")
    f.wait_log("Long::Task Started")
    client_ok("dde", "Taskvane", "System", "LAUNCH: Long")
    client_ok("postatom", "launcher", "TVM_LAUNCHTASK", "Long")
    client_ok("post", "launcher", "TVM_LAUNCHTASK", "Long")
    # Each start not made is said, in the log and to the administrator.
    not_made = "Still running; the start by %s was not made."
    f.wait_log("Long::" + not_made % "the DDE command LAUNCH")
    f.wait_log("Long::" + not_made % "a launch message", count=2)
    f.wait_admin("STATUSTEXT Long: " + not_made % "the DDE command LAUNCH")
    f.wait_admin("STATUSTEXT Long: " + not_made % "a launch message")
    # The same steps twice at once, each a task of its own.
    client_ok("dde", "Taskvane", "System", "PLAYSTEPS: PAUSE: 3 seconds")
    client_ok("dde", "Taskvane", "System", "PLAYSTEPS: PAUSE: 3 seconds")
    f.wait_log('Task Interpreter::Task "Task Interpreter" Ended.', count=2, timeout=30)
    check(f.count_log("Long::Task Started") == 1, "one run of Long: %r" % f.log_lines()[-8:])
    client_ok("dde", "Taskvane", "System", "KILL: Long")
    f.wait_log('Long::Task "Long" Ended.', timeout=20)
    # Its run has ended (its thread a moment after its last line): a new one starts.
    def launch_again():
        client_ok("dde", "Taskvane", "System", "LAUNCH: Long")
        return f.count_log("Long::Task Started") == 2
    wait_for(launch_again, 20, "a second run once the first has ended", interval=0.5)
    client_ok("dde", "Taskvane", "System", "KILL: Long")
    f.wait_log('Long::Task "Long" Ended.', count=2, timeout=20)
    launcher.stop()
    admin.stop()


def launcher_unix_pid(f):
    """The process of our launcher under Wine: the one whose command line names our run
    folder's program (other checkouts run launchers of their own beside it)."""
    return unix_pid(f.exe)


def stop_across_due_time(f, launcher, lead, at_least, resumed=False):
    """Gives the two tasks a due time lead seconds ahead, stops the launcher's process before
    it and lets it go on once the due time and its on-time window have passed and it has been
    stopped for at_least seconds; resumed: the system's word that it woke comes first. The
    due time, and the runs of each task before the stop."""
    pid = wait_for(lambda: launcher_unix_pid(f), 20, "the launcher's process")
    for attempt in range(5):
        due = now() + seconds(lead)
        write_tasks_locked(f.tasks, [task("SkipLate", due, options=2 | 8, interval=3600),
                                     task("AskLate", due, options=4 | 8, interval=3600)])
        set_flag("SettingsChange", True)
        wait_for(lambda: not flag("SettingsChange"), 30, "the launcher to reload")
        os.kill(pid, signal.SIGSTOP)
        stopped = now()
        runs = {name: f.count_log(name + "::Task Started") for name in ("SkipLate", "AskLate")}
        if stopped < due - seconds(1):
            break
        # The machine is slow: the tasks may run on time now; try again with a later time.
        os.kill(pid, signal.SIGCONT)
    else:
        raise TestFailure("the launcher could not be stopped before the due time")
    try:
        while now() < max(due + seconds(2), stopped + seconds(at_least)):
            time.sleep(0.5)
        if resumed:
            client_ok("resumed")  # waits in the queue, before the timer's next tick
    finally:
        os.kill(pid, signal.SIGCONT)
    return due, runs


def check_late_policies_after(f, due, runs):
    shown = client_ok("box", "AskLate\t", "none", 30000)
    check(shown == "AskLate\t" + LATE_QUESTION, "the late question: %r" % shown)
    client_ok("box", "AskLate\t", "no", 5000)
    wait_for(lambda: all(t["NextRun"] > due for t in read_tasks(f.tasks).values()), 30,
             "both tasks to move on")
    for name in ("SkipLate", "AskLate"):
        check(f.count_log(name + "::Task Started") == runs[name], name + " did not run late")


def test_late_after_suspend():
    """A due time that passes while the launcher cannot tick (the machine asleep; here its
    process stopped) is late: the task's late policy decides, as for any late task. Known by
    the gap since the scan before, or, for a short sleep, by the system's word that it woke."""
    f = RunFolder("late_after_suspend")
    far = now() + datetime.timedelta(hours=1)
    write_tasks(f.tasks, [task("SkipLate", far, options=2 | 8, interval=3600),
                          task("AskLate", far, options=4 | 8, interval=3600)])
    f.prepare_registry()
    launcher = Launcher(f)
    launcher.wait_started()
    # Longer than the slow ticks the launcher forgives.
    check_late_policies_after(f, *stop_across_due_time(f, launcher, 10, 14))
    # A sleep shorter than those, told by the system.
    check_late_policies_after(f, *stop_across_due_time(f, launcher, 5, 0, resumed=True))
    launcher.stop()



def test_clearlog_answers_first():
    """A CLEARLOG that fails answers its caller at once, and only then tells the user."""
    f = RunFolder("clearlog_answers_first")
    write_tasks(f.tasks, [task("Idle", now(), trigger=0)])
    # A folder where the log file should be: it cannot be emptied.
    folder = f.file("LOGFOLDER")
    os.makedirs(folder)
    f.prepare_registry(LogFile=winpath(folder))
    launcher = Launcher(f)
    launcher.wait_started()
    result = {}
    caller = threading.Thread(target=lambda: result.update(
        answer=client("dde", "Taskvane", "System", "CLEARLOG")))
    caller.start()
    caller.join(90)
    check(not caller.is_alive(), "the DDE caller returned")
    # Returned while the box is not answered yet (the macro's time-out would fail it).
    check(result["answer"][0] == 0, "the macro was answered: %r" % (result["answer"],))
    shown = client_ok("box", "Could not clear log.", "ok", 30000)
    check(shown == "File Error\tCould not clear log.", "the box: %r" % shown)
    launcher.stop()


def test_running_marks_cleared_on_every_end():
    """A run cut off by the launcher's end leaves no running mark, whichever way the launcher
    ends; one left by a launcher that was killed is cleared by the next start."""
    f = RunFolder("running_marks")
    write_tasks(f.tasks, [task("Long", now(), steps=long_steps(), trigger=0)])
    f.prepare_registry()

    def start_long(name):
        # The window of the launcher before must be gone: the new one would end at once.
        client_ok("waitwin", "TfrmMain", "Taskvane Task Service", "vanish", 60000)
        launcher = Launcher(f, name)
        launcher.wait_started()
        runs = f.count_log("Long::Task Started")
        client_ok("dde", "Taskvane", "System", "LAUNCH: Long")
        f.wait_log("Long::Task Started", count=runs + 1)
        # The run marks itself a moment after its first log line.
        wait_for(lambda: "Long" in client_ok("marks").split(), 20, "the run's mark")
        return launcher

    ends = [
        ("KILLTASKVANE", lambda: client_ok("dde", "Taskvane", "System", "KILLTASKVANE")),
        ("TVM_SHUTDOWN", lambda: client_ok("post", "launcher", "TVM_SHUTDOWN")),
        ("WM_CLOSE", lambda: client_ok("close", "TfrmMain", "Taskvane Task Service")),
    ]
    for what, end in ends:
        launcher = start_long(what)
        end()
        check(launcher.wait(20) is not None, "the launcher ends on " + what)
        launcher.out.close()
        check(client_ok("marks").split() == [], "no mark left after " + what)

    launcher = start_long("killed")
    launcher.kill()
    check("Long" in client_ok("marks").split(), "a killed launcher could not clear its mark")
    client_ok("waitwin", "TfrmMain", "Taskvane Task Service", "vanish", 60000)
    launcher = Launcher(f, "after")
    launcher.wait_started()
    check(client_ok("marks").split() == [], "the next start clears it")
    launcher.stop()


TESTS = {
    "due_task_runs": test_due_task_runs,
    "late_policies": test_late_policies,
    "second_launcher_and_first_run": test_second_launcher_and_first_run,
    "task_file_messages": test_task_file_messages,
    "dde_macros": test_dde_macros,
    "posted_commands": test_posted_commands,
    "posted_launch_in_any_case_and_to_the_thread": test_posted_launch_in_any_case_and_to_the_thread,
    "posted_names_give_back_their_atoms": test_posted_names_give_back_their_atoms,
    "changes_and_reload": test_changes_and_reload,
    "failing_reload_and_scan_time": test_failing_reload_and_scan_time,
    "log_preferences": test_log_preferences,
    "dde_step": test_dde_step,
    "pause_and_reminder_steps": test_pause_and_reminder_steps,
    "sample_task_file": test_sample_task_file,
    "one_run_at_a_time": test_one_run_at_a_time,
    "running_marks_cleared_on_every_end": test_running_marks_cleared_on_every_end,
    "late_after_suspend": test_late_after_suspend,
    "clearlog_answers_first": test_clearlog_answers_first,
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

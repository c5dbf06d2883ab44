"""End-to-end tests of the launcher's hotkey, system-event and window triggers, its icon in
the notification area with its menu, and the event-log window: the real Taskvane.exe under
Wine, driven with tvclient (keys by SendInput, broadcasts, clicks on Wine's tray).
Usage: run-e2e.sh triggers_e2e.py [test...]
"""

import datetime
import os
import sys
import time

from tvharness import (FakeAdmin, Launcher, Process, RunFolder, TestFailure, check, client,
                       client_ok, long_steps, read_tasks, reg_get, run_tests, task, wait_for,
                       winpath, write_tasks, CLIENT_EXE)

FILE_PEER_EXE = os.environ.get("TV_FILE_PEER_EXE", "")

LAUNCHER_WINDOW = ("TfrmMain", "Taskvane Task Service")
EVENT_LOG = ("TfrmEventLog", "Event Log")
WATCHED_CLASS = "TaskvaneClientWindow"  # the window tvclient shows
# Items of the tray menu, as the keyboard reaches them (separators are passed over).
MENU_OPEN, MENU_ENABLE, MENU_EVENT_LOG, MENU_HELP, MENU_WEB, MENU_EXIT = 1, 2, 3, 4, 5, 6
QUIT_QUESTION = "If you close Taskvane your tasks will not be performed! Are you sure you want to quit?"


def later():
    """A next run that is never reached in a test."""
    return datetime.datetime.now() + datetime.timedelta(days=30)


def started(f, name):
    return f.count_log(name + "::Task Started")


def press(keys):
    client_ok("press", keys)


def show_window(f, caption, ms, hidden=False, name="window"):
    args = [CLIENT_EXE, "window", caption, str(ms)] + (["hidden"] if hidden else [])
    return Process(args, f.file(name + ".out"))


def quiet(seconds=2.5):
    """Time for anything that should not happen to show up in the log."""
    time.sleep(seconds)


def start(f, tasks, **prefs):
    write_tasks(f.tasks, tasks)
    f.prepare_registry(**prefs)
    launcher = Launcher(f)
    launcher.wait_started()
    return launcher


def test_hotkeys():
    f = RunFolder("hotkeys")
    launcher = start(f, [
        task("Busy", later(), steps=long_steps(), trigger=8, hotkey="%^f5"),
        # Key names longer than three letters: Enter, not the N of "nter".
        task("AltEnter", later(), trigger=8, hotkey="^enter"),
        task("ShiftPgDn", later(), trigger=8, hotkey="&pgdn"),
        # The same keys as Busy: the registration fails and is said.
        task("Twin", later(), trigger=8, hotkey="%^f5"),
        task("Sleeping", later(), trigger=8, hotkey="%^f9", active=False),
        task("NoTrigger", later(), trigger=1, hotkey="%^f10"),
        task("Watched", later(), trigger=4, title="Taskvane Processing Window"),
        task("Scheduled", datetime.datetime.now() + datetime.timedelta(seconds=4), interval=2),
        task("Clock", later(), trigger=2, events=1),
    ])
    f.wait_log("Could not set hotkey for task: Twin")
    check(f.count_log("Could not set hotkey") == 1, "only the taken key fails: %r" % f.log_lines())

    press("Ctrl+Alt+F5")
    f.wait_log("Busy::Task Started")
    press("Ctrl+Alt+F5")
    quiet()
    check(started(f, "Busy") == 1, "a hotkey does not start its task again while it runs")
    client_ok("post", "launcher", "TVM_KILLTASK", "Busy")
    f.wait_log('Busy::Task "Busy"')
    wait_for(lambda: (press("Ctrl+Alt+F5"), started(f, "Busy") == 2)[1], 15,
             "the hotkey to start its task again once the run has ended")

    press("Alt+N")
    press("Shift+PgDn")
    press("Ctrl+Alt+F9")
    press("Ctrl+Alt+F10")
    f.wait_log("ShiftPgDn::Task Started")
    check(started(f, "AltEnter") == 0, "Alt+N is not Alt+Enter")
    press("Alt+Enter")
    f.wait_log("AltEnter::Task Started")
    quiet(1)
    for name in ("Twin", "Sleeping", "NoTrigger"):
        check(started(f, name) == 0, name + " has no hotkey")

    # Processing off: no schedule, hotkey or watched window starts a task; system events do.
    f.wait_log("Scheduled::Task Started")
    client_ok("post", "launcher", "TVM_DISABLE")
    f.wait_log("Taskvane Launcher disabled.")
    counts = {name: started(f, name) for name in ("Scheduled", "AltEnter", "Watched")}
    press("Alt+Enter")
    window = show_window(f, "Taskvane Processing Window", 600000)
    client_ok("waitwin", WATCHED_CLASS, "Taskvane Processing Window", "appear", 60000)
    client_ok("broadcast", "timechange")
    f.wait_log("Clock::Task Started")
    quiet(3)
    for name, n in counts.items():
        check(started(f, name) == n, name + " does not start while processing is off")
    window.kill()
    client_ok("waitwin", WATCHED_CLASS, "Taskvane Processing Window", "vanish", 60000)

    # Switching on twice registers the keys once, with no false failure.
    client_ok("post", "launcher", "TVM_ENABLE")
    client_ok("post", "launcher", "TVM_ENABLE")
    f.wait_log("Taskvane Launcher enabled.", count=2)
    press("Alt+Enter")
    f.wait_log("AltEnter::Task Started", count=counts["AltEnter"] + 1)
    f.wait_log("Scheduled::Task Started", count=counts["Scheduled"] + 1)
    check(f.count_log("Could not set hotkey for task: Twin") == 3,
          "each switch on tries the taken key once, and nothing else fails")
    check(f.count_log("Could not set hotkey") == 3, "no other key fails")
    launcher.stop()


def test_hotkey_reload():
    f = RunFolder("hotkey_reload")
    launcher = start(f, [
        task("Gone", later(), trigger=8, hotkey="%^f6"),
        task("Alpha", later(), trigger=8, hotkey="%^f7"),
        task("Beta", later(), trigger=8, hotkey="%^f8"),
    ])
    press("Ctrl+Alt+F8")
    f.wait_log('Beta::Task "Beta" Ended.')
    check(started(f, "Alpha") == 0, "F8 is Beta's")
    # The first task goes and the other two swap keys; the reload is what the administrator's
    # change asks for.
    write_tasks(f.tasks, [
        task("Alpha", later(), trigger=8, hotkey="%^f8"),
        task("Beta", later(), trigger=8, hotkey="%^f7"),
    ])
    client_ok("dde", "Taskvane", "System", "UPDATE")
    press("Ctrl+Alt+F7")
    f.wait_log('Beta::Task "Beta" Ended.', count=2)
    press("Ctrl+Alt+F8")
    f.wait_log('Alpha::Task "Alpha" Ended.')
    press("Ctrl+Alt+F6")
    quiet()
    check(started(f, "Alpha") == 1 and started(f, "Beta") == 2, "each key started its own task once")
    check(f.count_log("Gone::") == 0, "the key of a deleted task is gone with it")
    check(f.count_log("Could not set hotkey") == 0, "no key was taken by the old list")
    launcher.stop()


EVENTS = [  # broadcast, event bit
    ("timechange", 1), ("compacting", 2), ("devmodechange", 4), ("displaychange", 8),
    ("palettechanged", 16), ("spoolerstatus", 32),
]


def test_system_events():
    f = RunFolder("system_events")
    tasks = [task("Event%d" % bit, later(), trigger=2, events=bit) for _, bit in EVENTS]
    tasks += [
        task("Every", later(), trigger=2, events=63),
        task("Off", later(), trigger=2, events=63, active=False),
        task("NoTrigger", later(), trigger=1, events=63),
    ]
    launcher = start(f, tasks)
    # They run whether processing is on or off.
    client_ok("post", "launcher", "TVM_DISABLE")
    f.wait_log("Taskvane Launcher disabled.")
    for n, (event, bit) in enumerate(EVENTS, 1):
        client_ok("broadcast", event)
        f.wait_log("Every::Task Started", count=n)
        f.wait_log("Event%d::Task Started" % bit)
    f.wait_log("Off::Task Started")
    quiet(1)
    for _, bit in EVENTS:
        check(started(f, "Event%d" % bit) == 1, "event %d started only its own task" % bit)
    check(started(f, "Off") == 1, "an inactive task runs on a clock change, and on no other event")
    check(started(f, "NoTrigger") == 0, "event bits without the trigger run nothing")
    launcher.stop()


def test_window_trigger():
    f = RunFolder("window_trigger")
    title = "Taskvane Watched Window"
    launcher = start(f, [
        task("Watch", later(), trigger=4, title=title),
        task("Second", later(), trigger=4, title=title),
        task("Shouting", later(), trigger=4, title=title.upper()),
        task("Part", later(), trigger=4, title="Watched"),
        task("Untitled", later(), trigger=4, title=""),
        task("Asleep", later(), trigger=4, title=title, active=False),
    ])
    # Each window stays until the test has seen what it does, and is then taken away.
    def shown(name, hidden=False):
        window = show_window(f, title, 600000, hidden=hidden, name=name)
        client_ok("waitwin", WATCHED_CLASS, title, "appear", 60000)
        return window

    def gone(window):
        window.kill()
        client_ok("waitwin", WATCHED_CLASS, title, "vanish", 60000)

    hidden = shown("hidden", hidden=True)
    quiet()
    check(started(f, "Watch") == 0, "a hidden window does not fire")
    gone(hidden)

    first = shown("first")
    f.wait_log("Watch::Task Started")
    quiet()
    check(started(f, "Watch") == 1, "a window that stays open fires once")
    gone(first)
    second = shown("second")
    f.wait_log("Watch::Task Started", count=2)
    gone(second)
    quiet(1)
    check(started(f, "Watch") == 2, "a window fires once for each appearance")
    for name in ("Second", "Shouting", "Part", "Untitled", "Asleep"):
        check(started(f, name) == 0, name + " did not fire")
    launcher.stop()


def menu(item):
    """Right-clicks the launcher's icon (the only one in Wine's tray) and chooses a menu item.
    A click that a busy machine lost shows no menu: the user clicks again."""
    client_ok("tray", "present", 60000)
    for _ in range(3):
        client_ok("trayclick", 1, "right")
        rc, out = client("menu", item, 20000)
        if rc == 0:
            return
        check("no pop-up menu" in out, "the menu: %s" % out)
    raise TestFailure("no pop-up menu after three clicks")


def event_log_text():
    rc, out = client("text", *EVENT_LOG)
    return out if rc == 0 else None


def event_log_visible():
    return client("shown", *EVENT_LOG)[0] == 0


def test_tray_menu():
    f = RunFolder("tray_menu")
    launcher = start(f, [task("Job", later(), trigger=0)], WarnOnShutdown=1)
    # The icon is the launcher window's; its handle is kept to ask after the launcher ended.
    window = client_ok("tray", "present", 60000)

    # Open starts the administrator from the program folder; a double-click does the same.
    menu(MENU_OPEN)
    wait_for(lambda: len(f.settings_starts()) == 1, 15, "the administrator to be started")
    client_ok("trayclick", 1, "double")
    wait_for(lambda: len(f.settings_starts()) == 2, 15, "a double-click to start the administrator")
    check(all("show=1" in s for s in f.settings_starts()), "shown normally: %r" % f.settings_starts())

    menu(MENU_ENABLE)
    f.wait_log("Taskvane Launcher disabled.")
    menu(MENU_ENABLE)
    f.wait_log("Taskvane Launcher enabled.")

    # The event log shows the log's lines, and goes on after the log was cleared.
    client_ok("post", "launcher", "TVM_LAUNCHTASK", "Job")
    f.wait_log('Job::Task "Job" Ended.')
    menu(MENU_EVENT_LOG)
    wait_for(lambda: 'Job::Task "Job" Ended.' in (event_log_text() or ""), 10, "the log in the window")
    text = event_log_text()
    check("Taskvane Launcher Started" in text and "Taskvane Launcher disabled." in text,
          "the window shows the log from its start: %r" % text)
    client_ok("dde", "Taskvane", "System", "CLEARLOG")
    client_ok("post", "launcher", "TVM_LAUNCHTASK", "Job")
    wait_for(lambda: (event_log_text() or "").count('Job::Task "Job" Ended.') == 2, 10,
             "lines logged after the log was cleared")
    # This program writes the log afresh, past its old length, and says nothing: the window
    # reads the new file from its start, not on from the old length in the middle of a line.
    old_size = os.path.getsize(f.log)
    lines = []
    while sum(len(l) + 2 for l in lines) <= old_size:
        lines.append("(%d) - written afresh by another program, line %d" % (len(lines) + 1, len(lines) + 1))
    with open(f.log, "r+b") as out:
        out.truncate(0)
        out.write("".join(l + "\n\r" for l in lines).encode("latin-1"))
    wait_for(lambda: lines[-1] in (event_log_text() or ""), 10, "the log written afresh in the window")
    text = event_log_text()
    check(text.endswith("\r\n" + "\r\n".join(lines)) or text == "\r\n".join(lines),
          "the window shows the new file's lines whole: %r" % text[-300:])

    # Closing the window says so in the preferences.
    client_ok("close", *EVENT_LOG)
    wait_for(lambda: not event_log_visible(), 10, "the event log to close")
    check(reg_get(".", "ErrorLogOpen") == "0", "closed: ErrorLogOpen false")
    menu(MENU_EVENT_LOG)
    wait_for(event_log_visible, 10, "the event log to open again")

    # Exit asks first: No keeps the launcher; Yes ends it the way Exit does.
    admin = FakeAdmin(f)
    menu(MENU_EXIT)
    client_ok("box", QUIT_QUESTION, "no", 60000)
    quiet(1)
    check(launcher.running(), "No keeps the launcher running")
    menu(MENU_EXIT)
    client_ok("box", QUIT_QUESTION, "yes", 60000)
    check(launcher.wait(15) == 0, "Exit ends the launcher")
    f.wait_admin("LAUNCHERCLOSING")
    check(f.count_log("Taskvane Launcher shutdown.") == 1, "the shutdown is logged")
    check(reg_get(".", "ErrorLogOpen") == "1", "quit with the event log open: ErrorLogOpen true")
    client_ok("tray", "absent", 0, window)
    admin.stop()

    # The event log opens again at the next start.
    launcher = Launcher(f, name="launcher2")
    launcher.wait_started()
    wait_for(event_log_visible, 10, "the event log to open at start")
    launcher.stop()

    # Without the administrator in the program folder there is nothing to open: no icon.
    bare = RunFolder("tray_menu_bare", with_settings=False)
    launcher = start(bare, [task("Job", later(), trigger=0)])
    quiet(1)
    client_ok("tray", "absent", 0)
    launcher.stop()


HOLD_SECONDS = 60


def test_task_file_held():
    """Another program holds the task file open without sharing delete, for a minute, beside a
    launcher whose tasks are due every second: the launcher's window answers every WM_NULL
    throughout and none waits for the file, every hotkey press runs its task, the due runs are
    made, and the next runs are saved once the holder lets go."""
    f = RunFolder("task_file_held")
    soon = datetime.datetime.now() + datetime.timedelta(seconds=1)
    launcher = start(f, [
        task("Every1", soon, interval=1, options=8),
        task("Every1b", soon, interval=1, options=8),
        task("Hot", later(), trigger=8, hotkey="%^f6"),
    ])
    f.wait_log("Every1::Task Started")
    stop = f.file("answers.stop")
    answers = Process([CLIENT_EXE, "answers", LAUNCHER_WINDOW[0], LAUNCHER_WINDOW[1], winpath(stop)],
                      f.file("answers.out"))
    # Held as an editor or a backup tool holds it; let go when the holder is ended.
    holder = Process([FILE_PEER_EXE, "hold", winpath(f.tasks), "rw", "tvheld.%d" % os.getpid()],
                     f.file("holder.out"))
    f.wait_log('Could not save the next run of task "Every1"', timeout=60)
    held_at = time.time()
    due_before = {t: started(f, t) for t in ("Every1", "Every1b")}
    presses = 0
    while time.time() - held_at < HOLD_SECONDS:
        check(holder.running(), "the holder ended early")
        press("Ctrl+Alt+F6")
        presses += 1
        wait_for(lambda: started(f, "Hot") >= presses, 30, "hotkey press %d to run its task" % presses)
        # The next press after the next due runs of both tasks.
        runs = {t: started(f, t) for t in due_before}
        wait_for(lambda: all(started(f, t) > runs[t] for t in runs), 30, "the due runs")
    held_for = time.time() - held_at
    due_runs = {t: started(f, t) - due_before[t] for t in due_before}
    stored = read_tasks(f.tasks)["Every1"]["NextRun"]
    holder.kill()
    wait_for(lambda: read_tasks(f.tasks)["Every1"]["NextRun"] > stored, 60, "the next runs to be saved")
    open(stop, "w").close()
    code = answers.wait(60)
    with open(f.file("answers.out"), "rb") as out:
        said = out.read().decode("latin-1").strip()
    print("held %.0f s: %d hotkey presses, each ran its task; due runs %s; WM_NULL %s"
          % (held_for, presses, due_runs, said), flush=True)
    check(code == 0, "the launcher's window left a WM_NULL unanswered: " + said)
    # No answer waits for the file: a window thread that waited for it kept every answer of
    # a scan waiting seconds (a move tried again for 5 s). How fast the others come is the
    # machine's load (with eight busy loops beside, more than a hundredth took over 100 ms):
    # a timing goal, not this test's; only a wait as long as the file's is a fault here.
    stats = dict(zip(said.split()[0:12:2], said.split()[1:12:2]))
    check(float(stats["max"]) < 1000, "an answer took a second or more: " + said)
    check(started(f, "Hot") == presses, "one run a press")
    check(f.count_log("(!)") == 0, "a hold of a moment or a minute is no error: %r"
          % [l for l in f.log_lines() if "(!)" in l])
    launcher.stop()


TESTS = {
    "hotkeys": test_hotkeys,
    "hotkey_reload": test_hotkey_reload,
    "system_events": test_system_events,
    "window_trigger": test_window_trigger,
    "tray_menu": test_tray_menu,
    "task_file_held": test_task_file_held,
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

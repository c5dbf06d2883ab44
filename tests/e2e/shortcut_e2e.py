"""FireTask.exe and task shortcuts against the real launcher: a shortcut made for a task and
started through the shell runs the task (FireTask.exe starts the launcher when it is not
running), and FireTask.exe with an unknown name says so and ends with a failure."""

import os
import shutil
import subprocess
import sys

from tvharness import (RunFolder, Process, check, client, client_ok, run_tests, task, wait_for,
                       winpath, write_tasks)
import datetime

FIRETASK_EXE = os.environ["TV_FIRETASK_EXE"]
PEER_EXE = os.environ["TV_SHORTCUT_PEER_EXE"]


def peer(*args):
    out = subprocess.run(["wine", PEER_EXE] + list(args), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60)
    check(out.returncode == 0, "shortcut_peer %s failed: %r" % (args[0], out.stdout))
    return out.stdout.decode("latin-1").replace("\r\n", "\n").strip().split("\n")


def stop_launcher():
    client("dde", "Taskvane", "System", "KILLTASKVANE")
    client("waitwin", "TfrmMain", "Taskvane Task Service", "vanish", 15000)


def test_shortcut_runs_task():
    f = RunFolder("shortcut_runs_task", with_settings=False)
    firetask = f.file("FireTask.exe")
    shutil.copy(FIRETASK_EXE, firetask)
    links = f.file("links")
    os.makedirs(links)
    f.prepare_registry()
    # Not scheduled: only a request runs it.
    far = datetime.datetime.now() + datetime.timedelta(days=30)
    write_tasks(f.tasks, [task("Backup", far, steps=("REM: backing up",), trigger=0)])
    try:
        made = peer("make", winpath(links), winpath(firetask), '"Backup"', "Backup",
                    winpath(f.file("Taskvane.ico")))[0]
        check(made == winpath(os.path.join(links, "Backup.lnk")), "made " + made)
        target, args, workdir, icon, index = peer("read", made)
        check(target.lower() == winpath(firetask).lower(), "target " + target)
        check(args == '"Backup"', "arguments " + args)
        check(workdir.lower() == winpath(f.path).lower(), "working folder " + workdir)
        check(icon.lower() == winpath(f.file("Taskvane.ico")).lower() and index == "0", "icon")
        # Made again: found by its name and left as it is.
        again = peer("make", winpath(links), winpath(f.file("Other.exe")), "", "Backup", "")[0]
        check(again == made, "found again: " + again)
        check(peer("read", made)[0].lower() == winpath(firetask).lower(), "the found shortcut unchanged")
        # Another shortcut whose name differs only in case is not the same shortcut, and must
        # not be saved over: it gets a name of its own.
        other = peer("make", winpath(links), winpath(f.file("Other.exe")), "", "backup", "")[0]
        check(other == winpath(os.path.join(links, "backup (2).lnk")), "a free name: " + other)
        check(peer("read", made)[0].lower() == winpath(firetask).lower(), "Backup.lnk kept")

        # Started as a user would, with no launcher running: FireTask starts it and asks.
        rc, _ = client("waitwin", "TfrmMain", "Taskvane Task Service", "vanish", 1000)
        check(rc == 0, "no launcher runs before the shortcut is started")
        starter = Process(["start", "/unix", os.path.join(links, "Backup.lnk")], f.file("start.out"))
        f.wait_log('Backup::Task "Backup" Ended.', timeout=60)
        starter.wait(30)

        # Launcher running: a name that is no task is told to the user, and FireTask fails.
        fire = Process([firetask, "No Such Task"], f.file("firetask.out"))
        out = client_ok("box", "No Such Task", "ok", 60000)
        check('There is no task named "No Such Task"' in out, "FireTask says so: " + out)
        check(fire.wait(30) == 1, "FireTask ends with a failure for an unknown name")
        check(f.count_log("No Such Task") == 0, "nothing was asked of the launcher")
    finally:
        stop_launcher()


TESTS = {"shortcut_runs_task": test_shortcut_runs_task}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

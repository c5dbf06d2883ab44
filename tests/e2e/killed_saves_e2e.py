"""A program killed (kill -9, from outside Wine: the real end of a process) in the middle of its
saves of the task file, while a second program reads the file over and over: after every kill
the task file and its backup are whole, and the reader never found the file missing or cut.

Two savers take turns: the edit cycle (SaveTasks: backup, then the file) and the launcher's
save of next runs (MoveTaskRecords). The reader shares the file as the test's name says.
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import time

from tvharness import BUILD, check, deadline, run_tests, unix_pid, wait_for, winpath

PEER_EXE = os.environ["TV_TASKFILE_PEER_EXE"]
TASKS = 400
# Kills of each saver a test; two savers: 100 kills a sharing mode.
ROUNDS = {"saves": 60, "moves": 40}
# At least one kill in this many must land inside a save.
MID_SAVE_FLOOR = 10


def whole_task_file(path):
    """The number of tasks when the file is a whole task file (header, every record to its
    end, the last line ended), else None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    if not data.endswith(b"\r\n"):
        return None
    lines = data.decode("latin-1").split("\r\n")[:-1]
    if not lines or lines[0] != "__TVTLST__":
        return None
    i, count = 1, 0
    try:
        while i < len(lines):
            i += 10
            i += 1 + int(lines[i])  # steps
            i += 1 + int(lines[i])  # disabled steps
            i += 1                  # trigger bits
            i += 1 + int(lines[i])  # details
            i += 3                  # event bits, hotkey, window title
            if i > len(lines):
                return None
            count += 1
    except (IndexError, ValueError):
        return None
    return count


def killed_saves(share):
    folder = os.path.join(BUILD, "e2e", "killed_saves_" + share)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # A copy of its own for the saver: the process to kill is found by its program's name.
    saver_exe = os.path.join(folder, "saver.exe")
    shutil.copy(PEER_EXE, saver_exe)
    tasks = os.path.join(folder, "TASKS.TVD")
    backup = os.path.join(folder, "~TASKS.TVD")
    stop = os.path.join(folder, "stop")
    out = open(os.path.join(folder, "peers.out"), "wb")
    check(subprocess.call(["wine", PEER_EXE, "make", winpath(tasks), str(TASKS)], stdout=out,
                          stderr=subprocess.STDOUT, timeout=deadline(60)) == 0, "the task file could not be made")
    check(whole_task_file(tasks) == TASKS, "the task file made is not whole")
    reader_out = os.path.join(folder, "reader.out")
    with open(reader_out, "wb") as rout:
        reader = subprocess.Popen(["wine", PEER_EXE, "read", winpath(tasks), share, winpath(stop)],
                                  stdout=rout, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    rng = random.Random(4711)
    kills = {"saves": 0, "moves": 0}
    mid_save = 0  # kills that left a file written beside: they landed inside a save
    backups = 0
    try:
        order = ["saves"] * ROUNDS["saves"] + ["moves"] * ROUNDS["moves"]
        rng.shuffle(order)
        for round_, kind in enumerate(order):
            mark = os.path.join(folder, "saved")
            if os.path.exists(mark):
                os.remove(mark)
            saver = subprocess.Popen(["wine", saver_exe, kind, winpath(tasks), winpath(mark)],
                                     stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            try:
                wait_for(lambda: os.path.exists(mark) or saver.poll() is not None, 60,
                         "the saver's first save")
                check(saver.poll() is None, "round %d: the %s saver ended by itself (%s)"
                      % (round_, kind, saver.returncode))
                pid = wait_for(lambda: unix_pid(saver_exe), 20, "the saver's process")
                # A while into the saves that follow: the moment within a save varies.
                time.sleep(rng.random() * 0.3)
                os.kill(pid, signal.SIGKILL)
                wait_for(lambda: not os.path.exists("/proc/%d" % pid) or
                         open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] == "Z",
                         20, "the killed saver to be gone")
                saver.wait(timeout=deadline(20))
            finally:
                if saver.poll() is None:
                    saver.kill()
                    saver.wait()
            kills[kind] += 1
            count = whole_task_file(tasks)
            check(count == TASKS, "round %d (%s): the task file is %s after the kill"
                  % (round_, kind, "missing" if not os.path.exists(tasks) else "not whole"))
            if os.path.exists(backup):
                backups += 1
                check(whole_task_file(backup) == TASKS, "round %d (%s): the backup is not whole" % (round_, kind))
            if os.path.exists(tasks + ".new"):
                mid_save += 1
            strays = [n for n in os.listdir(folder) if n.lower().startswith("rf") and n.lower().endswith(".tmp")]
            check(not strays, "round %d: files left beside the task file: %s" % (round_, strays))
    finally:
        open(stop, "w").close()
        try:
            reader.wait(timeout=deadline(60))
        except subprocess.TimeoutExpired:
            reader.kill()
        out.close()
    with open(reader_out, "rb") as f:
        said = f.read().decode("latin-1").strip()
    print("reader (sharing %s): %s" % (share, said))
    print("kills: %d of SaveTasks, %d of the move save; %d landed inside a save (a file left beside); "
          "task file whole after every kill; backup present and whole after %d"
          % (kills["saves"], kills["moves"], mid_save, backups), flush=True)
    check(reader.returncode == 0, "the reader found the task file missing or cut: " + said)
    check(backups > 0, "no save got as far as a backup")
    # Whole files after kills that all fell between two saves would prove nothing: a fair
    # share of the kills must have cut a save short (about a third do, quiet or loaded).
    kills_made = sum(kills.values())
    check(mid_save * MID_SAVE_FLOOR >= kills_made,
          "only %d of %d kills landed inside a save" % (mid_save, kills_made))


TESTS = {
    "killed_saves_shared_delete": lambda: killed_saves("rwd"),
    "killed_saves_read_only": lambda: killed_saves("r"),
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

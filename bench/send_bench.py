"""Times a SEND step of the real launcher typing into tools/testwin.exe's edit box, which
saves its whole text on every change. Run by send_bench.sh, which sets up the environment.

    send_bench.py [characters, default 1000] [rounds, default 3]

Each round opens a fresh test window, has the launcher run a task of two steps (FOCUS on the
window, then SEND of the text, no delays) and watches the box's file every few milliseconds.
Typing time is from the first character's arrival to the last one's; the step's time adds
the start of the run and the FOCUS step, from the DDE macro's return to the task's end.
"""

import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))

from tvharness import (Launcher, Process, RunFolder, client_ok, task, wait_for,  # noqa: E402
                       winpath, write_tasks)

CAPTION = "TVW Send Bench"
# Characters the key language types as they are (no group, brace or modifier characters),
# upper case and shifted punctuation included.
ALPHABET = ("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .:;!?-/'=*&$#@"
            "<>_|\\\"")


def text_of(n):
    return "".join(ALPHABET[(i * 7) % len(ALPHABET)] for i in range(n))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return ""


def one_round(folder, number, text):
    box = folder.file("box%d.txt" % number)
    log = folder.file("testwin%d.log" % number)
    win = Process([os.environ["TV_TESTWIN_EXE"], "--log", winpath(log), "--window", CAPTION,
                   "--edit", winpath(box), "--lifetime", "300000"], folder.file("testwin.out"))
    wait_for(lambda: "ready" in read(log), 20, "the test window")
    ended = 'Send::Task "Send" Ended.'
    before = folder.count_log(ended)
    client_ok("dde", "Taskvane", "System", "LAUNCH: Send")
    start = time.time()
    first = last = None
    deadline = start + 300
    while time.time() < deadline:
        now = time.time()
        got = read(box)
        if got and first is None:
            first = now
        if len(got) >= len(text):
            last = now
            break
        if folder.count_log(ended) > before and got == read(box):
            time.sleep(1)  # the task ended: give the last keys a moment, then stop
            if len(read(box)) == len(got):
                break
        time.sleep(0.005)
    wait_for(lambda: folder.count_log(ended) > before, 60, "the task to end")
    step_end = time.time()
    got = read(box)
    win.kill()
    return dict(typing=(last - first) if first and last else None, step=step_end - start,
                arrived=len(got), exact=got == text)


def main(argv):
    count = int(argv[1]) if len(argv) > 1 else 1000
    rounds = int(argv[2]) if len(argv) > 2 else 3
    text = text_of(count)
    folder = RunFolder("send_bench", with_settings=False)
    write_tasks(folder.tasks, [task("Send", datetime_now(), trigger=0, steps=[
        'FOCUS: "%s",1,0,0' % CAPTION, 'SEND: 0,"0",' + text])])
    folder.prepare_registry()
    launcher = Launcher(folder)
    try:
        launcher.wait_started()
        print("SEND of %d characters into testwin under Wine, %d rounds" % (count, rounds))
        results = []
        for n in range(1, rounds + 1):
            r = one_round(folder, n, text)
            results.append(r)
            typing = "%.2f s" % r["typing"] if r["typing"] is not None else "n/a"
            print("round %d: typing %s, step to task end %.2f s, %d of %d arrived, %s" % (
                n, typing, r["step"], r["arrived"], count, "exact" if r["exact"] else "DIFFERS"))
        typed = [r["typing"] for r in results if r["typing"] is not None]
        if typed:
            best = min(typed)
            print("best typing time %.2f s (%.0f characters/s); all exact: %s" % (
                best, count / best, all(r["exact"] for r in results)))
    finally:
        launcher.stop()
    return 0


def datetime_now():
    import datetime
    return datetime.datetime.now().replace(microsecond=0)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

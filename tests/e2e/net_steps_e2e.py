"""End-to-end tests of the network steps: the real launcher runs FTP, SMTP, POP and INTERNET
steps against real servers on loopback, with the test build of rasapi32.dll or Wine's own.
Usage (under the FTP and mail server wrappers, see CMakeLists.txt):
    run-e2e.sh net_steps_e2e.py [test...]

SMTP and POP steps name a server but no port: they go to ports 25 and 110. The tests give them
a loopback address of their own (127.x.y.z) where those ports forward to the test servers.
"""

import datetime
import os
import random
import shutil
import socket
import threading
import time

from tvharness import (FakeAdmin, Launcher, RunFolder, check, client_ok, run_tests, task,
                       wait_for, winpath, write_tasks)
import sys

FTP_USER, FTP_PASS = "tvuser", "tvpass"
DIALUP_DIR = os.environ.get("TV_DIALUP_DIR", "")


def now():
    return datetime.datetime.now().replace(microsecond=0)


def encode_password(text):
    """The step lines' password encoding: markers around two upper-case hex digits a byte."""
    return "\x7e\x08" + "".join("%02X" % b for b in text.encode("latin-1")) + "\x30\x08\x30"


def idle(name, steps):
    return task(name, now(), steps=steps, trigger=0)


def statuses(folder):
    """The status texts the administrator received, without their date stamps."""
    out = []
    for line in folder.admin_lines():
        if line.startswith("STATUSTEXT "):
            text = line[len("STATUSTEXT "):]
            out.append(text.split(") ", 1)[1] if text.startswith("(") else text)
    return out


class Session:
    """A launcher with a fake administrator in a run folder, for tasks launched by DDE."""

    def __init__(self, name, tasks, env=None, with_dialup=False):
        self.f = RunFolder(name)
        self.f.prepare_registry(threshold=0)
        if with_dialup:
            shutil.copy(os.path.join(DIALUP_DIR, "rasapi32.dll"), self.f.path)
        write_tasks(self.f.tasks, tasks)
        self.admin = FakeAdmin(self.f)
        saved = dict(os.environ)
        os.environ.update(env or {})
        try:
            self.launcher = Launcher(self.f)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.launcher.wait_started()
        # The window appears a moment before the launcher says it started; a run counted
        # before that text arrived would take it for one of its own.
        self.f.wait_admin("STATUSTEXT Taskvane Launcher started.", timeout=20)

    def run(self, name, timeout=60):
        """Launches the task and waits for its end; its status texts and log lines."""
        before_status = len(statuses(self.f))
        before_log = len(self.f.log_lines())
        end_line = '%s::Task "%s" Ended.' % (name, name)
        ends = self.f.count_log(end_line)
        client_ok("dde", "Taskvane", "System", "LAUNCH: " + name)
        self.f.wait_log(end_line, timeout=timeout, count=ends + 1)
        end = wait_for(lambda: any(s.endswith(": " + name) and s.startswith("Task ")
                                   for s in statuses(self.f)[before_status:]), 15,
                       "the end of %s to reach the administrator" % name)
        prefix = name + "::"
        log = [l[len(prefix):] for l in self.f.log_lines()[before_log:] if l.startswith(prefix)]
        return statuses(self.f)[before_status:], log

    def stop(self):
        check(self.launcher.running(), "the launcher lives")
        self.launcher.stop()
        self.admin.stop()


def ended_ok(status, name):
    return status and status[-1] == "Task ended: " + name


def failed(status, name):
    return status and status[-1] == "Task FAILED: " + name


# --- FTP ---

def ftp_login(port, user, password, trail, overwrite=1):
    return 'FTPLOGIN: "127.0.0.1","%s","%s",%d,"%s",%d' % (
        user, encode_password(password), port, winpath(trail), overwrite)


def ftp_servers(idle=False):
    """The real FTP servers (those that end idle sessions, or the others): name, port, user,
    password, root and the folder in it where we may write."""
    env = os.environ
    name, tag = ("Idle", "_IDLE") if idle else ("", "")
    return [
        ("PyFtp" + name, int(env["TV_FTP_PYFTPD%s_PORT" % tag]), FTP_USER, FTP_PASS,
         env["TV_FTP_PYFTPD_ROOT"], ""),
        ("VsFtp" + name, int(env["TV_FTP_VSFTPD%s_PORT" % tag]), "anonymous", "me@x.test",
         env["TV_FTP_VSFTPD%s_ROOT" % tag], "pub"),
    ]


def test_ftp_session():
    """Login, cd, mkdir, upload, rename, download, delete, rmdir, logout on both servers; the
    trail written, emptied and appended to; a wrong password; a step without a login."""
    f_tmp = os.path.join(os.environ["TV_BUILD"], "e2e", "ftp_data")
    shutil.rmtree(f_tmp, ignore_errors=True)
    os.makedirs(f_tmp)
    payload = os.path.join(f_tmp, "payload.bin")
    data = bytes(random.Random(7).getrandbits(8) for _ in range(1 << 16)) * 80  # 5 MB
    data += b"\r\n.\r\nno line end at the end"
    with open(payload, "wb") as out:
        out.write(data)
    servers = ftp_servers()
    tasks = []
    for name, port, user, password, root, base in servers:
        trail = os.path.join(f_tmp, name + ".trail")
        down = os.path.join(f_tmp, name + ".down")
        steps = [ftp_login(port, user, password, trail)]
        if base:
            steps.append('FTPCD: "%s"' % base)
        steps += ['FTPMAKEDIR: "work"', 'FTPCD: "work"',
                  'FTPUPLOADEX: "%s","up.bin",2' % winpath(payload),
                  'FTPRENAME: "up.bin","moved.bin"',
                  'FTPDNLOADEX: "moved.bin","%s",2' % winpath(down),
                  'FTPDELETE: "moved.bin"', 'FTPCD: ".."', 'FTPREMDIR: "work"',
                  'FTPLOGOUT: "Current"']
        tasks.append(idle(name, steps))
        # The same login again: the trail is emptied (1) or appended to (0).
        tasks.append(idle(name + "Again", [ftp_login(port, user, password, trail, 1),
                                           'FTPLOGOUT: "Current"']))
        tasks.append(idle(name + "Append", [ftp_login(port, user, password, trail, 0),
                                            'FTPLOGOUT: "Current"']))
    py_port = servers[0][1]
    tasks += [
        idle("WrongPassword", [ftp_login(py_port, FTP_USER, "wrong", os.path.join(f_tmp, "wrong.trail")),
                               'FTPLOGOUT: "Current"']),
        idle("NoLogin", ['FTPLOGOUT: "Current"', 'FTPCD: "somewhere"', 'FTPLOGOUT: "Current"']),
        # pyftpdlib says goodbye to this user in two lines, in one write, and closes at once.
        idle("TwoLineBye", [ftp_login(py_port, "tvbye", FTP_PASS, os.path.join(f_tmp, "bye.trail")),
                            'FTPLOGOUT: "Current"']),
    ]
    s = Session("ftp_session", tasks)
    for name, port, user, password, root, base in servers:
        trail = os.path.join(f_tmp, name + ".trail")
        status, log = s.run(name)
        check(ended_ok(status, name), "%s ends well: %r %r" % (name, status, log))
        check(status[:-1] == [name + ": Logged on to FTP server.", name + ": Upload started.",
                              name + ": Upload complete.", name + ": Download started.",
                              name + ": Download complete.", name + ": FTP Logout complete."],
              "%s status texts: %r" % (name, status))
        with open(os.path.join(f_tmp, name + ".down"), "rb") as got:
            check(got.read() == data, name + ": the download is byte for byte the upload")
        check(not os.path.exists(os.path.join(root, base, "work")), name + ": the folder is removed")
        with open(trail, "rb") as t:
            text = t.read().decode("latin-1")
        check("PASS ****" in text or user == "anonymous", name + ": the trail shows the masked password")
        check(password not in text, name + ": the trail never shows the password")
        check("\r\n" in text and text.count("USER ") == 1, name + ": one session in the trail")
        check(any(l.startswith("QUIT") for l in text.splitlines()), name + ": the logoff is in the trail")

        s.run(name + "Again")
        with open(trail, "rb") as t:
            check(t.read().decode("latin-1").count("USER ") == 1, name + ": overwrite empties the trail")
        s.run(name + "Append")
        with open(trail, "rb") as t:
            check(t.read().decode("latin-1").count("USER ") == 2, name + ": no overwrite appends")

    status, log = s.run("WrongPassword")
    check(failed(status, "WrongPassword"), "a wrong password fails the run: %r" % status)
    check("WrongPassword: Server Login FAILED." in status, "the login failure is said: %r" % status)
    check("(!) FTPLOGIN command failed!" in log, "the failed step is logged: %r" % log)

    status, log = s.run("NoLogin")
    check(failed(status, "NoLogin"), "a step without a login fails: %r" % status)
    check(any(l.startswith("(!) FTPCD: no FTP connection is open") for l in log),
          "the step without a connection is named at level 90: %r" % log)
    check(status == ["Task FAILED: NoLogin"], "a logout without a login posts nothing: %r" % status)

    status, log = s.run("TwoLineBye")
    check(ended_ok(status, "TwoLineBye") and "TwoLineBye: FTP Logout complete." in status,
          "a goodbye of two lines ends the logout: %r %r" % (status, log))
    s.stop()


def test_ftp_idle_close():
    """A pause longer than the server's idle time-out between FTPLOGIN and FTPDNLOADEX: the
    server has ended the session (421, then its close), the download logs on again, in the
    folder the session had reached, and the run goes on to its logout, on both servers."""
    f_tmp = os.path.join(os.environ["TV_BUILD"], "e2e", "ftp_idle_data")
    shutil.rmtree(f_tmp, ignore_errors=True)
    os.makedirs(f_tmp)
    idle_seconds = int(os.environ["TV_FTP_IDLE_SECONDS"])
    data = bytes(random.Random(11).getrandbits(8) for _ in range(300000))
    servers = ftp_servers(idle=True)
    tasks = []
    for name, port, user, password, root, base in servers:
        with open(os.path.join(root, base, "idle.bin"), "wb") as out:
            out.write(data)
        steps = [ftp_login(port, user, password, os.path.join(f_tmp, name + ".trail"))]
        if base:
            steps.append('FTPCD: "%s"' % base)
        # Well past the idle time-out, however late a loaded machine runs the server's timer.
        steps += ["PAUSE: %d seconds" % (idle_seconds + 7),
                  'FTPDNLOADEX: "idle.bin","%s",2' % winpath(os.path.join(f_tmp, name + ".down")),
                  'FTPLOGOUT: "Current"']
        tasks.append(idle(name, steps))
    s = Session("ftp_idle", tasks)
    for name, port, user, password, root, base in servers:
        status, log = s.run(name)
        check(ended_ok(status, name), "%s ends well: %r %r" % (name, status, log))
        check(status[:-1] == [name + ": Logged on to FTP server.", name + ": Download started.",
                              name + ": Download complete.", name + ": FTP Logout complete."],
              "%s status texts: %r" % (name, status))
        with open(os.path.join(f_tmp, name + ".down"), "rb") as got:
            check(got.read() == data, name + ": the download is byte for byte the server's file")
        with open(os.path.join(f_tmp, name + ".trail"), "rb") as t:
            lines = t.read().decode("latin-1").splitlines()
        check(any(l.startswith("421") for l in lines), name + ": the server ended the idle session: %r" % lines)
        check(sum(l.startswith("USER ") for l in lines) == 2, name + ": the download logged on again: %r" % lines)
        check(any(l.startswith("QUIT") for l in lines), name + ": the logout is in the trail")
    s.stop()


def test_ftp_one_shot_and_end_of_run():
    """A one-shot transfer between login and logout takes the trail with it; a connection left
    open at the end of the run is logged off."""
    f_tmp = os.path.join(os.environ["TV_BUILD"], "e2e", "ftp_oneshot_data")
    shutil.rmtree(f_tmp, ignore_errors=True)
    os.makedirs(f_tmp)
    port, root = int(os.environ["TV_FTP_PYFTPD_PORT"]), os.environ["TV_FTP_PYFTPD_ROOT"]
    local = os.path.join(f_tmp, "local.txt")
    with open(local, "wb") as out:
        out.write(b"one shot\r\n" * 1000)
    first, second = os.path.join(f_tmp, "first.trail"), os.path.join(f_tmp, "second.trail")
    pw = encode_password(FTP_PASS)
    s = Session("ftp_one_shot", [
        idle("OneShot", [
            ftp_login(port, FTP_USER, FTP_PASS, first),
            'FTPUPLOAD: "127.0.0.1","%s","%s",%d,"%s","oneshot.txt","%s",1' % (
                FTP_USER, pw, port, winpath(local), winpath(second)),
            'FTPDOWNLOAD: "127.0.0.1","%s","%s",%d,"%s","oneshot.txt","0",0' % (
                FTP_USER, pw, port, winpath(local + ".back")),
            'FTPDELETE: "oneshot.txt"',
            'FTPLOGOUT: "Current"']),
        idle("LeftOpen", [ftp_login(port, FTP_USER, FTP_PASS, first)]),
    ])
    status, log = s.run("OneShot")
    check(ended_ok(status, "OneShot"), "OneShot: %r %r" % (status, log))
    check(status[:-1] == ["OneShot: Logged on to FTP server.", "OneShot: FTP Logout complete."],
          "one-shot steps post nothing: %r" % status)
    with open(local + ".back", "rb") as got:
        check(got.read() == b"one shot\r\n" * 1000, "the one-shot download")
    check(not os.path.exists(os.path.join(root, "oneshot.txt")), "deleted on the open connection")
    with open(second, "rb") as t:
        text = t.read().decode("latin-1")
    # The trail follows the last step that named one: the upload's file, until the download
    # named none ("0").
    check(text.count("STOR oneshot.txt") == 1, "the one-shot trail: %r" % text)
    with open(first, "rb") as t:
        check("STOR" not in t.read().decode("latin-1"), "the first trail has no one-shot lines")

    status, log = s.run("LeftOpen")
    check(ended_ok(status, "LeftOpen"), "LeftOpen ends well: %r" % status)
    with open(first, "rb") as t:
        lines = t.read().decode("latin-1").splitlines()
    check(any(l.startswith("QUIT") for l in lines), "the open connection is logged off: %r" % lines[-3:])
    s.stop()


def test_ftp_one_shot_binary():
    """FTPUPLOAD and FTPDOWNLOAD move a binary file byte for byte, also to servers that
    rewrite line ends in their default ASCII type."""
    f_tmp = os.path.join(os.environ["TV_BUILD"], "e2e", "ftp_binary_data")
    shutil.rmtree(f_tmp, ignore_errors=True)
    os.makedirs(f_tmp)
    rng = random.Random(11)
    # Lone LF, lone CR and CR LF, as random data has them, and at both ends.
    data = b"\n\r" + bytes(rng.getrandbits(8) for _ in range(3000000)) + b"\r\n\r"
    local = os.path.join(f_tmp, "random.bin")
    with open(local, "wb") as out:
        out.write(data)
    pw = encode_password(FTP_PASS)
    servers = [
        ("PyFtp", int(os.environ["TV_FTP_PYFTPD_PORT"]), FTP_USER, pw,
         os.environ["TV_FTP_PYFTPD_ROOT"], "random.bin"),
        ("VsFtp", int(os.environ["TV_FTP_VSFTPD_PORT"]), "anonymous", encode_password("me@x.test"),
         os.environ["TV_FTP_VSFTPD_ROOT"], "pub/random.bin"),
    ]
    tasks = []
    for name, port, user, password, root, remote in servers:
        back = os.path.join(f_tmp, name + ".back")
        tasks.append(idle(name, [
            'FTPUPLOAD: "127.0.0.1","%s","%s",%d,"%s","%s","0",0' % (
                user, password, port, winpath(local), remote),
            'FTPDOWNLOAD: "127.0.0.1","%s","%s",%d,"%s","%s","0",0' % (
                user, password, port, winpath(back), remote)]))
    s = Session("ftp_one_shot_binary", tasks)
    for name, port, user, password, root, remote in servers:
        status, log = s.run(name)
        check(ended_ok(status, name), "%s: %r %r" % (name, status, log))
        with open(os.path.join(root, remote), "rb") as got:
            stored = got.read()
        check(stored == data, "%s stores the upload byte for byte (%d of %d bytes)" % (
            name, len(stored), len(data)))
        with open(os.path.join(f_tmp, name + ".back"), "rb") as got:
            back = got.read()
        check(back == data, "%s: the download is byte for byte the file (%d of %d bytes)" % (
            name, len(back), len(data)))
        os.remove(os.path.join(root, remote))
    s.stop()


def test_ftp_kill_mid_transfer():
    """KILL during a download that would trickle on for half a minute stops the run: the
    download fails and leaves nothing behind."""
    f_tmp = os.path.join(os.environ["TV_BUILD"], "e2e", "ftp_kill_data")
    shutil.rmtree(f_tmp, ignore_errors=True)
    os.makedirs(f_tmp)
    port = int(os.environ["TV_FTP_SCRIPTED_PORT"])
    trail = os.path.join(f_tmp, "slow.trail")
    s = Session("ftp_kill", [idle("Slow", [
        ftp_login(port, "slow", "x", trail),
        'FTPDNLOADEX: "big.bin","%s",2' % winpath(os.path.join(f_tmp, "big.bin")),
        'FTPLOGOUT: "Current"'])])
    client_ok("dde", "Taskvane", "System", "LAUNCH: Slow")
    s.f.wait_admin("Slow: Download started.", timeout=20)
    client_ok("dde", "Taskvane", "System", "KILL: Slow")
    # Run to its end, the download would have succeeded: its failure is the stop's doing.
    s.f.wait_log('Slow::Task "Slow" Ended.')
    s.f.wait_admin("Slow: Download FAILED.")
    check(not os.path.exists(os.path.join(f_tmp, "big.bin")), "no partial file is left")
    s.stop()


# --- Mail ---

def forward(address, port, target):
    """Listens on address:port and passes every connection through to 127.0.0.1:target."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(8)

    def pump(a, b):
        try:
            while True:
                chunk = a.recv(65536)
                if not chunk:
                    break
                b.sendall(chunk)
        except OSError:
            pass
        for sock in (a, b):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def loop():
        while True:
            conn, _ = server.accept()
            up = socket.create_connection(("127.0.0.1", target))
            threading.Thread(target=pump, args=(conn, up), daemon=True).start()
            threading.Thread(target=pump, args=(up, conn), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return server


def mail_address():
    """A loopback address of our own with ports 25 and 110 forwarded to the mail servers."""
    for _ in range(20):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(1, 254), random.randint(2, 254))
        try:
            forward(address, 25, int(os.environ["TV_SMTP_PORT"]))
            if "TV_DOVECOT_PORT" in os.environ:
                forward(address, 110, int(os.environ["TV_DOVECOT_PORT"]))
            return address
        except OSError:
            continue
    raise RuntimeError("no loopback address with free ports 25 and 110 (needs root)")


def dropping_address():
    """A loopback address of our own whose port 25 takes each connection and closes it unread."""
    for _ in range(20):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(1, 254), random.randint(2, 254))
        server = socket.socket()
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            server.bind((address, 25))
        except OSError:
            server.close()
            continue
        server.listen(8)

        def loop():
            while True:
                conn, _ = server.accept()
                conn.close()

        threading.Thread(target=loop, daemon=True).start()
        return address
    raise RuntimeError("no loopback address with a free port 25 (needs root)")


def spooled():
    spool = os.environ["TV_SMTP_SPOOL"]
    return sorted(n for n in os.listdir(spool) if n.endswith(".eml"))


def test_mail_steps():
    address = mail_address()
    f_tmp = os.path.join(os.environ["TV_BUILD"], "e2e", "mail_data")
    shutil.rmtree(f_tmp, ignore_errors=True)
    os.makedirs(f_tmp)
    body = os.path.join(f_tmp, "20261212101010")
    with open(body, "wb") as out:
        out.write(b"Hello,\r\n.\r\n..two dots\r\nlast line\r\n")
    missing = os.path.join(f_tmp, "missing")

    def smtp(to, cc, mail_file):
        return 'SMTP: "%s","from@x.test","%s","%s","Step subject","%s"' % (
            address, to, cc, winpath(mail_file))

    def pop(user, password, if_mail, if_none):
        return 'POP: "%s","%s","%s",%d,%d' % (address, user, encode_password(password), if_mail, if_none)

    have_dovecot = "TV_DOVECOT_PORT" in os.environ
    pop_cases = [
        # name, user, password, continue if mail, continue if none, ends well
        ("ThreeGoOn", "three", "tvpass", 1, 0, True),
        ("ThreeStop", "three", "tvpass", 0, 1, False),
        ("EmptyGoOn", "empty", "tvpass", 0, 1, True),
        ("EmptyStop", "empty", "tvpass", 1, 0, False),
        ("WrongGoOn", "three", "wrong", 0, 1, True),
        ("WrongStop", "three", "wrong", 1, 0, False),
    ] if have_dovecot else []
    tasks = [
        idle("Send", [smtp("to@x.test", "cc@x.test", body)]),
        idle("SendNoCc", [smtp("to@x.test", "", body)]),
        idle("Refused", [smtp("nobody@x.test", "", body)]),
        idle("NoFile", [smtp("to@x.test", "", missing)]),
        idle("Dropped", ['SMTP: "%s","from@x.test","to@x.test","","Step subject","%s"' % (
            dropping_address(), winpath(body))]),
    ] + [idle(name, [pop(user, pw, m, n)]) for name, user, pw, m, n, _ in pop_cases]
    s = Session("mail_steps", tasks)

    before = spooled()
    status, log = s.run("Send")
    check(status == ["Mail message sent.", "Task ended: Send"], "Send: %r %r" % (status, log))
    new = [n for n in spooled() if n not in before]
    check(len(new) == 1, "one message arrived: %r" % new)
    spool = os.environ["TV_SMTP_SPOOL"]
    with open(os.path.join(spool, new[0]), "rb") as m:
        message = m.read()
    with open(os.path.join(spool, new[0][:-4] + ".env")) as e:
        envelope = e.read().split()
    check(envelope == ["from@x.test", "to@x.test", "cc@x.test"], "the envelope: %r" % envelope)
    head, _, text = message.partition(b"\r\n\r\n")
    check(b"Subject: Step subject" in head and b"Cc: cc@x.test" in head, "headers: %r" % head)
    check(text.startswith(b"Hello,\r\n.\r\n..two dots\r\nlast line\r\n"),
          "the body arrives as written, dots restored: %r" % text)

    status, log = s.run("SendNoCc")
    check(ended_ok(status, "SendNoCc"), "SendNoCc: %r" % status)
    newest = spooled()[-1]
    with open(os.path.join(spool, newest), "rb") as m:
        check(b"Cc:" not in m.read().partition(b"\r\n\r\n")[0], "no copy header without copies")

    count = len(spooled())
    status, log = s.run("Refused")
    check(failed(status, "Refused"), "a refused recipient fails: %r" % status)
    check(len(status) == 2 and "550" in status[0], "the refusal is the status text: %r" % status)
    check(any(l.startswith("SMTP: 161: 550") for l in log), "the refusal is logged: %r" % log)
    # A server that closes before its greeting: the step fails at once (not at the time-out)
    # and the reason reaches the log before the step's failure.
    started = time.time()
    status, log = s.run("Dropped")
    check(time.time() - started < 30, "a dropped connection is no time-out: %.1f s" % (time.time() - started))
    check(failed(status, "Dropped"), "a dropped connection fails: %r" % status)
    reasons = [l for l in log if l.startswith("SMTP: ") and not l.startswith('SMTP: "')]
    check(reasons and reasons[0][len("SMTP: "):] == status[0], "the reason is logged: %r %r" % (log, status))
    status, log = s.run("NoFile")
    check(status == ["Couldn't locate mail file '%s' to send." % winpath(missing), "Task FAILED: NoFile"],
          "a missing mail file: %r" % status)
    check(len(spooled()) == count, "nothing was sent")

    for name, user, pw, m, n, ok in pop_cases:
        status, log = s.run(name)
        check(ended_ok(status, name) if ok else failed(status, name), "%s: %r %r" % (name, status, log))
    if have_dovecot:
        wrong = [l for l in s.f.log_lines() if l.startswith("WrongGoOn::") and "171" in l]
        check(wrong, "the refused login is logged: %r" % s.f.log_lines()[-20:])
    else:
        print("dovecot is not installed: POP steps not run", flush=True)
    s.stop()


# --- Dial-up ---

def write_ras_script(folder, text):
    with open(folder.file("rasapi32.txt"), "w") as out:
        out.write(text)


def ras_calls(folder):
    try:
        with open(folder.file("rasapi32.log")) as log:
            return log.read().split("\n")
    except FileNotFoundError:
        return []


def test_dialup_steps():
    """INTERNET with the test build of rasapi32.dll: dial, busy, hang up by entry, hang up of
    an entry that is not connected."""
    overrides = os.environ.get("WINEDLLOVERRIDES", "")
    env = {"WINEDLLOVERRIDES": (overrides + ";" if overrides else "") + "rasapi32=n,b"}
    s = Session("dialup_steps", [
        idle("Dial", ['INTERNET: "Office",1']),
        idle("Busy", ['INTERNET: "Busy",1', "REM: never"]),
        idle("HangUp", ['INTERNET: "Office",0']),
        idle("HangUpNone", ['INTERNET: "Home",0']),
    ], env=env, with_dialup=True)
    write_ras_script(s.f, "entry Office 0\nentry Home 0\nentry Busy 676\n")

    status, log = s.run("Dial")
    check(ended_ok(status, "Dial"), "Dial: %r %r" % (status, log))
    calls = ras_calls(s.f)
    check("dial Office" in calls and "credentials Office" in calls, "dialled: %r" % calls)

    status, log = s.run("Busy")
    check(status == ["Dial-up error: 676: The line is busy.", "Task FAILED: Busy"], "Busy: %r" % status)
    check(any(c.startswith("hangup ") for c in ras_calls(s.f)), "the busy dial is hung up")

    before = [c for c in ras_calls(s.f) if c.startswith("hangup ")]
    status, log = s.run("HangUpNone")
    check(ended_ok(status, "HangUpNone"), "a hang-up of an entry not connected succeeds: %r" % status)
    check([c for c in ras_calls(s.f) if c.startswith("hangup ")] == before, "and hangs up nothing")

    status, log = s.run("HangUp")
    check(ended_ok(status, "HangUp"), "HangUp: %r %r" % (status, log))
    check(len([c for c in ras_calls(s.f) if c.startswith("hangup ")]) == len(before) + 1,
          "the Office connection is hung up: %r" % ras_calls(s.f))
    s.stop()


def test_dialup_wine_own():
    """INTERNET with Wine's own rasapi32.dll fails cleanly; the launcher lives on."""
    overrides = os.environ.get("WINEDLLOVERRIDES", "")
    env = {"WINEDLLOVERRIDES": (overrides + ";" if overrides else "") + "rasapi32=b"}
    s = Session("dialup_wine_own", [
        idle("Dial", ['INTERNET: "Office",1']),
        idle("HangUp", ['INTERNET: "Office",0']),
    ], env=env)
    status, log = s.run("Dial", timeout=90)
    check(failed(status, "Dial") and status[0].startswith("Dial-up error: "), "Dial: %r" % status)
    status, log = s.run("HangUp", timeout=30)
    check(status[-1].startswith("Task "), "HangUp ends: %r" % status)
    s.stop()


TESTS = {
    "ftp_session": test_ftp_session,
    "ftp_idle_close": test_ftp_idle_close,
    "ftp_one_shot_and_end_of_run": test_ftp_one_shot_and_end_of_run,
    "ftp_one_shot_binary": test_ftp_one_shot_binary,
    "ftp_kill_mid_transfer": test_ftp_kill_mid_transfer,
    "mail_steps": test_mail_steps,
    "dialup_steps": test_dialup_steps,
    "dialup_wine_own": test_dialup_wine_own,
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))

#!/usr/bin/python3
"""Runs a command with the mail test servers up on loopback ports, then stops them.

    with_mail_servers.py -- command args...

Servers: aiosmtpd with the handler of mail_sink.py (messages land in a spool folder), the
scripted POP3 server of scripted_pop3.py, a server that accepts and never answers, and
dovecot's POP3 server with the maildirs of DOVECOT_BOXES (password "tvpass"), started as a
program of ours: its configuration, sockets, mail and state live in a short private folder in
the system's temporary folder, wherever the checkout lies, removed when it stops. The command
finds them in the environment:

    TV_SMTP_PORT, TV_SMTP_SPOOL (a Unix path; a Wine program reads it through Z:)
    TV_POP_PORT, TV_SILENT_PORT, TV_DOVECOT_PORT (unset when dovecot is not installed)

Exit status: the command's.
"""

import os
import shutil
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import scripted_pop3  # noqa: E402
from peerutil import private_dir, stop_on_signals  # noqa: E402
from with_ftp_servers import die_with_parent  # noqa: E402

# The mailboxes dovecot serves: user -> messages, as they are stored (CRLF line ends).
DOVECOT_BOXES = {
    "three": [
        b"From: a@x.test\r\nSubject: First\r\n\r\nHello.\r\n",
        b"From: b@x.test\r\nSubject: Second\r\n\r\n.starts with a dot\r\nline two\r\n",
        b"Subject: Third\r\n\r\n" + b"body line\r\n" * 5,
    ],
    "empty": [],
}


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for_greeting(port, proc, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                if s.recv(100).startswith(b"220"):
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def start_dovecot(base):
    """dovecot's POP3 server on a free loopback port, its folders under base; (proc, port)."""
    import grp
    import pwd
    dovecot = shutil.which("dovecot") or "/usr/sbin/dovecot"
    if not os.path.exists(dovecot):
        return None, 0
    port = free_port()
    if os.geteuid() == 0:
        # Root: dovecot's own users for its helpers, mail read as nobody.
        login, internal = "dovenull", "dovecot"
        mail_uid, mail_gid = pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid
    else:
        login = internal = pwd.getpwuid(os.geteuid()).pw_name
        mail_uid, mail_gid = os.geteuid(), os.getegid()
    for sub in ("run", "state"):
        os.makedirs(os.path.join(base, sub))
    with open(os.path.join(base, "passwd"), "w") as f:
        f.write("".join("%s:{PLAIN}tvpass\n" % user for user in DOVECOT_BOXES))
    for user, messages in DOVECOT_BOXES.items():
        box = os.path.join(base, "home", user, "Maildir")
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(box, sub))
        for i, m in enumerate(messages, 1):
            with open(os.path.join(box, "cur", "%d.M%dP1.tv:2," % (1700000000 + i, i)), "wb") as f:
                f.write(m)
        for root, dirs, files in os.walk(os.path.join(base, "home", user)):
            for name in dirs + files + [""]:
                os.chown(os.path.join(root, name), mail_uid, mail_gid)
    os.chmod(base, 0o755)
    conf = os.path.join(base, "dovecot.conf")
    with open(conf, "w") as f:
        f.write("""base_dir = {base}/run
state_dir = {base}/state
log_path = {base}/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
auth_failure_delay = 0
first_valid_uid = 1
default_login_user = {login}
default_internal_user = {internal}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {base}/passwd
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={base}/home/%u
}}
mail_location = maildir:~/Maildir
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
}}
service anvil {{
  chroot =
}}
""".format(base=base, login=login, internal=internal, uid=mail_uid, gid=mail_gid, port=port))
    proc = subprocess.Popen([dovecot, "-F", "-c", conf], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    deadline = time.time() + 60
    while time.time() < deadline and proc.poll() is None:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                if s.recv(100).startswith(b"+OK"):
                    return proc, port
        except OSError:
            time.sleep(0.05)
    proc.kill()
    log = os.path.join(base, "dovecot.log")
    raise RuntimeError("dovecot did not start: " + (open(log).read() if os.path.exists(log) else ""))


def main():
    args = sys.argv[1:]
    if args and args[0] == "--":
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    stop_on_signals()
    spool = private_dir("tv-smtp-")
    # Its sockets sit in here: a short path, open to dovecot's own users when we are root.
    base = private_dir("tv-dovecot-")
    dovecot = None
    smtp_port = free_port()
    env = dict(os.environ, PYTHONPATH=HERE + os.pathsep + os.environ.get("PYTHONPATH", ""),
               PYTHONDONTWRITEBYTECODE="1")
    smtpd = subprocess.Popen(
        ["/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:%d" % smtp_port,
         "-c", "mail_sink.Sink", spool],
        env=env, stdout=subprocess.DEVNULL)
    try:
        if not wait_for_greeting(smtp_port, smtpd):
            print("aiosmtpd did not come up", file=sys.stderr)
            return 1
        env = dict(os.environ,
                   TV_SMTP_PORT=str(smtp_port), TV_SMTP_SPOOL=spool,
                   TV_POP_PORT=str(scripted_pop3.start()),
                   TV_SILENT_PORT=str(scripted_pop3.start_silent()))
        dovecot, port = start_dovecot(base)
        if dovecot is not None:
            env["TV_DOVECOT_PORT"] = str(port)
        # A time limit that kills us also stops the command.
        return subprocess.Popen(args, env=env, preexec_fn=die_with_parent).wait()
    finally:
        if dovecot is not None:
            dovecot.terminate()
            try:
                dovecot.wait(5)
            except subprocess.TimeoutExpired:
                dovecot.kill()
        shutil.rmtree(base, ignore_errors=True)
        smtpd.terminate()
        try:
            smtpd.wait(5)
        except subprocess.TimeoutExpired:
            smtpd.kill()
        shutil.rmtree(spool, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Runs a command with the mail test servers up on loopback ports, then stops them.

    with_mail_servers.py -- command args...

Servers: aiosmtpd with the handler of mail_sink.py (messages land in a spool folder), the
scripted POP3 server of scripted_pop3.py and a server that accepts and never answers. The
command finds them in the environment:

    TV_SMTP_PORT, TV_SMTP_SPOOL (a Unix path; a Wine program reads it through Z:)
    TV_POP_PORT, TV_SILENT_PORT

Exit status: the command's.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import scripted_pop3  # noqa: E402


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for_greeting(port, proc, seconds=15):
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


def main():
    args = sys.argv[1:]
    if args and args[0] == "--":
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    spool = tempfile.mkdtemp(prefix="tv-smtp-")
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
        return subprocess.call(args, env=env)
    finally:
        smtpd.terminate()
        try:
            smtpd.wait(5)
        except subprocess.TimeoutExpired:
            smtpd.kill()
        shutil.rmtree(spool, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

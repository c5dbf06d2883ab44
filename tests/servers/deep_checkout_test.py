#!/usr/bin/python3
"""The mail servers started from a checkout that lies deep: a copy of tests/servers/ at a path
of 150 characters, started by the command the tests use, with that checkout's build folder as
the working folder. dovecot must answer a logon (its Unix sockets work), aiosmtpd must take a
message, and once they stop nothing of theirs is left in the temporary folder.

    deep_checkout_test.py SOURCE_DIR BINARY_DIR wrapper command...

Paths below SOURCE_DIR or BINARY_DIR in the wrapper's command are moved into the deep copy.
Run with --check it is the command the servers run around (from the copy).
"""

import os
import poplib
import shutil
import smtplib
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
DEPTH = 150


def check_servers():
    """Talks to the servers; prints what is wrong and returns 1, or returns 0."""
    if "TV_DOVECOT_PORT" not in os.environ:
        print("dovecot is not installed: scripts/install-packages.sh installs it")
        return 1
    pop = poplib.POP3("127.0.0.1", int(os.environ["TV_DOVECOT_PORT"]), timeout=30)
    pop.user("three")
    pop.pass_("tvpass")
    count, _ = pop.stat()
    lines = pop.retr(2)[1]
    pop.quit()
    if count != 3 or b".starts with a dot" not in lines:
        print("dovecot serves the wrong mailbox: %d messages, %r" % (count, lines))
        return 1
    with smtplib.SMTP("127.0.0.1", int(os.environ["TV_SMTP_PORT"]), timeout=30) as smtp:
        smtp.sendmail("a@x.test", ["b@x.test"], b"Subject: deep\r\n\r\nbody\r\n")
    spool = os.environ["TV_SMTP_SPOOL"]
    if not any(n.endswith(".eml") for n in os.listdir(spool)):
        print("aiosmtpd kept no message in " + spool)
        return 1
    return 0


def main(source, binary, wrapper):
    top = tempfile.mkdtemp(prefix="tv-deep-")
    os.chmod(top, 0o755)  # as a checkout in a home folder
    # The servers' own temporary folder, to see that they leave nothing in it; open to all like
    # /tmp, for the users dovecot switches to as root.
    tmp = tempfile.mkdtemp(prefix="tv-deep-tmp-")
    os.chmod(tmp, 0o755)
    try:
        clone = os.path.join(top, "")
        clone += "c" * (DEPTH - len(clone))
        shutil.copytree(os.path.join(source, "tests", "servers"),
                        os.path.join(clone, "tests", "servers"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        build = os.path.join(clone, "build", os.path.basename(binary))
        os.makedirs(build)

        def moved(arg):
            for old, new in ((binary, build), (source, clone)):
                if arg == old or arg.startswith(old + "/"):
                    return new + arg[len(old):]
            return arg
        command = [moved(a) for a in wrapper] + [
            "/usr/bin/python3", os.path.join(clone, "tests", "servers", os.path.basename(__file__)),
            "--check"]
        rc = subprocess.call(command, cwd=build, env=dict(os.environ, TMPDIR=tmp), timeout=90)
        if rc != 0:
            print("the servers from a checkout at %s (%d characters) failed: %d"
                  % (clone, len(clone), rc))
            return 1
        left = os.listdir(tmp)
        if left:
            print("left behind in the temporary folder when the servers stopped: %r" % left)
            return 1
        print("mail servers from a checkout at a path of %d characters: fine" % len(clone))
        return 0
    finally:
        shutil.rmtree(top, ignore_errors=True)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(check_servers())
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]))

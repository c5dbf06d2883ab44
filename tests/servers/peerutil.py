"""Small helpers of the test peers: free loopback ports, a threaded TCP listener for the
scripted servers, the command line of the with_*.py wrappers, the private folder of a server,
and stopping what they started."""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def free_port(udp=False):
    """A loopback port nobody uses at the moment."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM if udp else socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def udp_bound(port):
    """Whether a UDP socket of this machine is bound to the port (any address)."""
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    if int(line.split()[1].rsplit(":", 1)[1], 16) == port:
                        return True
        except OSError:
            pass
    return False


def wait_until(ready, proc, seconds=60):
    """Waits until ready() while proc runs; False when it ended or the time is up first."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if proc.poll() is not None:
            return False
        if ready():
            return True
        time.sleep(0.05)
    return False


def wait_for_udp_port(port, proc, seconds=60):
    """Waits until proc has bound its UDP port; False when it ended or never did."""
    return wait_until(lambda: udp_bound(port), proc, seconds)


def tcp_listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def wait_for_port(port, proc, seconds=60):
    return wait_until(lambda: tcp_listening(port), proc, seconds)


def serve_tcp(session):
    """Listens on a free loopback port in a daemon thread and runs session(conn) for every
    connection in a thread of its own; returns the port."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)

    def loop():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=session, args=(conn,), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return server.getsockname()[1]


def workdir_and_command(doc):
    """The --workdir folder and the command after "--"; None for the command when it is missing
    (the caller prints doc)."""
    parser = argparse.ArgumentParser(description=doc)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    opts = parser.parse_args()
    command = opts.command[1:] if opts.command[:1] == ["--"] else opts.command
    return opts.workdir, command or None


def stop(procs):
    """Ends the processes, the last started first."""
    for proc in reversed(procs):
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()


def private_dir(prefix):
    """A short folder of the caller's own in the system's temporary folder, for what a server
    keeps on disk: Unix sockets and other files whose path has a limit (a socket path holds at
    most 107 bytes) never lie below the checkout, however deep that is. The caller removes it
    when the server stops; one that a killed run left behind (the process named in it is gone)
    is removed by the next run that makes one with the same prefix."""
    tmp = tempfile.gettempdir()
    # A deep TMPDIR would bring the limit back; a closed one would keep out the users a server
    # started as root switches to (dovecot's logon helpers).
    if len(tmp) > 40 or not os.stat(tmp).st_mode & 0o001:
        tmp = "/tmp"
    for name in os.listdir(tmp):
        owner = name[len(prefix):].split("-", 1)[0]
        if name.startswith(prefix) and owner.isdigit() and not _alive(int(owner)):
            shutil.rmtree(os.path.join(tmp, name), ignore_errors=True)
    return tempfile.mkdtemp(prefix="%s%d-" % (prefix, os.getpid()), dir=tmp)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def stop_on_signals():
    """A wrapper asked to end (SIGTERM, SIGHUP) runs its clean-up before it goes, as it does on
    a Ctrl-C."""
    def leave(signum, frame):
        sys.exit(128 + signum)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, leave)

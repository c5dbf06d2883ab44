#!/usr/bin/python3
"""Runs a command with the FTP test servers up on loopback ports, then stops them.

    with_ftp_servers.py [--keep DIR] -- command args...

Servers: pyftpdlib (user tvuser / tvpass, full rights in its root; tvbye / tvpass reads and
says goodbye in two lines), vsftpd (anonymous, with
write rights in pub/ of its root) and the scripted misbehaving server (five greetings). The
command finds them in the environment:

    TV_FTP_PYFTPD_PORT, TV_FTP_PYFTPD_ROOT
    TV_FTP_VSFTPD_PORT, TV_FTP_VSFTPD_ROOT
    TV_FTP_SCRIPTED_PORT, TV_FTP_SCRIPTED_SILENT_PORT, TV_FTP_SCRIPTED_LONG_PORT,
    TV_FTP_SCRIPTED_BARE2_PORT, TV_FTP_SCRIPTED_ENDLESS_PORT

A second pyftpdlib (the same users and root) and a second vsftpd (a root of its own) end a
session idle for IDLE_SECONDS, as real servers do after their idle time-out:

    TV_FTP_PYFTPD_IDLE_PORT, TV_FTP_VSFTPD_IDLE_PORT, TV_FTP_VSFTPD_IDLE_ROOT, TV_FTP_IDLE_SECONDS

Roots are Unix paths (a Wine program reads them through Z:). Exit status: the command's.
"""

import ctypes
import logging
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

# The idle time-out of the servers that end idle sessions: a few seconds, so that a test that
# outwaits it stays quick.
IDLE_SECONDS = 3

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scripted_ftp  # noqa: E402
from peerutil import private_dir, stop_on_signals  # noqa: E402


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for_port(port, proc=None, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if proc is not None and proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5) as s:
                s.recv(100)
                return True
        except OSError:
            time.sleep(0.05)
    return False


def start_pyftpd(root, idle=60):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.ioloop import IOLoop
    from pyftpdlib.servers import ThreadedFTPServer

    # A handler of our own keeps the server from installing its chatty default one.
    log = logging.getLogger("pyftpdlib")
    log.addHandler(logging.StreamHandler(sys.stderr))
    log.setLevel(logging.ERROR)
    log.propagate = False
    auth = DummyAuthorizer()
    auth.add_user("tvuser", "tvpass", root, perm="elradfmwMT")
    # A goodbye longer than a line: pyftpdlib sends it as "221-" and "221 " in one write and
    # closes at once.
    auth.add_user("tvbye", "tvpass", root, perm="elr",
                  msg_quit="Goodbye from pyftpdlib, with a farewell that is far too long to fit on one reply line.")
    handler = type("TvFTPHandler", (FTPHandler,), {})
    handler.authorizer = auth
    handler.permit_foreign_addresses = False
    handler.timeout = idle
    handler.auth_failed_timeout = 0.1  # a refused password is answered at once
    # A loop of its own: the library's shared one serves one server only.
    server = ThreadedFTPServer(("127.0.0.1", 0), handler, ioloop=IOLoop())
    threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
    return server, server.address[1]


def die_with_parent():
    # vsftpd must not outlive us when we are killed (a test's time limit).
    try:
        ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def start_vsftpd(base, idle=120):
    vsftpd = shutil.which("vsftpd") or "/usr/sbin/vsftpd"
    if not os.path.exists(vsftpd):
        raise RuntimeError("vsftpd is not installed")
    root = os.path.join(base, "vsftpd-root")
    empty = os.path.join(base, "vsftpd-empty")
    os.makedirs(os.path.join(root, "pub"))
    os.makedirs(empty)
    os.chmod(root, 0o755)
    os.chmod(os.path.join(root, "pub"), 0o777)
    os.chmod(empty, 0o755)
    port = free_port()
    conf = os.path.join(base, "vsftpd.conf")
    lines = [
        "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1", "listen_port=%d" % port,
        "background=NO", "anonymous_enable=YES", "no_anon_password=YES", "local_enable=NO",
        "write_enable=YES", "anon_upload_enable=YES", "anon_mkdir_write_enable=YES",
        "anon_other_write_enable=YES", "anon_umask=022", "anon_root=" + root,
        "secure_chroot_dir=" + empty, "pasv_enable=YES", "pasv_address=127.0.0.1",
        "port_enable=YES", "connect_from_port_20=NO", "ascii_upload_enable=YES",
        "ascii_download_enable=YES", "seccomp_sandbox=NO", "isolate=NO", "isolate_network=NO",
        "xferlog_enable=NO", "vsftpd_log_file=" + os.path.join(base, "vsftpd.log"),
        "use_localtime=NO", "idle_session_timeout=%d" % idle, "data_connection_timeout=60",
    ]
    if os.geteuid() != 0:
        # Not root: no user switching or chroot, the server runs as us.
        lines.append("run_as_launching_user=YES")
    else:
        lines.append("ftp_username=ftp" if _user_exists("ftp") else "ftp_username=nobody")
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(conf, 0o600)
    log = open(os.path.join(base, "vsftpd.out"), "w")
    proc = subprocess.Popen([vsftpd, conf], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                            preexec_fn=die_with_parent)
    if not wait_for_port(port, proc):
        proc.kill()
        with open(os.path.join(base, "vsftpd.out")) as f:
            raise RuntimeError("vsftpd did not start: " + f.read())
    return proc, port, root


def _user_exists(name):
    import pwd
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def main(argv):
    keep = None
    if "--" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    split = argv.index("--")
    opts, command = argv[:split], argv[split + 1:]
    if opts[:1] == ["--keep"]:
        keep = opts[1]
    stop_on_signals()
    base = keep or private_dir("tv-ftp-")
    os.makedirs(base, exist_ok=True)
    env = dict(os.environ)
    vsftpd = vsftpd_idle = None
    servers = []
    try:
        py_root = os.path.join(base, "pyftpd-root")
        os.makedirs(py_root, exist_ok=True)
        server, port = start_pyftpd(py_root)
        servers.append(server)
        env["TV_FTP_PYFTPD_PORT"] = str(port)
        env["TV_FTP_PYFTPD_ROOT"] = py_root

        vsftpd, port, vs_root = start_vsftpd(base)
        env["TV_FTP_VSFTPD_PORT"] = str(port)
        env["TV_FTP_VSFTPD_ROOT"] = vs_root

        server, port = start_pyftpd(py_root, idle=IDLE_SECONDS)
        servers.append(server)
        env["TV_FTP_PYFTPD_IDLE_PORT"] = str(port)
        idle_base = os.path.join(base, "idle")
        os.makedirs(idle_base)
        vsftpd_idle, port, vs_root = start_vsftpd(idle_base, idle=IDLE_SECONDS)
        env["TV_FTP_VSFTPD_IDLE_PORT"] = str(port)
        env["TV_FTP_VSFTPD_IDLE_ROOT"] = vs_root
        env["TV_FTP_IDLE_SECONDS"] = str(IDLE_SECONDS)

        for greeting, name in (("normal", "TV_FTP_SCRIPTED_PORT"),
                               ("silent", "TV_FTP_SCRIPTED_SILENT_PORT"),
                               ("long", "TV_FTP_SCRIPTED_LONG_PORT"),
                               ("bare2", "TV_FTP_SCRIPTED_BARE2_PORT"),
                               ("endless", "TV_FTP_SCRIPTED_ENDLESS_PORT")):
            server, port = scripted_ftp.start(greeting)
            servers.append(server)
            env[name] = str(port)

        # A time limit that kills us also stops the command.
        child = subprocess.Popen(command, env=env, preexec_fn=die_with_parent)
        try:
            return child.wait()
        except KeyboardInterrupt:
            child.terminate()
            return 130
    finally:
        for s in servers:
            try:
                if hasattr(s, "close_all"):
                    s.close_all()
                else:
                    s.shutdown()
                    s.server_close()
            except Exception:
                pass
        for proc in (vsftpd, vsftpd_idle):
            if proc is None:
                continue
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
        if keep is None:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(143))
    sys.exit(main(sys.argv[1:]))

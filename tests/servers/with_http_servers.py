#!/usr/bin/python3
"""Runs a command with the HTTP test servers up on loopback ports, then stops them.

    with_http_servers.py --workdir DIR -- command args...

Servers, each with its configuration in a fresh folder under DIR:
    nginx      a document root with small files, a 200 MB file (BIG_MB), a folder behind
               Basic authorization (user "tvuser", password "pässword" in Latin-1) and a folder
               that takes PUT
    tinyproxy  a proxy that lets loopback clients through
    scripted   the answers of scripted_http.py
The command finds them in the environment:
    TV_HTTP_PORT, TV_HTTP_ROOT (a Unix path; a Wine program reads it through Z:),
    TV_PROXY_PORT, TV_HTTP_SCRIPT_PORT, TV_HTTP_BIG (the big file's name under the root)

Exit status: the command's.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import scripted_http  # noqa: E402
from peerutil import free_port, stop, wait_for_port, workdir_and_command  # noqa: E402

BIG_MB = 200


def make_big_file(path, megabytes):
    """Random bytes that differ in every megabyte, so a lost or repeated piece shows."""
    block = bytearray(os.urandom(1 << 20))
    with open(path, "wb") as f:
        for i in range(megabytes):
            block[0:8] = i.to_bytes(8, "little")
            f.write(block)


NGINX_CONF = """
daemon off;
master_process off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log warn;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;
    sendfile on;
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port};
        root {root};
        location /private/ {{
            auth_basic "tv";
            auth_basic_user_file {dir}/htpasswd;
        }}
        location /upload/ {{
            dav_methods PUT;
            create_full_put_path on;
            client_max_body_size 0;
        }}
    }}
}}
"""

TINYPROXY_CONF = """
Port {port}
Listen 127.0.0.1
Timeout 60
MaxClients 16
Allow 127.0.0.1
LogLevel Error
LogFile "{dir}/tinyproxy.log"
PidFile "{dir}/tinyproxy.pid"
"""


def start(cmd, port, name, procs):
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    procs.append(proc)
    if not wait_for_port(port, proc):
        err = proc.stderr.read().decode(errors="replace") if proc.poll() is not None else ""
        raise RuntimeError("%s did not come up on port %d %s" % (name, port, err))


def main():
    workdir, command = workdir_and_command(__doc__)
    if not command:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(workdir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="http-", dir=workdir)
    procs = []
    try:
        root = os.path.join(work, "root")
        for sub in ("private", "upload"):
            os.makedirs(os.path.join(root, sub))
        for sub in ("body", "proxy", "fastcgi", "uwsgi", "scgi"):
            os.makedirs(os.path.join(work, sub))
        with open(os.path.join(root, "hello.txt"), "wb") as f:
            f.write(b"Hello from nginx.\n")
        with open(os.path.join(root, "private", "secret.txt"), "wb") as f:
            f.write(b"secret\n")
        with open(os.path.join(work, "htpasswd"), "wb") as f:
            f.write(b"tvuser:{PLAIN}p\xe4ssword\n")
        make_big_file(os.path.join(root, "big.bin"), BIG_MB)

        http_port = free_port()
        with open(os.path.join(work, "nginx.conf"), "w") as f:
            f.write(NGINX_CONF.format(dir=work, port=http_port, root=root))
        start(["nginx", "-p", work, "-c", os.path.join(work, "nginx.conf")], http_port, "nginx", procs)

        proxy_port = free_port()
        with open(os.path.join(work, "tinyproxy.conf"), "w") as f:
            f.write(TINYPROXY_CONF.format(dir=work, port=proxy_port))
        start(["tinyproxy", "-d", "-c", os.path.join(work, "tinyproxy.conf")], proxy_port, "tinyproxy", procs)

        env = dict(os.environ,
                   TV_HTTP_PORT=str(http_port), TV_HTTP_ROOT=root, TV_HTTP_BIG="big.bin",
                   TV_PROXY_PORT=str(proxy_port),
                   TV_HTTP_SCRIPT_PORT=str(scripted_http.start()))
        return subprocess.call(command, env=env)
    except RuntimeError as e:
        print(e, file=sys.stderr)
        return 1
    finally:
        stop(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

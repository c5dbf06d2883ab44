#!/usr/bin/python3
"""Runs a command with the peers of the TCP port and Telnet tests up on loopback ports.

    with_port_servers.py -- command args...

Peers, all socat listeners on 127.0.0.1:
    TV_ECHO_PORT     echoes every byte back (cat)
    TV_CLOSE_PORT    sends "first\\r\\nsecond\\r\\nthird" and closes
    TV_TELNET_PORT   inetutils telnetd, one per connection, with telnet_login.sh as its login
    TV_REFUSED_PORT  nothing listens there

Exit status: the command's.
"""

import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from peerutil import free_port, private_dir, stop, stop_on_signals, wait_for_port  # noqa: E402
TELNETD = "/usr/sbin/telnetd"


def main():
    args = sys.argv[1:]
    if args and args[0] == "--":
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    ports = {name: free_port() for name in ("TV_ECHO_PORT", "TV_CLOSE_PORT", "TV_TELNET_PORT", "TV_REFUSED_PORT")}
    stop_on_signals()
    folder = private_dir("tv-ports-")
    close_text = os.path.join(folder, "close.txt")
    with open(close_text, "wb") as f:
        f.write(b"first\r\nsecond\r\nthird")
    peers = {
        "TV_ECHO_PORT": "EXEC:cat",
        "TV_CLOSE_PORT": "OPEN:%s,rdonly" % close_text,
        # nofork: telnetd gets the connection itself as its standard input and output, as
        # inetd would hand it over.
        "TV_TELNET_PORT": "EXEC:'%s -h -E %s',nofork" % (TELNETD, os.path.join(HERE, "telnet_login.sh")),
    }
    procs = []
    try:
        for name, target in peers.items():
            listen = "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork" % ports[name]
            proc = subprocess.Popen(["socat", listen, target], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            procs.append(proc)
            if not wait_for_port(ports[name], proc):
                print("socat for %s did not come up" % name, file=sys.stderr)
                return 1
        env = dict(os.environ, **{k: str(v) for k, v in ports.items()})
        return subprocess.call(args, env=env)
    finally:
        stop(procs)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

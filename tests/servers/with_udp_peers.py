#!/usr/bin/python3
"""Runs a command with socat peers for the UDP multicast component on loopback, then stops them.

    with_udp_peers.py --workdir DIR -- command args...

Peers (all on 127.0.0.1, multicast only through the loopback interface):
    TV_UDP_ECHO_PORT      socat sends every datagram back to its sender
    TV_MCAST_SINK_GROUP, TV_MCAST_SINK_PORT, TV_MCAST_SINK_FILE
                          socat joins the group on 127.0.0.1 and appends what arrives to the
                          file (a Unix path; a Wine program reads it through Z:)
    TV_MCAST_BEACON_GROUP, TV_MCAST_BEACON_PORT, TV_MCAST_BEACON_LOG
                          socat sends "beacon" to the group every 100 ms; each beacon adds a
                          line to the log once it has been handed to socat

Exit status: the command's.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peerutil import free_port, stop, wait_for_udp_port, workdir_and_command  # noqa: E402


def main():
    workdir, command = workdir_and_command(__doc__)
    if not command:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(workdir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="udp-", dir=workdir)
    # Groups of their own for each run: other checkouts run the same tests side by side.
    sink_group = "239.%d.%d.%d" % (random.randint(100, 199), random.randint(0, 255), random.randint(1, 254))
    beacon_group = "239.%d.%d.%d" % (random.randint(200, 250), random.randint(0, 255), random.randint(1, 254))
    echo_port, sink_port, beacon_port = free_port(udp=True), free_port(udp=True), free_port(udp=True)
    sink_file = os.path.join(work, "sink.out")
    beacon_log = os.path.join(work, "beacons.log")
    open(beacon_log, "wb").close()
    open(sink_file, "wb").close()
    procs = []
    try:
        echo = subprocess.Popen(
            ["socat", "UDP4-RECVFROM:%d,bind=127.0.0.1,fork" % echo_port, "PIPE"])
        procs.append(echo)
        sink = subprocess.Popen(
            ["socat", "-u",
             "UDP4-RECV:%d,ip-add-membership=%s:127.0.0.1,reuseaddr" % (sink_port, sink_group),
             "OPEN:%s,append" % sink_file])
        procs.append(sink)
        beacon = subprocess.Popen(
            ["socat", "-u", "-b", "64", "STDIN",
             "UDP4-DATAGRAM:%s:%d,ip-multicast-if=127.0.0.1,ip-multicast-loop=1,ip-multicast-ttl=0"
             % (beacon_group, beacon_port)],
            stdin=subprocess.PIPE)
        procs.append(beacon)
        feeder = subprocess.Popen(
            ["sh", "-c", 'while :; do echo beacon; echo x >> "$1"; sleep 0.1; done', "feeder", beacon_log],
            stdout=beacon.stdin)
        procs.append(feeder)
        # The receivers' sockets are open before the command starts.
        for port, proc in ((echo_port, echo), (sink_port, sink)):
            if not wait_for_udp_port(port, proc):
                print("socat did not open UDP port %d" % port, file=sys.stderr)
                return 1
        env = dict(os.environ,
                   TV_UDP_ECHO_PORT=str(echo_port),
                   TV_MCAST_SINK_GROUP=sink_group, TV_MCAST_SINK_PORT=str(sink_port),
                   TV_MCAST_SINK_FILE=sink_file,
                   TV_MCAST_BEACON_GROUP=beacon_group, TV_MCAST_BEACON_PORT=str(beacon_port),
                   TV_MCAST_BEACON_LOG=beacon_log)
        return subprocess.call(command, env=env)
    finally:
        stop(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

"""A scripted FTP server that misbehaves on purpose, for the FTP client's tests.

It listens on 127.0.0.1 only. What it does depends on the port it was started for (the
greeting) and on the user name given to USER (the rest of the session):

greeting "normal"  a three-line greeting, then the session below
greeting "silent"  accepts the connection and never says anything
greeting "long"    a greeting line of 17,000 bytes
greeting "bare2"   the greeting is the line "2", which is no reply
greeting "endless" "220-" continuation lines that never end

USER names:
  user230     logs in on USER (230) and refuses a PASS that follows (503)
  longreply   answers USER with a 17,000-byte 331 line
  closer      closes the connection instead of answering USER
  badpasv1-4  malformed PASV replies
  deadpasv    a PASV reply naming a port where nobody listens
  refusepasv  refuses PASV with 425
  late226     RETR: the final reply goes out while half of the data is still to come
  dropdata    RETR: the data connection is reset after 1000 bytes, then 426
  slow        RETR: data trickles until ABOR arrives
  slowabor    as slow, but ABOR is answered only after 4 s, as by a server under load
  idle        once logged on, a session idle for IDLE_SECONDS gets "421 Timeout." and is
              closed, as real servers end idle sessions
  slowquiet   RETR slow.bin: data trickles; when the client drops the data connection the
              server says nothing about it for 20 s (it reads no command meanwhile)
  bye2        QUIT: "221-" and "221 " in one write, and the connection closed at once
  halfclose   STOR: the server shuts its sending side of the data connection at once
  trickle     USER is answered one byte every half second
  endlessline USER is answered with a line that never ends
  keepalive   RETR: "150" every half second, and nothing else, for ever
  pasvother   PASV names 127.0.0.2, where a trap listens on the same port as the real data
              listener on 127.0.0.1; "STAT TRAP" tells how many connections the trap took
  anything else: an ordinary session; RETR busy.txt gives 450, missing.txt 550, where.txt
              the directory CWD and CDUP led to

For every user, ABOR outside a running transfer (none runs, or its final reply went out
already) is never answered, as some servers do. "NOOP RESET" resets the control connection
at once, without a reply.
"""

import posixpath
import socket
import socketserver
import threading
import time

LONG_LINE = 17000
IDLE_SECONDS = 2
ABOR_DELAY = 4


def content_of(name):
    """The bytes the server holds for a file name: deterministic, so the client can check."""
    if name == "hello.txt":
        return b"hello world\r\n"
    if name == "empty.txt":
        return b""
    size = 64 * 1024
    return bytes((i * 7 + len(name)) % 251 for i in range(size))


class Session(socketserver.StreamRequestHandler):
    greeting = "normal"
    uploads = {}  # file name -> bytes received, for the tests to look at
    trapped = 0   # connections the 127.0.0.2 trap took

    def send(self, line):
        self.wfile.write(line.encode("latin-1") + b"\r\n")
        self.wfile.flush()

    def handle(self):
        self.user = ""
        self.pasv = None
        self.port_addr = None
        self.rest = 0
        self.cwd = "/"
        self.connection.settimeout(30)
        if self.greeting == "silent":
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            return
        if self.greeting == "long":
            self.send("220 " + "g" * (LONG_LINE - 4))
        elif self.greeting == "bare2":
            self.send("2")
        elif self.greeting == "endless":
            try:
                lines = (b"220-" + b"and on " * 140 + b"\r\n") * 100
                while True:
                    self.wfile.write(lines)
                    self.wfile.flush()
            except OSError:
                return
        else:
            self.send("220-Scripted FTP server")
            self.send("220-for the client's tests")
            self.send("220 Ready")
        self.logged_in = False
        while True:
            idle = self.user == "idle" and self.logged_in
            self.connection.settimeout(IDLE_SECONDS if idle else 30)
            try:
                raw = self.rfile.readline(100000)
            except socket.timeout:
                if idle:
                    self.send("421 Timeout.")
                return
            except OSError:
                return
            if not raw:
                return
            # Telnet interrupt bytes ahead of ABOR are not part of the command.
            line = raw.lstrip(b"\xff\xf4\xf2").rstrip(b"\r\n").decode("latin-1")
            verb, _, arg = line.partition(" ")
            handler = getattr(self, "cmd_" + verb.upper(), None)
            if handler is None:
                self.send("502 Command not implemented.")
                continue
            if handler(arg) == "close":
                return

    # --- log on -----------------------------------------------------------------------------

    def cmd_USER(self, arg):
        self.user = arg
        if arg == "user230":
            self.send("230 Logged in on USER alone.")
        elif arg == "longreply":
            self.send("331 " + "y" * (LONG_LINE - 4))
        elif arg == "closer":
            return "close"
        elif arg == "trickle":
            try:
                for c in b"331 Password required.\r\n":
                    self.wfile.write(bytes([c]))
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                return "close"
        elif arg == "endlessline":
            try:
                while True:
                    self.wfile.write(b"331 " + b"x" * 65536)
                    self.wfile.flush()
            except OSError:
                return "close"
        else:
            self.send("331 Password required.")

    def cmd_PASS(self, arg):
        if self.user == "user230":
            self.send("503 Already logged in.")
        else:
            self.logged_in = True
            self.send("230 Logged in.")

    def cmd_ABOR(self, arg):
        # As some servers do: outside a transfer (none runs, or its final reply went out
        # already) ABOR gets no answer at all. A transfer that is running answers it itself.
        pass

    def cmd_QUIT(self, arg):
        if self.user == "bye2":
            self.wfile.write(b"221-Goodbye from the scripted server.\r\n221 Bye.\r\n")
            self.wfile.flush()
            self.connection.close()
            return "close"
        self.send("221 Bye.")
        return "close"

    def cmd_NOOP(self, arg):
        if arg == "RESET":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            self.connection.close()
            return "close"
        self.send("200 NOOP ok.")

    def cmd_STAT(self, arg):
        if arg == "TRAP":
            self.send("211 Trap took %d." % Session.trapped)
        else:
            self.send("211 Scripted.")

    def cmd_TYPE(self, arg):
        self.send("200 Type set to " + arg + ".")

    def cmd_PWD(self, arg):
        self.send('257 "/home/scripted ""quoted""" is the current directory.')

    def cmd_CWD(self, arg):
        self.cwd = posixpath.normpath(posixpath.join(self.cwd, arg))
        self.send("250 Directory changed.")

    def cmd_CDUP(self, arg):
        self.cwd = posixpath.dirname(self.cwd)
        self.send("250 Directory changed.")

    def cmd_DELE(self, arg):
        self.send("550 Permission denied." if arg == "protected" else "250 Deleted.")

    def cmd_REST(self, arg):
        self.rest = int(arg)
        self.send("350 Restarting at " + arg + ".")

    # --- data connections -------------------------------------------------------------------

    def cmd_PASV(self, arg):
        bad = {
            "badpasv1": "227 Entering Passive Mode 127,0,0,1,4,1",
            "badpasv2": "227 Entering Passive Mode (127,0,0,1,4",
            "badpasv3": "227 Entering Passive Mode (127,0,0,1,999,1)",
            "badpasv4": "227 (",
        }
        if self.user in bad:
            self.send(bad[self.user])
            return
        if self.user == "refusepasv":
            self.send("425 Can't open data connection.")
            return
        if self.user == "pasvother":
            self.pasv = self.pasv_pair()
            port = self.pasv.getsockname()[1]
            self.port_addr = None
            self.send("227 Entering Passive Mode (127,0,0,2,%d,%d)." % (port >> 8, port & 255))
            return
        if self.user == "deadpasv":
            probe = socket.socket()
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
            probe.close()
        else:
            if self.pasv:
                self.pasv.close()
            self.pasv = socket.socket()
            self.pasv.bind(("127.0.0.1", 0))
            self.pasv.listen(1)
            self.pasv.settimeout(10)
            port = self.pasv.getsockname()[1]
        self.port_addr = None
        self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port >> 8, port & 255))

    def cmd_PORT(self, arg):
        parts = [int(p) for p in arg.split(",")]
        host = ".".join(str(p) for p in parts[:4])
        if not host.startswith("127."):
            self.send("500 Only loopback data connections here.")
            return
        self.port_addr = (host, parts[4] * 256 + parts[5])
        if self.pasv:
            self.pasv.close()
            self.pasv = None
        self.send("200 PORT command successful.")

    def pasv_pair(self):
        """A data listener on 127.0.0.1 and a trap on 127.0.0.2, both on one port number."""
        for _ in range(50):
            trap = socket.socket()
            trap.bind(("127.0.0.2", 0))
            port = trap.getsockname()[1]
            real = socket.socket()
            try:
                real.bind(("127.0.0.1", port))
            except OSError:
                trap.close()
                real.close()
                continue
            trap.listen(1)
            real.listen(1)
            real.settimeout(10)

            def catch():
                try:
                    trap.settimeout(10)
                    c, _ = trap.accept()
                    Session.trapped += 1
                    while c.recv(65536):
                        pass
                    c.close()
                except OSError:
                    pass
                finally:
                    trap.close()

            threading.Thread(target=catch, daemon=True).start()
            return real
        raise OSError("no port free on both loopback addresses")

    def open_data(self):
        if self.port_addr:
            s = socket.create_connection(self.port_addr, timeout=10)
        elif self.pasv:
            s, _ = self.pasv.accept()
            self.pasv.close()
            self.pasv = None
        else:
            return None
        s.settimeout(10)
        return s

    def cmd_RETR(self, arg):
        if arg == "busy.txt":
            self.send("450 File busy.")
            return
        if arg == "missing.txt":
            self.send("550 No such file.")
            return
        # "where.txt" holds the directory it is fetched from.
        data = (self.cwd.encode() if arg == "where.txt" else content_of(arg))[self.rest:]
        self.rest = 0
        if self.user == "keepalive":
            try:
                while True:
                    self.send("150 Still opening the data connection.")
                    time.sleep(0.5)
            except OSError:
                return "close"
        self.send("150 Opening data connection.")
        d = self.open_data()
        if d is None:
            self.send("425 No data connection.")
            return
        if self.user == "late226":
            half = len(data) // 2
            d.sendall(data[:half])
            time.sleep(0.2)
            self.send("226 Transfer complete.")
            time.sleep(0.5)
            d.sendall(data[half:])
            d.close()
        elif self.user == "dropdata":
            d.sendall(data[:1000])
            time.sleep(0.1)
            d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            d.close()
            self.send("426 Connection closed; transfer aborted.")
        elif self.user == "slowquiet" and arg == "slow.bin":
            start = time.time()
            try:
                for _ in range(400):
                    d.sendall(b"s" * 1024)
                    time.sleep(0.05)
            except OSError:
                pass
            d.close()
            time.sleep(max(0.0, 20 - (time.time() - start)))
            self.send("426 Transfer aborted.")
        elif self.user in ("slow", "slowabor"):
            self.connection.settimeout(0.05)
            try:
                for _ in range(2400):  # two minutes and more: only an abort ends it early
                    try:
                        d.sendall(b"s" * 1024)
                    except OSError:
                        # The client dropped the data connection: as it aborts (ABOR went
                        # out before the drop, so it is here already), or interrupted.
                        d.close()
                        self.connection.settimeout(1)
                        try:
                            got = self.connection.recv(4096, socket.MSG_PEEK)
                        except socket.timeout:
                            got = b""
                        if b"ABOR" in got:
                            self.connection.recv(len(got))
                            self.answer_abor()
                        else:
                            self.send("426 Transfer aborted.")
                        return

                    try:
                        got = self.connection.recv(4096)
                    except socket.timeout:
                        continue
                    if b"ABOR" in got:
                        d.close()
                        self.answer_abor()
                        return
                d.close()
                self.send("226 Transfer complete.")
            finally:
                self.connection.settimeout(30)
        else:
            d.sendall(data)
            d.close()
            self.send("226 Transfer complete.")

    def answer_abor(self):
        if self.user == "slowabor":
            time.sleep(ABOR_DELAY)
        self.send("426 Transfer aborted.")
        self.send("226 ABOR command successful.")

    def cmd_STOR(self, arg):
        self.send("150 Ok to send data.")
        d = self.open_data()
        if d is None:
            self.send("425 No data connection.")
            return
        if self.user == "halfclose":
            d.shutdown(socket.SHUT_WR)
        got = bytearray()
        while True:
            chunk = d.recv(65536)
            if not chunk:
                break
            got += chunk
        d.close()
        Session.uploads[arg] = bytes(got)
        self.send("226 Received %d bytes at %d." % (len(got), self.rest))
        self.rest = 0

    def listing(self, lines):
        self.send("150 Here comes the listing.")
        d = self.open_data()
        if d is None:
            self.send("425 No data connection.")
            return
        d.sendall(lines)
        d.close()
        self.send("226 Listing sent.")

    def cmd_NLST(self, arg):
        self.listing(b"a.txt\r\nb.txt\r\n")

    def cmd_LIST(self, arg):
        self.listing(b"-rw-r--r-- 1 ftp ftp 13 Jan 01 00:00 hello.txt\r\n")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def start(greeting):
    """Starts a server on a free loopback port; returns (server, port)."""
    handler = type("Session_" + greeting, (Session,), {"greeting": greeting})
    server = Server(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]

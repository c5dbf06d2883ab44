"""A small scripted POP3 server for the mailbox component's tests.

Users (password "tvpass" for all):
    tvuser     three messages, the second one with a line that starts with a dot
    badstat    STAT answers "+OK lots of mail" (no count)
    silent     STAT is never answered
    longlines  one message whose long lines split, at a 16-byte line buffer, into a piece
               that is "." alone and a piece that starts with "."
    many       STAT tells of 70,000 messages (more than 16 bits hold), LIST 70000 of one
    hugestat   STAT tells of 99,999,999,999 messages (more than 32 bits hold)
    endless    RETR sends a message whose body never ends
Anyone else, or a wrong password, gets "-ERR". Sizes are those of the messages as delivered
(the dot-stuffing undone), so a client's byte count can be checked against LIST.
"""

import socket
import threading

MESSAGES = [
    b"Subject: First\r\nFrom: a@b.test\r\n\r\nHello.\r\n",
    b"Subject: Hi\r\nFrom: c@d.test\r\nX-Long: one\r\n two\r\n\r\nline one\r\n..x\r\n",  # "..x" is a stuffed ".x"
    b"Subject: Third\r\n\r\n" + b"body line\r\n" * 20,
]


# 16 bytes per piece: "a" * 16 then "." alone; "b" * 16 then ".y"; then a real stuffed dot.
LONG_LINES = [b"Subject: Long\r\n\r\n" + b"a" * 16 + b".\r\n" + b"b" * 16 + b".y\r\n..z\r\nlast\r\n"]
BOXES = {"longlines": LONG_LINES}


def _size(m):
    return len(m.replace(b"\r\n..", b"\r\n."))


class Session(threading.Thread):
    def __init__(self, conn):
        super().__init__(daemon=True)
        self.conn = conn
        self.file = conn.makefile("rb")

    def send(self, text):
        self.conn.sendall(text if isinstance(text, bytes) else text.encode() + b"\r\n")

    def run(self):
        try:
            self.serve()
        except OSError:
            pass
        finally:
            self.conn.close()

    def serve(self):
        self.send("+OK scripted POP3 ready")
        user = None
        logged = None
        deleted = set()
        box = MESSAGES
        while True:
            line = self.file.readline(4096)
            if not line:
                return
            words = line.decode("latin-1").strip().split(" ")
            verb = words[0].upper()
            args = words[1:]
            if verb == "USER":
                user = args[0] if args else ""
                self.send("+OK")
            elif verb == "PASS":
                if user in ("tvuser", "badstat", "silent", "longlines", "many", "hugestat",
                            "endless") and args == ["tvpass"]:
                    logged = user
                    box = BOXES.get(user, MESSAGES)
                    self.send("+OK logged in")
                else:
                    self.send("-ERR invalid password")
            elif verb == "QUIT":
                self.send("+OK bye")
                return
            elif logged is None:
                self.send("-ERR log in first")
            elif verb == "STAT" and logged == "many":
                self.send("+OK 70000 1234567")
            elif verb == "LIST" and logged == "many":
                self.send("+OK %s 99" % args[0] if args == ["70000"] else "-ERR no such message")
            elif verb == "STAT" and logged == "hugestat":
                self.send("+OK 99999999999 1")
            elif verb == "RETR" and logged == "endless":
                self.send("+OK message follows")
                self.send(b"Subject: endless\r\n\r\n")
                lines = b"and on and on\r\n" * 4000
                while True:
                    self.send(lines)
            elif verb == "STAT":
                if logged == "badstat":
                    self.send("+OK lots of mail")
                elif logged == "silent":
                    continue
                else:
                    live = [m for i, m in enumerate(box, 1) if i not in deleted]
                    self.send("+OK %d %d" % (len(live), sum(_size(m) for m in live)))
            elif verb == "LIST" and args:
                n = int(args[0]) if args[0].isdigit() else 0
                if 1 <= n <= len(box) and n not in deleted:
                    self.send("+OK %d %d" % (n, _size(box[n - 1])))
                else:
                    self.send("-ERR no such message")
            elif verb in ("RETR", "TOP") and args:
                n = int(args[0]) if args[0].isdigit() else 0
                if 1 <= n <= len(box) and n not in deleted:
                    m = box[n - 1]
                    if verb == "TOP":
                        head, body = m.split(b"\r\n\r\n", 1)
                        lines = body.split(b"\r\n")[: int(args[1]) if len(args) > 1 else 0]
                        m = head + b"\r\n\r\n" + b"".join(x + b"\r\n" for x in lines)
                    self.send("+OK message follows")
                    self.send(m + b".\r\n")
                else:
                    self.send("-ERR no such message")
            elif verb == "DELE" and args:
                deleted.add(int(args[0]) if args[0].isdigit() else 0)
                self.send("+OK deleted")
            elif verb == "RSET":
                deleted.clear()
                self.send("+OK")
            elif verb == "NOOP":
                self.send("+OK")
            else:
                self.send("-ERR unknown command")


def start():
    """Listens on a free loopback port; returns the port."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(8)

    def accept():
        while True:
            conn, _ = s.accept()
            Session(conn).start()

    threading.Thread(target=accept, daemon=True).start()
    return s.getsockname()[1]


def start_silent():
    """A server that accepts connections and never says anything; returns the port."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    held = []

    def accept():
        while True:
            conn, _ = s.accept()
            held.append(conn)

    threading.Thread(target=accept, daemon=True).start()
    return s.getsockname()[1]

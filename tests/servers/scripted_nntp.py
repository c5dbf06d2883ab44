"""A scripted news server for the NNTP component's tests, after RFC 3977 (with AUTHINFO USER
and PASS of RFC 4643 and XOVER of RFC 2980): greeting, CAPABILITIES, MODE READER, AUTHINFO,
LIST [ACTIVE], NEWGROUPS, GROUP, OVER/XOVER, ARTICLE, HEAD, BODY (by number, by message id or
the current article), POST, QUIT. Lines of multi-line blocks are dot-stuffed both ways.

Groups: "tv.test" (posting allowed) with three articles, the second holding lines that begin
with a dot and lines longer than the client's 8192-byte line buffer; "tv.empty" (posting
refused). Posted articles are added to every group of their Newsgroups header that exists.

Users (password "tvpass"): "tvuser" reads normally; "cutoff" gets every listing, overview and
article cut off half-way by a closed connection; "biglist" gets a LIST of 4,000 more groups
whose second half follows 0.5 s after the first; "endless" gets bodies whose first line never
ends (4 KB every 50 ms, until the client closes); "modereader" is answered "401 MODE-READER"
to every reader command until it sends MODE READER, and "always401" even after that;
"loadlimit" is answered "400" and the connection closes. Without AUTHINFO everyone reads as tvuser. A posted article with a bare CR or LF in it is refused.
"""

import os
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peerutil import serve_tcp  # noqa: E402

LONG_DOT = b"a" * 8192 + b"."        # at 8192 bytes a piece that is "." alone
LONG_STUFF = b"b" * 8192 + b".y"      # and a piece that starts with "."


def _article(number, subject, body_lines, extra=b""):
    head = (b"From: tester@x.test\r\nSubject: " + subject + b"\r\nNewsgroups: tv.test\r\n"
            b"Message-ID: <" + str(number).encode() + b"@x.test>\r\n"
            b"Date: Sat, 12 Dec 2026 10:00:00 +0000\r\n" + extra)
    return head + b"\r\n" + b"".join(line + b"\r\n" for line in body_lines)


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.groups = {
            b"tv.test": {"post": b"y", "articles": {
                1: _article(1, b"First", [b"Hello."]),
                2: _article(2, b"Dots", [b".starts with a dot", b"..two dots", b"", LONG_DOT, LONG_STUFF, b"end"]),
                3: _article(3, b"Third", [b"line %d" % i for i in range(20)], b"X-Folded: one\r\n two\r\n"),
            }},
            b"tv.empty": {"post": b"n", "articles": {}},
        }
        self.created = {b"tv.test": 1700000000, b"tv.empty": 1800000000}

    def by_id(self, msgid):
        for name, g in self.groups.items():
            for n, a in g["articles"].items():
                if b"Message-ID: " + msgid + b"\r\n" in a.split(b"\r\n\r\n")[0] + b"\r\n":
                    return name, n, a
        return None


STATE = State()

# What a server in transit mode answers with "401 MODE-READER".
READER_VERBS = {b"LIST", b"NEWGROUPS", b"GROUP", b"OVER", b"XOVER", b"ARTICLE", b"HEAD", b"BODY", b"POST"}


def _stuff(line):
    return b"." + line if line.startswith(b".") else line


def _header(article, name):
    for line in article.split(b"\r\n\r\n")[0].split(b"\r\n"):
        if line.lower().startswith(name.lower() + b":"):
            return line.split(b":", 1)[1].strip()
    return b""


class Session:
    def __init__(self, conn):
        self.conn = conn
        self.file = conn.makefile("rb")
        self.user = None
        self.reader = "tvuser"
        self.group = None
        self.current = None
        self.reader_mode = False

    def send(self, data):
        self.conn.sendall(data if isinstance(data, bytes) else data.encode("latin-1") + b"\r\n")

    def block(self, lines):
        """A multi-line block; the cutoff reader gets half of it and a closed connection."""
        lines = list(lines)
        if self.reader == "cutoff":
            out = b"".join(_stuff(l) + b"\r\n" for l in lines[: max(1, len(lines) // 2)])
            self.conn.sendall(out)
            time.sleep(0.1)
            raise ConnectionAbortedError
        self.conn.sendall(b"".join(_stuff(l) + b"\r\n" for l in lines) + b".\r\n")

    def run(self):
        try:
            self.serve()
        except (OSError, ConnectionAbortedError):
            pass
        finally:
            try:
                self.conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.conn.close()

    def serve(self):
        self.send("200 scripted NNTP service ready, posting allowed")
        while True:
            raw = self.file.readline(8192)
            if not raw:
                return
            line = raw.rstrip(b"\r\n")
            words = line.split(b" ")
            verb = words[0].upper()
            args = words[1:]
            handler = getattr(self, "do_" + verb.decode("latin-1"), None)
            if self.reader in ("modereader", "always401") and verb in READER_VERBS and not self.reader_mode:
                self.send("401 MODE-READER")
                continue
            if handler is None:
                self.send("500 Unknown command")
                continue
            if handler(args) is False:
                return

    def do_QUIT(self, args):
        self.send("205 closing connection")
        return False

    def do_CAPABILITIES(self, args):
        self.send("101 Capability list:")
        self.block([b"VERSION 2", b"READER", b"POST", b"OVER", b"AUTHINFO USER", b"LIST ACTIVE NEWSGROUPS"])

    def do_MODE(self, args):
        if args and args[0].upper() == b"READER" and self.reader != "always401":
            self.reader_mode = True
        self.send("200 posting allowed")

    def do_AUTHINFO(self, args):
        if len(args) != 2:
            self.send("501 Syntax error")
        elif args[0].upper() == b"USER":
            self.user = args[1].decode("latin-1")
            if self.user == "loadlimit":
                # As a server past its load limit does: a last word, and the connection closes.
                self.send("400 Load limit reached, try again later")
                return False
            self.send("381 Password required")
        elif args[0].upper() == b"PASS":
            if self.user is None:
                self.send("482 Authentication commands issued out of sequence")
            elif self.user in ("tvuser", "cutoff", "biglist", "endless", "modereader", "always401") \
                    and args[1] == b"tvpass":
                self.reader = self.user
                self.send("281 Authentication accepted")
            else:
                self.send("481 Authentication failed")
        else:
            self.send("501 Syntax error")

    def do_LIST(self, args):
        if args and args[0].upper() != b"ACTIVE":
            self.send("503 Data item not stored")
            return
        self.send("215 list of newsgroups follows")
        with STATE.lock:
            lines = [b"%s %d %d %s" % (name, max(g["articles"] or [0]), min(g["articles"] or [1]), g["post"])
                     for name, g in STATE.groups.items()]
        if self.reader == "biglist":
            more = [b"tv.many.%d 0 1 n" % i for i in range(4000)]
            self.conn.sendall(b"".join(l + b"\r\n" for l in lines + more[:2000]))
            time.sleep(0.5)
            self.conn.sendall(b"".join(l + b"\r\n" for l in more[2000:]) + b".\r\n")
            return
        self.block(lines)

    def do_NEWGROUPS(self, args):
        if len(args) < 2 or len(args[0]) not in (6, 8) or len(args[1]) != 6:
            self.send("501 Syntax error")
            return
        date = args[0].decode()
        if len(date) == 6:
            yy = int(date[:2])
            date = ("20" if yy <= 69 else "19") + date
        since = time.mktime(time.strptime(date + args[1].decode(), "%Y%m%d%H%M%S")) - time.timezone
        self.send("231 list of new newsgroups follows")
        with STATE.lock:
            lines = [b"%s %d %d %s" % (name, max(g["articles"] or [0]), min(g["articles"] or [1]), g["post"])
                     for name, g in STATE.groups.items() if STATE.created[name] > since]
        self.block(lines)

    def do_GROUP(self, args):
        with STATE.lock:
            g = STATE.groups.get(args[0]) if args else None
            if g is None:
                self.send("411 No such newsgroup")
                return
            self.group = args[0]
            numbers = sorted(g["articles"])
            self.current = numbers[0] if numbers else None
            if numbers:
                self.send(b"211 %d %d %d %s\r\n" % (len(numbers), numbers[0], numbers[-1], args[0]))
            else:
                self.send(b"211 0 1 0 %s\r\n" % args[0])

    def _range(self, arg, numbers):
        if not arg:
            return [self.current] if self.current in numbers else []
        text = arg.decode()
        if "-" in text:
            low, _, high = text.partition("-")
            low = int(low) if low else min(numbers or [0])
            high = int(high) if high else max(numbers or [0])
            return [n for n in numbers if low <= n <= high]
        return [int(text)] if int(text) in numbers else []

    def do_OVER(self, args):
        if self.group is None:
            self.send("412 No newsgroup selected")
            return
        with STATE.lock:
            articles = STATE.groups[self.group]["articles"]
            chosen = self._range(args[0] if args else b"", sorted(articles))
            if not chosen:
                self.send("423 No articles in that range")
                return
            lines = []
            for n in chosen:
                a = articles[n]
                body = a.split(b"\r\n\r\n", 1)[1]
                fields = [b"%d" % n, _header(a, b"Subject"), _header(a, b"From"), _header(a, b"Date"),
                          _header(a, b"Message-ID"), _header(a, b"References"), b"%d" % len(a),
                          b"%d" % body.count(b"\r\n"), b"Xref: scripted " + self.group + b":%d" % n]
                lines.append(b"\t".join(fields))
        self.send("224 Overview information follows")
        self.block(lines)

    do_XOVER = do_OVER

    def _find(self, args):
        """(number, article) or None after sending the error reply."""
        with STATE.lock:
            if args and args[0].startswith(b"<"):
                found = STATE.by_id(args[0])
                if not found:
                    self.send("430 No article with that message-id")
                    return None
                return 0, found[2]
            if self.group is None:
                self.send("412 No newsgroup selected")
                return None
            articles = STATE.groups[self.group]["articles"]
            n = int(args[0]) if args else self.current
            if n is None:
                self.send("420 Current article number is invalid")
                return None
            if n not in articles:
                self.send("423 No article with that number")
                return None
            self.current = n
            return n, articles[n]

    def _retrieve(self, args, code, part):
        found = self._find(args)
        if not found:
            return
        n, a = found
        head, _, body = a.partition(b"\r\n\r\n")
        self.send(b"%d %d %s\r\n" % (code, n, _header(a, b"Message-ID")))
        if self.reader == "endless" and part != "head":
            while True:
                self.conn.sendall(b"x" * 4096)
                time.sleep(0.05)
        if part == "head":
            lines = head.split(b"\r\n")
        elif part == "body":
            lines = body.split(b"\r\n")[:-1]
        else:
            lines = head.split(b"\r\n") + [b""] + body.split(b"\r\n")[:-1]
        self.block(lines)

    def do_ARTICLE(self, args):
        self._retrieve(args, 220, "all")

    def do_HEAD(self, args):
        self._retrieve(args, 221, "head")

    def do_BODY(self, args):
        self._retrieve(args, 222, "body")

    def do_POST(self, args):
        self.send("340 Input article; end with <CR-LF>.<CR-LF>")
        lines = []
        bare = False
        while True:
            raw = self.file.readline(65536)
            if not raw:
                return False
            line = raw[:-2] if raw.endswith(b"\r\n") else raw.rstrip(b"\n")
            # As strict servers do: a line ends with CR LF, and holds no other CR or LF.
            bare = bare or not raw.endswith(b"\r\n") or b"\r" in line
            if line == b".":
                break
            lines.append(line[1:] if line.startswith(b".") else line)
        if bare:
            self.send("441 Posting failed: a line break that is not CR LF")
            return
        article = b"".join(l + b"\r\n" for l in lines)
        if b"\r\n\r\n" not in article:
            article += b"\r\n"
        if not _header(article, b"From") or not _header(article, b"Subject"):
            self.send("441 Posting failed: From and Subject are required")
            return
        groups = [g.strip() for g in _header(article, b"Newsgroups").split(b",") if g.strip()]
        with STATE.lock:
            targets = [g for g in groups if g in STATE.groups and STATE.groups[g]["post"] == b"y"]
            if not targets:
                self.send("441 Posting failed: no group takes it")
                return
            if not _header(article, b"Message-ID"):
                stamp = b"<post%d.%d@x.test>" % (int(time.time() * 1000), threading.get_ident() % 1000)
                head, _, body = article.partition(b"\r\n\r\n")
                article = head + b"\r\nMessage-ID: " + stamp + b"\r\n\r\n" + body
            for g in targets:
                articles = STATE.groups[g]["articles"]
                articles[max(articles or [0]) + 1] = article
        self.send("240 Article received OK")


def start():
    """Listens on a free loopback port in a daemon thread; returns the port."""
    return serve_tcp(lambda conn: Session(conn).run())


if __name__ == "__main__":
    port = start()
    print(port, flush=True)
    try:
        if len(sys.argv) > 1:
            import subprocess
            sys.exit(subprocess.call(sys.argv[1:], env=dict(os.environ, TV_NNTP_PORT=str(port))))
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass

"""A small scripted HTTP server for the HTTP component's tests: the answers a real server
does not give on request.

    /echo          200, the request as received (head and body) as the body
    /silent-close  reads the request and closes without a word
    /split-crlf    the CR of the empty line after the headers and its LF in two pieces, 0.3 s
                   apart, then the body "body"
    /refuse-early  answers "413 Too Large" before reading the body, then reads and drops it
    /cut-short     declares Content-Length 100000, sends 1,000 bytes and closes
    /cut-huge      declares Content-Length 1073741824, sends 5,000 bytes and closes
    /cut-reset     declares Content-Length 100000, sends 1,000 bytes and resets the connection
    /chunked       answers with a chunked body (Transfer-Encoding: chunked)
    /declared      declares Content-Length 5 and sends exactly "whole"
    /len-minus     Content-Length -1, then 5,000 bytes and a close
    /len-20digits  Content-Length of 20 digits, then 5,000 bytes and a close
    /len-max       Content-Length 2^64-1, then 5,000 bytes and a close
    /len-twice     Content-Length 5, then Content-Length 5000, then 5,000 bytes and a close
    /len-over      Content-Length 5, then "whole and more" in the same write, and a close
    /keep-alive    HTTP/1.1, Content-Length 13, "hello, world!", and the connection kept open
                   until the client closes it (at most two minutes)
    /keep-empty    HTTP/1.1 200 with Content-Length 0, the connection kept open the same way
    /keep-chunked  HTTP/1.1 200 with a chunked body, the connection kept open the same way
    /empty         HTTP/1.0 200 with no length and no body, and a close
    /trickle       HTTP/1.0 200 with no length: "part one,", 0.05 s later "part two,", 0.3 s
                   later "part three.", and a close
    /hold          HTTP/1.0 200 with no length, "part one,", then nothing more until the
                   client closes (at most two minutes)
    /head-*        a response cut before the empty line that ends its headers, or right after
                   it (see _HEADS): the bytes, then a close, or a reset for /head-reset-*
"""

import socket
import struct
import time

from peerutil import serve_tcp


# Length headers that cannot be relied on, each before a body of 5,000 bytes.
_LENGTHS = {
    b"/len-minus": b"Content-Length: -1\r\n",
    b"/len-20digits": b"Content-Length: 12345678901234567890\r\n",
    b"/len-max": b"Content-Length: 18446744073709551615\r\n",
    b"/len-twice": b"Content-Length: 5\r\nContent-Length: 5000\r\n",
}


# Responses that end where their names say, each followed by a close (or a reset).
_HEADS = {
    b"/head-in-status": b"HTTP/1.0 200 OK",
    b"/head-after-status": b"HTTP/1.0 200 OK\r\n",
    b"/head-in-header": b"HTTP/1.0 200 OK\r\nContent-Type: te",
    b"/head-after-header": b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Test: two\r\n",
    b"/head-refused-in-header": b"HTTP/1.0 404 Not Found\r\nContent-Type: te",
    b"/head-reset-after-status": b"HTTP/1.0 200 OK\r\n",
    b"/head-reset-in-header": b"HTTP/1.0 200 OK\r\nContent-Type: te",
    b"/head-ended-with-length": b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n",
}


def _drain_until_closed(conn):
    """Reads what the client sends until it closes the connection (or two minutes pass)."""
    conn.settimeout(120)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def _read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data, b""
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head + b"\r\n\r\n", rest


def _content_length(head):
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value.strip() or b"0")
    return 0


def _serve(conn):
    head, body = _read_head(conn)
    if not head:
        return
    path = head.split(b" ")[1] if b" " in head else b"/"
    if b"://" in path:  # the absolute form a client sends to a proxy
        path = b"/" + path.split(b"/", 3)[3] if path.count(b"/") >= 3 else b"/"
    if path == b"/refuse-early":
        conn.sendall(b"HTTP/1.0 413 Too Large\r\n\r\n")
        conn.shutdown(socket.SHUT_WR)
        while conn.recv(65536):
            pass
        return
    want = _content_length(head)
    while len(body) < want:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    if path == b"/echo":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + head + body)
    elif path == b"/split-crlf":
        conn.sendall(b"HTTP/1.0 200 OK\r\nX-Test: split\r\n\r")
        time.sleep(0.3)
        conn.sendall(b"\nbody")
    elif path == b"/silent-close":
        pass
    elif path in (b"/cut-short", b"/cut-huge", b"/cut-reset"):
        declared, sent = (1073741824, 5000) if path == b"/cut-huge" else (100000, 1000)
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % declared + b"x" * sent)
        if path == b"/cut-reset":
            time.sleep(0.2)  # the bytes are read before the reset
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif path == b"/chunked":
        conn.sendall(b"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"
                     b"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
    elif path == b"/declared":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length:  5 \r\n\r\nwhole")
    elif path in _LENGTHS:
        conn.sendall(b"HTTP/1.0 200 OK\r\n" + _LENGTHS[path] + b"\r\n" + b"y" * 5000)
    elif path == b"/len-over":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nwhole and more")
    elif path in (b"/keep-alive", b"/keep-empty", b"/keep-chunked"):
        if path == b"/keep-chunked":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         b"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
        else:
            body = b"hello, world!" if path == b"/keep-alive" else b""
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: keep-alive\r\n\r\n"
                         % len(body) + body)
        _drain_until_closed(conn)
    elif path == b"/trickle":
        conn.sendall(b"HTTP/1.0 200 OK\r\n\r\npart one,")
        time.sleep(0.05)
        conn.sendall(b"part two,")
        time.sleep(0.3)
        conn.sendall(b"part three.")
    elif path == b"/hold":
        conn.sendall(b"HTTP/1.0 200 OK\r\n\r\npart one,")
        _drain_until_closed(conn)
    elif path in _HEADS:
        conn.sendall(_HEADS[path])
        if path.startswith(b"/head-reset-"):
            time.sleep(0.2)  # the bytes are read before the reset
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif path == b"/empty":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
    else:
        conn.sendall(b"HTTP/1.0 404 Not Found\r\n\r\nno such script\r\n")


def _session(conn):
    try:
        _serve(conn)
    except OSError:
        pass
    finally:
        conn.close()


def start():
    """Listens on a free loopback port in a daemon thread; returns the port."""
    return serve_tcp(_session)

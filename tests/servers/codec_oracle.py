#!/usr/bin/python3
"""Reference encodings and decodings for the codec tests, from Python's own modules.

    codec_oracle.py FOLDER

For every FOLDER/NAME.in it writes the reference encodings NAME.ora.b64 (binascii, lines of
54 bytes), NAME.ora.uu (uuencode with blanks for zero, "end" right after the last line),
NAME.ora.qp (quopri; NAME.oraback.qp what quopri reads back from it) and NAME.ora.url (urllib.parse, with the characters our encoder keeps);
NAME.exp.uu, the exact text our uuencoder must write for the name NAME and mode 755; and for
every encoding NAME.ours.FMT the test left there, the reference decoding NAME.dec.FMT.
"""

import binascii
import os
import quopri
import sys
import urllib.parse
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
try:
    import uu  # noqa: F401  (gone from Python 3.13 on)
except ImportError:
    uu = None

# Escaped by our URL encoder beyond what urllib.parse.quote escapes: "~". Kept by ours:
URL_SAFE = "!$'()*+,"


def b64(data):
    return b"".join(binascii.b2a_base64(data[i:i + 54]) for i in range(0, len(data), 54))


def uu_lines(data, backtick):
    return b"".join(binascii.b2a_uu(data[i:i + 45], backtick=backtick) for i in range(0, len(data), 45))


def uu_reference(data, name):
    # The uu module's text: blanks for zero, a blank count line, "end" and nothing after. Where
    # the module is gone, the same text from binascii.
    if uu is not None:
        import io
        out = io.BytesIO()
        uu.encode(io.BytesIO(data), out, name.decode(), 0o644)
        return out.getvalue()
    return b"begin 644 " + name + b"\n" + uu_lines(data, False) + b" \nend\n"


def uu_decode(text):
    lines = text.split(b"\n")
    out = bytearray()
    started = False
    for line in lines:
        if not started:
            started = line.startswith(b"begin ")
            continue
        if line.strip() == b"end":
            break
        if line.strip(b"\r") in (b"`", b" ", b""):
            continue
        out += binascii.a2b_uu(line)
    return bytes(out)


def url(data):
    return urllib.parse.quote_from_bytes(data, safe=URL_SAFE).replace("~", "%7E").encode()


def main(folder):
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".in"):
            continue
        stem = os.path.join(folder, entry[:-3])
        with open(stem + ".in", "rb") as f:
            data = f.read()
        name = os.path.basename(stem).encode()
        outputs = {
            ".ora.b64": b64(data),
            ".ora.uu": uu_reference(data, name),
            ".exp.uu": b"begin 755 " + name + b"\n" + uu_lines(data, True) + b"`\nend\n ",
            ".ora.qp": quopri.encodestring(data),
            # quopri writes a CR LF in the data as a plain line end: what it reads back
            # from its own text is what ours must read from it
            ".oraback.qp": quopri.decodestring(quopri.encodestring(data)),
            ".ora.url": url(data),
        }
        decoders = {
            "b64": binascii.a2b_base64,
            "uu": uu_decode,
            "qp": quopri.decodestring,
            "url": urllib.parse.unquote_to_bytes,
        }
        for fmt, decode in decoders.items():
            ours = stem + ".ours." + fmt
            if os.path.exists(ours):
                with open(ours, "rb") as f:
                    text = f.read()
                outputs[".dec." + fmt] = decode(text.decode("latin-1") if fmt == "url" else text)
        for suffix, content in outputs.items():
            with open(stem + suffix, "wb") as f:
                f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

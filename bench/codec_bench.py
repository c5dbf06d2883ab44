#!/usr/bin/python3
"""Times the codecs of bench/codec_bench.sh: ours (natively and under Wine), coreutils base64,
Python's binascii and quopri, each file to file on WORK/plain.bin. Prints MB/s of the plain
data, best of the rounds."""

import binascii
import quopri
import subprocess
import sys
import time

work, rounds, native, win, wine_run = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
plain = work + "/plain.bin"
with open(plain, "rb") as f:
    size = len(f.read())
mb = size / 1048576.0
rows = []


def best(fn):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def add(name, seconds):
    rows.append((name, seconds))


def shell(cmd):
    subprocess.run(cmd, shell=True, check=True)


def ours(label, program, prefix, folder):
    out = subprocess.run(prefix + [program, folder + "/plain.bin" if not label.endswith("Wine") else folder + "\\plain.bin",
                                   folder, "%d" % rounds], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1].replace(".", "").isdigit():
            add("%s %s" % (label, parts[0]), float(parts[1]))


ours("ours native", native, [], work)
winwork = "Z:" + work.replace("/", "\\")
# A first run starts the Wine session, so that its start-up is not timed.
subprocess.run([wine_run, win], capture_output=True)
ours("ours Wine", win, [wine_run], winwork)

add("coreutils base64-encode", best(lambda: shell("base64 %s > %s/cu.b64" % (plain, work))))
add("coreutils base64-decode", best(lambda: shell("base64 -d %s/cu.b64 > %s/cu.out" % (work, work))))


def py_encode():
    with open(plain, "rb") as f:
        data = f.read()
    with open(work + "/py.b64", "wb") as f:
        f.write(binascii.b2a_base64(data, newline=False))


def py_decode():
    with open(work + "/cu.b64", "rb") as f:
        text = f.read()
    with open(work + "/py.out", "wb") as f:
        f.write(binascii.a2b_base64(text))


def qp_encode():
    with open(plain, "rb") as f:
        data = f.read()
    with open(work + "/py.qp", "wb") as f:
        f.write(quopri.encodestring(data))


def qp_decode():
    with open(work + "/py.qp", "rb") as f:
        text = f.read()
    with open(work + "/py.qp.out", "wb") as f:
        f.write(quopri.decodestring(text))


add("binascii base64-encode (one line)", best(py_encode))
add("binascii base64-decode", best(py_decode))
add("quopri qp-encode", best(qp_encode))
add("quopri qp-decode", best(qp_decode))

print("%d MB of random bytes, best of %d" % (round(mb), rounds))
for name, seconds in rows:
    print("%-36s %8.3f s %9.1f MB/s" % (name, seconds, mb / seconds))

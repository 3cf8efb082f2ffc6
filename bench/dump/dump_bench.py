#!/usr/bin/env python3
"""Peak memory and time of `lwimport --dump` against the import alone.

Makes a scene of OBJECTS object files of POLYGONS smoothed triangles each
(so that the dump writes a normal per corner), imports it
once without and once with --dump, and prints the peak resident memory and
the times of both, and the time the same number of bytes takes to write
there (the floor for any dump).  Targets: peak memory with --dump at most 1.3 times the
import's, and writing the dump no slower than the import itself.

Usage: bench/dump/dump_bench.py LWIMPORT [--objects 30] [--polygons 1000000] [--dir DIR]
"""
import argparse
import math
import os
import re
import resource
import struct
import subprocess
import sys
import tempfile
import time


def chunk(name, data):
    pad = b"\0" if len(data) % 2 else b""
    return name + struct.pack(">I", len(data)) + data + pad


def lwob(polygons):
    # A grid of at most 65536 points (point numbers are 16-bit), its cells
    # cut into triangles, repeated until there are enough.
    side = 250
    points = b"".join(struct.pack(">fff", x * 0.01, y * 0.01, ((x * y) % 7) * 0.001)
                      for y in range(side) for x in range(side))
    cells = []
    for y in range(side - 1):
        for x in range(side - 1):
            a = y * side + x
            cells.append(struct.pack(">HHHHh", 3, a, a + 1, a + side, 1))
            cells.append(struct.pack(">HHHHh", 3, a + 1, a + side + 1, a + side, 1))
    pols = b"".join(cells[i % len(cells)] for i in range(polygons))
    # The surface is smoothed, so the dump formats a normal per corner.
    surf = (b"Default\0" + b"FLAG" + struct.pack(">HH", 2, 4) +
            b"SMAN" + struct.pack(">Hf", 4, math.radians(60.0)))
    body = (b"LWOB" + chunk(b"PNTS", points) + chunk(b"SRFS", b"Default\0") + chunk(b"POLS", pols) +
            chunk(b"SURF", surf))
    return b"FORM" + struct.pack(">I", len(body)) + body


def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    started = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    total = time.monotonic() - started
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if done.returncode != 0:
        sys.exit("lwimport failed:\n" + done.stderr)
    found = re.search(r" in ([0-9.]+) s \(result", done.stderr)
    return {"peak_mib": max(peak_kib, before) / 1024.0, "total": total,
            "import": float(found.group(1)) if found else total}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lwimport")
    parser.add_argument("--objects", type=int, default=30)
    parser.add_argument("--polygons", type=int, default=1000000)
    parser.add_argument("--dir", default=None)
    args = parser.parse_args()

    work = args.dir or tempfile.mkdtemp(prefix="dump_bench_")
    object_bytes = lwob(args.polygons)
    lines = ["LWSC", "1", ""]
    for i in range(args.objects):
        name = "object%d.lwo" % i
        with open(os.path.join(work, name), "wb") as f:
            f.write(object_bytes)
        lines.append("LoadObject " + name)
    scene = os.path.join(work, "bench.lws")
    with open(scene, "w") as f:
        f.write("\n".join(lines) + "\n")

    # Peak memory of children only grows, so the smaller run goes first.
    plain = run([args.lwimport, "--no-statistics", scene])
    dump_path = os.path.join(work, "bench.json")
    dumped = run([args.lwimport, "--no-statistics", "--dump", dump_path, scene])
    dump_seconds = dumped["total"] - dumped["import"]
    ratio = dumped["peak_mib"] / plain["peak_mib"]
    print("scene: %d objects of %d polygons" % (args.objects, args.polygons))
    print("import alone: peak %.0f MiB, %.2f s" % (plain["peak_mib"], plain["total"]))
    print("with --dump:  peak %.0f MiB, import %.2f s, dump %.2f s, %.0f MiB written"
          % (dumped["peak_mib"], dumped["import"], dump_seconds,
             os.path.getsize(dump_path) / 1048576.0))
    print("peak memory ratio %.2f (target at most 1.3): %s"
          % (ratio, "met" if ratio <= 1.3 else "NOT met"))
    per_200 = dump_seconds * 200.0 * 1048576.0 / os.path.getsize(dump_path)
    print("dump time beyond the import per 200 MiB of text: %.2f s (target at most 1.0): %s"
          % (per_200, "met" if per_200 <= 1.0 else "NOT met"))
    print("dump time / import time %.2f (target at most 1.0): %s"
          % (dump_seconds / dumped["import"], "met" if dump_seconds <= dumped["import"] else "NOT met"))
    # What the file system alone takes for that many bytes: no dump can be
    # written faster than this.
    size = os.path.getsize(dump_path)
    os.remove(dump_path)
    block = b"\0" * 1048576
    started = time.monotonic()
    with open(dump_path, "wb") as f:
        for _ in range(0, size, len(block)):
            f.write(block)
    print("writing as many zero bytes to the same folder: %.2f s" % (time.monotonic() - started))
    os.remove(dump_path)


if __name__ == "__main__":
    main()

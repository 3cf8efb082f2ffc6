#!/usr/bin/env python3
"""The whole-process comparison of scripts/bench.sh: lwimport as a user runs
it (import, export, start-up, batch, scenes) against floors, each command
once per round with the rounds alternating the commands, medians of the
rounds; the time and the peak resident memory of each process.

Usage: bench/process.py BUILD_DIR WORK_DIR REPS [CORPUS_DIR]
"""
import os
import statistics
import subprocess
import sys
import time


PEAK_FILE = os.path.join(os.environ.get("TMPDIR", "/tmp"), "lw_bench_peak.%d" % os.getpid())


def run(command, peak=True):
    """CPU seconds (user and system, the process's and its children's: on a
    loaded machine far steadier than the wall clock), wall seconds and peak
    resident MiB of one process (0 without peak).  The peak comes from
    /usr/bin/time: a child's high-water mark starts at its parent's
    resident size, which for this script is larger than the smaller
    programs measured."""
    if peak:
        command = ["/usr/bin/time", "-f", "%M", "-o", PEAK_FILE] + command
    started = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(command))
    cpu = usage.ru_utime + usage.ru_stime
    if not peak:
        return cpu, seconds, 0.0
    with open(PEAK_FILE) as f:
        return cpu, seconds, int(f.read().split()[-1]) / 1024.0


def measure(commands, reps, times=1):
    """Medians over the rounds of (CPU seconds, wall seconds, peak MiB) per
    named command; a command run `times` times in a row counts the mean of
    those, and then without /usr/bin/time (its start would weigh on short
    runs) nor peak."""
    seen = {name: ([], [], []) for name, _ in commands}
    for _ in range(reps):
        for name, command in commands:
            cpu, wall, peak = 0.0, 0.0, 0.0
            for _ in range(times):
                c, w, p = run(command, peak=times == 1)
                cpu += c
                wall += w
                peak = max(peak, p)
            seen[name][0].append(cpu / times)
            seen[name][1].append(wall / times)
            seen[name][2].append(peak)
    return {name: tuple(statistics.median(v) for v in values) for name, values in seen.items()}


def table(title, result, base):
    print("\n" + title)
    print("%-40s %9s %8s %9s %8s %9s %8s" %
          ("", "CPU s", "/ first", "wall s", "/ first", "peak MiB", "/ first"))
    b = result[base]
    for name, (c, w, p) in result.items():
        line = "%-40s %9.4f %8.2f %9.4f %8.2f" % (name, c, c / b[0], w, w / b[1])
        if b[2] > 0:
            line += " %9.1f %8.2f" % (p, p / b[2])
        print(line)


def lwob_files(root):
    found = []
    for folder, _, names in os.walk(root):
        for n in sorted(names):
            path = os.path.join(folder, n)
            if n.lower().endswith(".lwo"):
                with open(path, "rb") as f:
                    head = f.read(12)
                if head[:4] == b"FORM" and head[8:12] == b"LWOB":
                    found.append(path)
    return sorted(found)


def main():
    build, work, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
    corpus = sys.argv[4] if len(sys.argv) > 4 else ""
    lwimport = os.path.join(build, "lwimport")

    def inputs(kind):
        out = subprocess.run([os.path.join(build, "lw_bench_inputs"), work, kind], check=True,
                             stdout=subprocess.PIPE, text=True)
        return out.stdout.strip()

    twenty = inputs("twenty")
    table("20 objects of 65,536 points and 130,050 triangles (three smoothed surfaces)",
          measure([("floor (lw_floor)", [os.path.join(build, "lw_floor"), twenty, work]),
                   ("lwimport --no-normals", [lwimport, "--no-statistics", "--no-normals", twenty]),
                   ("lwimport", [lwimport, "--no-statistics", twenty])], reps),
          "floor (lw_floor)")

    glb = os.path.join(work, "out.glb")
    for kind, title in (("triangles", "8 objects of 130,050 triangles, two surfaces"),
                        ("quads", "16 objects of 65,025 quads, two surfaces")):
        scene = inputs(kind)
        r = measure([("import, normals off", [lwimport, "--no-statistics", "--no-normals", scene]),
                     ("export -o x.glb, normals off",
                      [lwimport, "--no-statistics", "--no-normals", scene, "-o", glb]),
                     ("import, normals on", [lwimport, "--no-statistics", scene]),
                     ("export -o x.glb, normals on",
                      [lwimport, "--no-statistics", scene, "-o", glb])], reps)
        table(title, r, "import, normals off")
        for normals in ("off", "on"):
            i, e = r["import, normals " + normals], r["export -o x.glb, normals " + normals]
            print("export / import, normals %-3s: CPU %.2f x, wall %.2f x, peak %.2f x" %
                  (normals, e[0] / i[0], e[1] / i[1], e[2] / i[2]))

    trivial = os.path.join(build, "lw_trivial")
    table("start-up (each the mean of 10 runs in a row)",
          measure([("a trivial C++ program (lw_trivial)", [trivial]),
                   ("lwimport --version", [lwimport, "--version"])], reps, times=10),
          "a trivial C++ program (lw_trivial)")

    spot2, spot50 = inputs("spot2"), inputs("spot50")
    table("2,000 instances of 50 objects of 256 points, spot lights",
          measure([("2 spot lights", [lwimport, "--no-statistics", spot2]),
                   ("50 spot lights", [lwimport, "--no-statistics", spot50])], reps),
          "2 spot lights")

    files = lwob_files(corpus) if corpus else []
    if files:
        corpus_scene = os.path.join(work, "corpus.lws")
        with open(corpus_scene, "w") as f:
            f.write("LWSC\n1\n\n" + "".join("LoadObject %s\n" % p for p in files))
        table("the corpus's %d LWOB objects" % len(files),
              measure([("as a batch, one process per file", [lwimport, "--no-statistics"] + files),
                       ("as one scene", [lwimport, "--no-statistics", corpus_scene])],
                      reps),
              "as a batch, one process per file")


if __name__ == "__main__":
    main()

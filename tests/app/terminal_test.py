#!/usr/bin/env python3
"""lwimport on a terminal, through a pseudo-terminal: what is left on the
screen after the carriage returns, the progress bar and its width, and that
the bar never appears in a pipe.

Usage: terminal_test.py LWIMPORT SOURCE_DIR
"""
import errno
import fcntl
import os
import signal
import struct
import subprocess
import sys
import tempfile
import termios

LWIMPORT, SOURCE = sys.argv[1], sys.argv[2]
HOUSE = os.path.join(SOURCE, "examples", "house.lwo")
failures = []


def check(condition, what, detail=""):
    if not condition:
        failures.append(what + ("\n" + detail if detail else ""))


def run_on_terminal(args, columns=80, stderr_on_terminal=True, env_columns=None):
    """Runs lwimport with stdout (and stderr) on a new pseudo-terminal."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    env = dict(os.environ)
    env.pop("COLUMNS", None)
    if env_columns is not None:
        env["COLUMNS"] = str(env_columns)
    child = subprocess.Popen([LWIMPORT] + args, stdin=subprocess.DEVNULL, stdout=slave,
                             stderr=slave if stderr_on_terminal else subprocess.PIPE, env=env)
    os.close(slave)
    raw = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            break
        if not chunk:
            break
        raw += chunk
    os.close(master)
    err = child.stderr.read() if child.stderr else b""
    child.wait()
    return raw.decode("utf-8", "replace"), err.decode("utf-8", "replace"), child.returncode


def run_until(args, marker, signals, columns=80):
    """Runs lwimport on a pseudo-terminal, sends the signals one after the
    other once marker has been drawn, and reads to the end."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    child = subprocess.Popen([LWIMPORT] + args, stdin=subprocess.DEVNULL, stdout=slave,
                             stderr=slave, cwd=work)
    os.close(slave)
    raw, sent = b"", False
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            break
        if not chunk:
            break
        raw += chunk
        if not sent and marker.encode() in raw:
            for sig in signals:
                child.send_signal(sig)
            sent = True
    os.close(master)
    child.wait()
    return raw.decode("utf-8", "replace"), child.returncode, sent


def run_in_pipe(args):
    done = subprocess.run([LWIMPORT] + args, stdin=subprocess.DEVNULL, capture_output=True)
    return done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def screen(raw):
    """The lines a terminal shows for raw output (carriage returns and line
    feeds only), without trailing spaces."""
    lines, line, col = [], [], 0
    for ch in raw:
        if ch == "\r":
            col = 0
        elif ch == "\n":
            lines.append("".join(line).rstrip())
            line, col = [], 0
        else:
            if col < len(line):
                line[col] = ch
            else:
                line.extend(" " * (col - len(line)))
                line.append(ch)
            col += 1
    if line:
        lines.append("".join(line).rstrip())
    return lines


def bar_draws(raw):
    """Every text drawn after a carriage return that holds the bar."""
    return [piece.split("\n")[0] for piece in raw.split("\r") if "% Reading" in piece]


work = tempfile.mkdtemp(prefix="lwimport_terminal_")
house = open(HOUSE, "rb").read()
empty = os.path.join(work, "empty.lwo")
with open(empty, "wb") as f:
    f.write(b"FORM\0\0\0\x04LWOB")
corrupt = os.path.join(work, "corrupt.lwo")
with open(corrupt, "wb") as f:
    f.write(house[:200])
plain = os.path.join(work, "plain.txt")
with open(plain, "wb") as f:
    f.write(b"hello")

# Failed and empty imports: the message the plug-in prints stays whole, on a
# line of its own, above lwimport's own lines.
for path in (empty, corrupt, plain):
    message, _ = run_in_pipe([path])
    check(message.strip() != "", "a message for " + path)
    raw, _, code = run_on_terminal([path])
    shown = screen(raw)
    check(message.strip() in shown, "the whole message on its own line for " + path,
          "message: %r\nscreen: %r" % (message, shown))
    check(all(not line.startswith("[") for line in shown), "no bar left for " + path, repr(shown))
    check(shown[-1].startswith("lwimport: ") and shown[-1].endswith("reported"),
          "the count of reports last for " + path, repr(shown))

# A good import: the bar is drawn, then gone; the screen keeps the statistics
# and the summary.
raw, _, code = run_on_terminal([HOUSE])
shown = screen(raw)
check(code == 0, "the import succeeds", raw)
check(bar_draws(raw) != [], "the bar is drawn on a terminal", repr(raw))
check(all("Reading Lightwave" not in line for line in shown), "the bar is gone at the end",
      repr(shown))
check("Lightwave import parsing statistics:" in shown, "the statistics are shown", repr(shown))
check(shown[-1].startswith("lwimport: " + HOUSE + " in "), "the summary is last", repr(shown))

# The bar fits the terminal: its width, else COLUMNS, else 80 columns, one
# column kept free.
for columns, env_columns, limit in ((40, None, 39), (0, 50, 49), (0, None, 79), (30, 100, 29)):
    raw, _, _ = run_on_terminal([HOUSE], columns=columns, env_columns=env_columns)
    draws = bar_draws(raw)
    check(draws != [], "a bar at %d columns" % columns)
    widest = max((len(d) for d in draws), default=0)
    check(widest <= limit, "the bar fits %d columns (COLUMNS %s)" % (columns, env_columns),
          "widest %d: %r" % (widest, draws))
    if env_columns is None and columns == 0:
        check(widest > 49, "80 columns are used without a width", repr(draws))

# No bar in a pipe, nor when only stdout is a terminal; nothing is glued.
out, err = run_in_pipe([HOUSE])
check("\r" not in out + err, "no carriage return in a pipe", repr(err))
raw, err, _ = run_on_terminal([HOUSE], stderr_on_terminal=False)
check("\r" not in err and "Reading" not in raw.replace("\r\n", "\n").replace("\r", ""),
      "no bar when stderr is not a terminal", repr(err))
raw, err, _ = run_on_terminal([plain], stderr_on_terminal=False)
check(screen(raw) == ["File '%s' is not in the IFF format." % plain],
      "a message on a terminal is ended when stderr goes elsewhere", repr(raw))

# A batch: the bar counts files and is gone at the end; each run's lines,
# the plug-in's unended message too, stay whole on lines of their own.
batch_in = os.path.join(work, "batch")
os.mkdir(batch_in)
for name in ("a.lwo", "c.lwo"):
    with open(os.path.join(batch_in, name), "wb") as f:
        f.write(house)
with open(os.path.join(batch_in, "plain.lwo"), "wb") as f:
    f.write(b"hello")
os.chdir(batch_in)
help_text, _ = run_in_pipe(["--help"])
if "--jobs N" in help_text:
    raw, _, code = run_on_terminal(["--jobs", "2", "a.lwo", "plain.lwo", "c.lwo", "-o", "out/"])
    shown = screen(raw)
    check(code == 1, "a batch with a failed file exits 1", raw)
    check(any("/3 files" in piece for piece in raw.split("\r")), "the bar counts files", repr(raw))
    check(all(not line.startswith("[") for line in shown), "no bar left after a batch",
          repr(shown))
    check("File 'plain.lwo' is not in the IFF format." in shown,
          "a run's unended message on its own line", repr(shown))
    check(shown.count("Lightwave import parsing statistics:") == 2, "both runs' statistics",
          repr(shown))
    check(all(line.startswith("lwimport: ") for line in shown if "lwimport" in line),
          "lwimport's lines whole", repr(shown))
    check(shown[-1] == "lwimport: 1 of 3 files failed: plain.lwo", "the batch's summary last",
          repr(shown))

# Names are cut by characters and by the columns they take, never inside a
# character: a batch shows the running file's name.
wide = os.path.join(batch_in, "\u00e9\u00e9\u00e9\u6f22\u5b57\u6f22\u5b57\u00e9\u00e9.lwo")
with open(wide, "wb") as f:
    f.write(house)
for columns in range(24, 34):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    child = subprocess.Popen([LWIMPORT, "a.lwo", os.path.basename(wide)], stdin=subprocess.DEVNULL,
                             stdout=slave, stderr=slave)
    os.close(slave)
    data = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    os.close(master)
    child.wait()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        check(False, "the bar keeps whole characters at %d columns" % columns, repr(e))
        continue
    for piece in text.split("\r"):
        piece = piece.split("\n")[0]
        if piece.startswith("["):
            width = sum(2 if "\u4e00" <= ch <= "\u9fff" else 1 for ch in piece)
            check(width <= columns - 1, "the bar fits %d columns with wide characters" % columns,
                  repr(piece))

# The export draws the bar through its phases.
if "--jobs N" in help_text:
    raw, _, code = run_on_terminal([HOUSE, "-o", os.path.join(work, "h.glb")])
    check(code == 0, "the export succeeds", raw)
    check("export: building meshes" in raw and "export: writing" in raw,
          "the bar shows the export's phases", repr(raw))
    check(screen(raw)[-1] == "lwimport: exported " + os.path.join(work, "h.glb"),
          "exported, last", repr(screen(raw)))

    # An object of half a million quads: its export takes a second or more, and Ctrl-C
    # stops it at once, with no file.
    def chunk(tag, body):
        return tag + struct.pack(">I", len(body)) + body + (b"\0" if len(body) % 2 else b"")
    points = b"".join(struct.pack(">3f", x, y, 0) for y in range(256) for x in range(256))
    row = b"".join(struct.pack(">5Hh", 4, x, x + 1, x + 257, x + 256, 1) for x in range(255))
    pols = row * (500000 // 255)
    big = os.path.join(work, "big.lwo")
    body = b"LWOB" + chunk(b"PNTS", points) + chunk(b"SRFS", b"Default\0") + chunk(b"POLS", pols)
    with open(big, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(body)) + body)
    # Two signals at once: whichever the handler takes second ends lwimport.
    for signals, codes in (([signal.SIGINT], (130,)), ([signal.SIGTERM, signal.SIGINT], (130, 143))):
        raw, code, sent = run_until([big, "-o", "big.glb"], "export: building meshes", signals)
        check(sent, "the export's bar was drawn", repr(raw[-300:]))
        check(code in codes, "Ctrl-C ends the export (%s)" % signals, repr(raw[-300:]))
        check("exported" not in raw, "nothing said exported after Ctrl-C", repr(raw[-300:]))
        check(sorted(f for f in os.listdir(work) if "big.glb" in f) == [],
              "no file and no temporary file after Ctrl-C", repr(os.listdir(work)))
        # A second signal ends lwimport at once; the bar's line is ended.
        tail = raw.rsplit("\n", 1)[-1]
        check("%" not in tail, "no bar left open at the end", repr(raw[-300:]))

if failures:
    for f in failures:
        print("FAILED: " + f)
    sys.exit(1)
print("terminal checks passed")

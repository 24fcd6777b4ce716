#!/usr/bin/env python3
"""Whole-process runs of the console mode against their yardsticks.

usage: measure_console.py BUILD_DIR [--runs N] [--work DIR] [--cases CASE,...]
                          [--exe NIMBULATOR] [--label TEXT] [--also LABEL=NIMBULATOR]...

Each case runs the program and its yardsticks alternately, RUNS times each
(default 21, after one unmeasured warm-up run of each), and prints the medians
of the wall time from forking a process to its end, and of its peak resident
memory (ru_maxrss), with the ratio of the program to each yardstick: the
ratio of the medians and, in brackets, the median of the rounds' own ratios
(each round runs every command once, in turn):

  input-1r    --once --input of a file with one report   | bench_qtcore
  input-10    --once --input of 10 MB                    | grep, bench_floor
  input-100   --once --input of 100 MB                   | bench_floor, grep
  newest-100  --once --input of 100 MB of 1.5 million    | bench_newest, bench_floor
              reports of 12,000 stations
  every-10    --once --all-reports --input of 10 MB      | grep, bench_floor
  every-100   --once --all-reports --input of 100 MB     | bench_floor, grep
  download-1  --once, a 1 MB cycle file over loopback    | curl -s -0 -o /dev/null,
                                                           bench_download_floor
  download-50 --once, a 50 MB cycle file over loopback   | the same
  decode-line --decode of two reports with a line of 50  | --decode of the two reports
              MB of cloud groups between them            | alone, grep

bench_floor reads the file once, finds its lines with memchr and writes all
of it to a temporary file renamed to METAR.rwx: nothing a run over the file
can take less. bench_newest is a plain program doing the newest-report work
of --once --input (one read, one pass with a table of the stations, the
newest report of each within two hours of the file's newest written and
renamed). bench_download_floor fetches the file with libcurl into a
temporary file and renames it over METAR.rwx: what any download that keeps
its result and replaces the previous one needs at least (curl -o /dev/null
keeps nothing).

grep is `LC_ALL=C grep -E '^[A-Z0-9]{4} ' FILE > OUT`. The cycle files are
generated (per station a date-stamp line, a report line and an empty line,
about 15,000 stations a megabyte; random codes, or for newest-100 12,000
codes reporting over two days in the order of time) into the work folder and
kept there for the next call. The loopback server is this script in a
process of its own (--serve): it answers every GET with the file and
Content-Length, the body sent with sendfile(2), and closes the connection;
curl and the program download from the same server. Every process writes
into a folder of its own on the work folder's file system, replacing the
file of its previous run as a real update does.

--also adds another build of the program (an older tree, say) to the same
alternation, so that two builds and the yardsticks are measured in one sitting;
each program is compared with each yardstick.

BUILD_DIR is the build folder: the program is BUILD_DIR/nimbulator unless
--exe names another one, the yardsticks BUILD_DIR/bench/yardsticks/bench_*, and every process is
started and measured by BUILD_DIR/bench/console/bench_spawn.
"""
import argparse
import os
import random
import socket
import statistics
import subprocess
import sys
import threading
import time

STATIONS_PER_MB = 15_000


def report(rng, code=None, when=None):
    """A report line of realistic length and variety (about 48 bytes); a
    random code and time unless given."""
    code = code or "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(4))
    when = when or (f"{rng.randrange(1, 29):02d}{rng.randrange(24):02d}"
                    f"{rng.randrange(0, 60, 5):02d}Z")
    wind = f"{rng.randrange(0, 360, 10):03d}{rng.randrange(0, 30):02d}KT"
    if rng.random() < 0.5:
        sight = rng.choice(["9999", "CAVOK", "8000", "4500 BR"])
        pressure = f"Q{rng.randrange(985, 1040)}"
    else:
        sight = rng.choice(["10SM", "10SM", "5SM BR", "3SM -RA"])
        pressure = f"A{rng.randrange(2900, 3100)}"
    clouds = " ".join(f"{rng.choice(['FEW', 'SCT', 'BKN', 'OVC'])}{rng.randrange(5, 250, 5):03d}"
                      for _ in range(rng.randrange(0, 3)))
    t, d = rng.randrange(-20, 35), rng.randrange(-25, 25)
    temps = f"{'M' if t < 0 else ''}{abs(t):02d}/{'M' if d < 0 else ''}{abs(d):02d}"
    groups = [code, when, wind, sight] + ([clouds] if clouds else []) + [temps, pressure]
    return " ".join(groups)


def cycle_file(path, stations, seed):
    if os.path.exists(path):
        return
    rng = random.Random(seed)
    pieces = []
    for _ in range(stations):
        pieces.append(f"2026/12/18 {rng.randrange(24):02d}:{rng.randrange(60):02d}\n"
                      f"{report(rng)}\n\n")
    with open(path + ".new", "w") as f:
        f.write("".join(pieces))
    os.rename(path + ".new", path)


def station_file(path, reports, stations, seed):
    """`reports` reports of `stations` stations, in the order of their time
    over two days (2026/12/17 00:00 to 12/18 23:59), each below a date line
    of its own time: every station reports about every 25 minutes, and each
    one's newest report is within the last hour of the file."""
    if os.path.exists(path):
        return
    rng = random.Random(seed)
    codes = set()
    while len(codes) < stations:
        codes.add("".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(4)))
    codes = sorted(codes)
    rng.shuffle(codes)
    span = 2 * 24 * 60
    pieces = []
    for i in range(reports):
        minute = i * span // reports
        day, hour, mm = 17 + minute // 1440, minute % 1440 // 60, minute % 60
        pieces.append(f"2026/12/{day} {hour:02d}:{mm:02d}\n"
                      f"{report(rng, codes[i % stations], f'{day}{hour:02d}{mm:02d}Z')}\n\n")
    with open(path + ".new", "w") as f:
        f.write("".join(pieces))
    os.rename(path + ".new", path)


def long_line_files(work):
    """Two reports with a line of 50 MB of cloud groups between them, and the
    two reports alone."""
    two = ("2026/12/18 16:50\nEDDF 181650Z 24012KT 9999 FEW030 05/01 Q1012 NOSIG\n\n",
           "2026/12/18 16:51\nKJFK 181651Z 31015KT 10SM FEW050 03/M08 A3012\n")
    short, long = os.path.join(work, "decode-two.txt"), os.path.join(work, "decode-line.txt")
    if not os.path.exists(short):
        with open(short, "w") as f:
            f.write(two[0] + two[1])
    if not os.path.exists(long):
        piece = "FEW030 SCT040 BKN050 " * 50_000
        with open(long + ".new", "w") as f:
            f.write(two[0])
            for _ in range(50_000_000 // len(piece)):
                f.write(piece)
            f.write("\n" + two[1])
        os.rename(long + ".new", long)
    return short, long


def serve(port_file, body_file):
    """The loopback cycle server: every GET gets the whole file."""
    size = os.path.getsize(body_file)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    with open(port_file + ".new", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(port_file + ".new", port_file)

    def answer(conn):
        with conn:
            request = b""
            while b"\r\n\r\n" not in request:
                piece = conn.recv(4096)
                if not piece:
                    return
                request += piece
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"
                         b"Content-Length: %d\r\n\r\n" % size)
            with open(body_file, "rb") as body:
                conn.sendfile(body)

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=answer, args=(conn,), daemon=True).start()


def run(spawn, argv, env=None, stdout=None):
    """Wall seconds and peak RSS (KiB) of one whole process, through bench_spawn."""
    done = subprocess.run([spawn, stdout or "/dev/null", *argv], env=env, capture_output=True,
                          text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)}: {done.stderr.strip()}")
    ns, kib = done.stdout.split()
    return int(ns) / 1e9, int(kib)


def measure(spawn, commands, runs):
    """commands: name -> (argv, env, stdout). Alternating; medians, and the
    samples of every round: name -> (seconds, peak KiB), name -> [seconds]."""
    for argv, env, out in commands.values():  # warm-up: caches, first files
        run(spawn, argv, env, out)
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, (argv, env, out) in commands.items():
            samples[name].append(run(spawn, argv, env, out))
    medians = {name: (statistics.median(s for s, _ in v), statistics.median(m for _, m in v))
               for name, v in samples.items()}
    return medians, {name: [s for s, _ in v] for name, v in samples.items()}


def ratios(result, rounds, label, name):
    """The program's time over the yardstick's: of the medians, and the
    median of the rounds' own ratios."""
    of_rounds = statistics.median(a / b for a, b in zip(rounds[label], rounds[name]))
    return f"{label} {result[label][0] / result[name][0]:5.2f}x ({of_rounds:4.2f}x)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?")
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--work", default="/var/tmp/nimbulator-bench-console")
    parser.add_argument("--cases", default="input-1r,input-10,input-100,download-1,download-50")
    parser.add_argument("--exe")
    parser.add_argument("--label", default="nimbulator")
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=NIMBULATOR")
    parser.add_argument("--serve", nargs=2, metavar=("PORT_FILE", "FILE"), help=argparse.SUPPRESS)
    opts = parser.parse_args()
    if opts.serve:
        serve(*opts.serve)
        return 0
    if not opts.build:
        parser.error("BUILD_DIR is needed")
    exe = os.path.abspath(opts.exe or os.path.join(opts.build, "nimbulator"))
    programs = {opts.label: exe}
    for item in opts.also:
        label, sep, path = item.partition("=")
        if not sep or not label or not path or label in programs:
            parser.error(f"--also {item}: LABEL=PROGRAM with a label of its own is needed")
        programs[label] = os.path.abspath(path)
    floor = os.path.abspath(os.path.join(opts.build, "bench", "yardsticks", "bench_floor"))
    qtcore = os.path.abspath(os.path.join(opts.build, "bench", "yardsticks", "bench_qtcore"))
    newest = os.path.abspath(os.path.join(opts.build, "bench", "yardsticks", "bench_newest"))
    download_floor = os.path.abspath(os.path.join(opts.build, "bench", "yardsticks",
                                                  "bench_download_floor"))
    spawn = os.path.abspath(os.path.join(opts.build, "bench", "console", "bench_spawn"))
    grep, curl = "/usr/bin/grep", "/usr/bin/curl"
    work = opts.work
    os.makedirs(work, exist_ok=True)

    def folder(name):
        path = os.path.join(work, "out-" + name)
        os.makedirs(path, exist_ok=True)
        return path

    files = {"1r": (1, 1), "10": (10 * STATIONS_PER_MB, 10), "100": (100 * STATIONS_PER_MB, 100),
             "1": (STATIONS_PER_MB, 1), "50": (50 * STATIONS_PER_MB, 50)}
    env = dict(os.environ, LC_ALL="C")
    env.pop("DISPLAY", None)
    print(f"{opts.runs} runs each, alternating, medians; load average "
          f"{os.getloadavg()[0]:.1f} at the start")
    for case in opts.cases.split(","):
        kind, size = case.split("-")
        if kind == "decode":
            short, long = long_line_files(work)
            commands = {label: ([program, "--decode", long], env, None)
                        for label, program in programs.items()}
            commands.update({
                "--decode, two reports": ([exe, "--decode", short], env, None),
                "grep": ([grep, "-E", "^[A-Z0-9]{4} ", long], env,
                         os.path.join(folder("grep"), "out")),
            })
            result, rounds = measure(spawn, commands, opts.runs)
            print(f"\n{case}: {os.path.getsize(long) / 1e6:.2f} MB, two reports")
            for name, (t, m) in result.items():
                line = f"  {name:22s} {t * 1000:8.2f} ms  peak {m / 1024:7.1f} MiB"
                if name not in programs:
                    line += "   ratio " + ", ".join(
                        f"{ratios(result, rounds, label, name)}, "
                        f"peak {result[label][1] / m:4.2f}x" for label in programs)
                print(line)
            continue
        stations, seed = files[size]
        if kind == "newest":
            stations = 12_000
            path = os.path.join(work, f"stations-{size}.txt")
            station_file(path, int(size) * STATIONS_PER_MB, stations, seed)
        else:
            path = os.path.join(work, f"cycle-{size}.txt")
            cycle_file(path, stations, seed)
        mb = os.path.getsize(path) / 1e6
        server = None
        if kind in ("input", "newest", "every"):
            every = ["--all-reports"] if kind == "every" else []
            commands = {label: ([program, "--once", "--quiet", *every, "--input", path,
                                 "--metar-dir", folder("own-" + label)], env, None)
                        for label, program in programs.items()}
            if size == "1r":
                commands["bench_qtcore"] = ([qtcore], env, None)
            else:
                grep_cmd = ([grep, "-E", "^[A-Z0-9]{4} ", path], env,
                            os.path.join(folder("grep"), "out"))
                floor_cmd = ([floor, path, folder("floor")], env, None)
                if kind == "newest":
                    commands["bench_newest"] = ([newest, path, folder("newest")], env, None)
                commands["grep"] = grep_cmd
                commands["bench_floor"] = floor_cmd
        else:
            port_file = os.path.join(work, "port")
            if os.path.exists(port_file):
                os.unlink(port_file)
            server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve",
                                       port_file, path])
            while not os.path.exists(port_file):
                time.sleep(0.01)
            with open(port_file) as f:
                port = int(f.read())
            denv = dict(env, NIMBULATOR_CYCLE_URL=f"http://127.0.0.1:{port}/cycles/")
            for proxy in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
                denv.pop(proxy, None)
            commands = {label: ([program, "--once", "--quiet", "--metar-dir",
                                 folder("own-" + label)], denv, None)
                        for label, program in programs.items()}
            commands.update({
                "curl": ([curl, "-s", "-0", "-o", "/dev/null",
                          f"http://127.0.0.1:{port}/cycles/00Z.TXT"], denv, None),
                "bench_download_floor": ([download_floor, f"http://127.0.0.1:{port}/cycles/00Z.TXT",
                                          folder("download-floor")], denv, None),
            })
        try:
            result, rounds = measure(spawn, commands, opts.runs)
        finally:
            if server:
                server.kill()
                server.wait()
        print(f"\n{case}: {mb:.2f} MB, {stations} stations")
        for name, (t, m) in result.items():
            line = f"  {name:22s} {t * 1000:8.2f} ms  peak {m / 1024:7.1f} MiB"
            if name not in programs:
                line += "   ratio " + ", ".join(ratios(result, rounds, label, name)
                                                  for label in programs)
            print(line)
        if kind in ("input", "newest", "every") and size != "1r":
            for label in programs:
                print(f"  {label}: peak memory / file: "
                      f"{result[label][1] * 1024 / os.path.getsize(path):.2f}")
    print(f"\nload average {os.getloadavg()[0]:.1f} at the end")
    return 0


if __name__ == "__main__":
    sys.exit(main())

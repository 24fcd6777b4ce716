#!/usr/bin/env python3
"""Start-up to first frame and idle memory of Nimbulator against a bare Qt window.

Each program is started with NIMBULATOR_MARK_FIRST_FRAME set and prints
"first-frame" after its first paint; the time from spawning it to that line is
its start-up. Two seconds later VmRSS is read from /proc/PID/status, and the
program is ended. The runs alternate between the two programs; the medians are
compared.

usage: measure_startup.py [--also LABEL=NIMBULATOR]... [--pilot] [--no-rss] NIMBULATOR BARE_WINDOW
                          [RUNS] [BARE_WINDOW_ARGUMENT...]
--also adds another build of the program (an older tree, say) to the same
alternation, so that two builds and the yardstick are measured in one sitting.
--pilot starts both with a pilot's settings instead of a first start: a home
folder of their own whose X-Plane lists name an X-Plane 11 and an X-Plane 12
installation, METAR.rwx stored to go into the X-Plane 12 folder (so the window
shows its X-Plane 12 note), the ICAO filter on with eight codes, and reloading
X-Plane after each update on.
--no-rss ends each process at its first frame instead of two seconds later and
leaves out the idle RSS, so that many more runs fit into a sitting; the
processes then also start one right after the other, not after two idle
seconds.
The yardstick's argument chooses it (bench/startup/barewindow.cpp): none for
a bare window, --text for one with a line of text, --controls for a plain Qt
window with the main window's controls and menu bar.
Runs under QT_QPA_PLATFORM=offscreen unless the platform is set already (run
under xvfb-run with QT_QPA_PLATFORM=xcb for a real X server). On a machine
shared with other work, `taskset -c 4,5 measure_startup.py ...` keeps every
process on the same two processors, which narrows the spread of the runs
(quartiles of +-1-2 ms instead of +-5 ms).
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def pilot_settings(folder):
    """A home folder and a configuration folder as a pilot's, in folder."""
    home = os.path.join(folder, "home")
    config = os.path.join(folder, "config")
    lists = os.path.join(home, ".x-plane")
    for path in (config, lists, os.path.join(home, "X-Plane 11", "Resources"),
                 os.path.join(home, "X-Plane 12", "Resources"),
                 os.path.join(home, "X-Plane 12", "Output", "real weather")):
        os.makedirs(path)
    for version in (11, 12):
        with open(os.path.join(lists, f"x-plane_install_{version}.txt"), "w") as f:
            f.write(os.path.join(home, f"X-Plane {version}") + "/\n")
    # nimbulator10.pref: version, filter, raw file, its folder, METAR file, its
    # folder, automatic updates, period row; separated by the byte 0xC7.
    fields = [b"1", b"1", b"0", b"", b"1", os.path.join(home, "X-Plane 12").encode(), b"0", b"7"]
    with open(os.path.join(config, "nimbulator10.pref"), "wb") as f:
        f.write(b"\xc7".join(fields))
    codes = ["EDDF", "EGLL", "LFPG", "KLAX", "KJFK", "LSZH", "EDDM", "EHAM"]
    with open(os.path.join(config, "nimbulator.conf"), "w") as f:
        f.write("[xplane]\nreloadWeather=true\naddress=127.0.0.1:49000\n\n[filter]\n")
        f.write("".join(f"{i}\\code={c}\n" for i, c in enumerate(codes, 1)))
        f.write(f"size={len(codes)}\n")
    return home, config


def run_once(command, config, home=None, rss=True):
    env = dict(os.environ)
    if home:
        env["HOME"] = home
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env["NIMBULATOR_MARK_FIRST_FRAME"] = "1"
    env["XDG_CONFIG_HOME"] = config
    start = time.perf_counter()
    program = command[0]
    proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        line = proc.stdout.readline()
        startup_ms = (time.perf_counter() - start) * 1000.0
        if line.strip() != "first-frame":
            raise RuntimeError(f"{program}: no first-frame mark (got {line!r})")
        if not rss:
            return startup_ms, 0
        time.sleep(2.0)
        rss_kib = None
        with open(f"/proc/{proc.pid}/status") as status:
            for entry in status:
                if entry.startswith("VmRSS:"):
                    rss_kib = int(entry.split()[1])
        return startup_ms, rss_kib
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()


def main():
    args = sys.argv[1:]
    programs = {}  # label -> command
    pilot = False
    rss = True
    while args and args[0] in ("--also", "--pilot", "--no-rss"):
        if args[0] in ("--pilot", "--no-rss"):
            pilot = pilot or args[0] == "--pilot"
            rss = rss and args[0] != "--no-rss"
            args = args[1:]
            continue
        label, sep, path = args[1].partition("=") if len(args) > 1 else ("", "", "")
        if not sep or not label or not path:
            print(__doc__)
            return 2
        programs[label] = (path,)
        args = args[2:]
    if len(args) < 2:
        print(__doc__)
        return 2
    programs = {"nimbulator": (args[0],), **programs}
    runs = int(args[2]) if len(args) > 2 else 10
    bare = (args[1], *args[3:])
    commands = [*programs.values(), bare]
    results = {p: [] for p in commands}
    with tempfile.TemporaryDirectory() as folder:
        config, home = folder, None
        if pilot:
            home, config = pilot_settings(folder)
        for p in commands:  # warm the file cache once
            run_once(p, config, home, rss)
        for _ in range(runs):
            for p in commands:
                results[p].append(run_once(p, config, home, rss))
    med = {}
    names = {command: label for label, command in programs.items()}
    names[bare] = " ".join([os.path.basename(bare[0]), *bare[1:]])
    for p, values in results.items():
        t = statistics.median(v[0] for v in values)
        m = statistics.median(v[1] for v in values)
        med[p] = (t, m)
        q1, _, q3 = statistics.quantiles([v[0] for v in values], n=4)
        line = f"{names[p]:28s} start-up {t:7.1f} ms (quartiles {q1:.1f}-{q3:.1f})"
        if rss:
            line += f"   idle RSS {m / 1024:6.1f} MiB"
        print(line + f"   ({runs} runs, medians)")
    for label, p in programs.items():
        prefix = "" if len(programs) == 1 else label + ": "
        # Each round runs every program once, one after the other: the ratio
        # within a round is free of the machine's slower drifts.
        rounds = statistics.median(a[0] / b[0] for a, b in zip(results[p], results[bare]))
        line = f"{prefix}ratio start-up {med[p][0] / med[bare][0]:.2f} (median of the rounds' ratios {rounds:.2f})"
        if rss:
            line += f"   ratio idle RSS {med[p][1] / med[bare][1]:.2f}"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The direction through the house: a room includes only its own headers and
those of the rooms below it, only the third-party headers its floor allows,
and its targets link only targets of the rooms below it and the libraries its
floor allows.

    check_rooms.py includes SOURCE_DIR QT_INCLUDE_DIR
    check_rooms.py links SOURCE_DIR CMAKE WORK_DIR [CMAKE_ARGS...]

includes: every C++ file of every room is read; each `#include "room/..."`
must name a room listed before (or the same as) the file's own, each
`#include <Q...>` must be a header of a Qt module the room may use (found by
looking the header up in the Qt include folder), `<curl/...>` is for the rooms
that may use libcurl's headers, and no file includes an X-Plane SDK header
(the plugin declares what it uses in xplane-plugin/xplm.h).

links: configures the tree afresh in WORK_DIR with `cmake --graphviz` and
reads the link graph of the targets; every target made in a room (the build
lists them in room-targets.txt) may link the targets of its own room and of
the rooms below, and only the outside libraries its floor allows. A target
made in a folder of no room fails too.

tests/ and bench/ are no rooms: they may use anything. Prints every include
or link that goes against the order and fails then.
"""
import os
import re
import subprocess
import sys

CORE = ("QtCore",)
GUI = ("QtCore", "QtGui")
WIDGETS = ("QtCore", "QtGui", "QtWidgets")

# Lowest first, in the order CMake makes them. A room may include and link
# the rooms above it in this table. Per room: the Qt modules it may use, the
# other third-party headers it may include, and the outside libraries its
# targets may link (Qt modules among them as Qt6::Module).
ROOMS = [
    # room            Qt modules  other headers  outside libraries
    # The read of a whole file in parts side by side.
    ("base",          (),         (),            ("Threads::Threads",)),
    ("processing",    (),         (),            ()),
    ("prefs",         (),         (),            ()),
    ("xplane",        (),         (),            ()),
    ("metar",         (),         (),            ()),
    # The reading thread.
    ("xplane-plugin", (),         (),            ("Threads::Threads",)),
    ("settings",      CORE,       (),            ()),
    # libcurl is loaded at the first transfer: its headers are used, nothing links it.
    # zlib (its CRC-32, for the cycle copies) is a library of Qt Core's own.
    ("download",      CORE,       ("curl",),     ("dl", "ZLIB::ZLIB")),
    # One update run: download, processing, X-Plane told and watched.
    ("run",           CORE,       (),            ()),
    ("console",       CORE,       (),            ()),
    # The executable: the console mode and Qt Core; the window is a module it loads.
    ("launcher",      CORE,       (),            ("dl",)),
    ("resources",     GUI + ("QtSvg",), (),      ()),
    ("desktop",       GUI,        (),            ()),
    ("state",         CORE,       (),            ()),
    ("seams",         WIDGETS,    (),            ()),
    ("ui/widgets",    WIDGETS,    (),            ()),
    ("ui/about",      WIDGETS,    (),            ()),
    ("ui/download",   WIDGETS,    (),            ()),
    ("ui/main",       WIDGETS,    (),            ()),
    ("app",           WIDGETS,    (),            ()),
]
# Edges of the graph that are no links: programs run while building, and a
# dependency that only makes one target build another first (the executable
# loads the window module when the window opens and must not link it;
# building the executable builds the module too).
BUILD_TOOLS = ("Qt6::rcc", "Qt6::moc", "Qt6::uic")
BUILD_ORDER = {("nimbulator", "nimbulator_window")}
# Third-party header folders the rooms are checked for (<curl/curl.h>).
THIRD_PARTY_FOLDERS = ("curl",)
# X-Plane SDK headers ("XPLMWeather.h", "XPLM/XPLMWeather.h", "Widgets/XPWidgets.h").
SDK_HEADER = re.compile(r"(^|/)(XPLM|XPWidget|XPStandardWidgets|XPUIGraphics)\w*\.h$")
NOT_ROOMS = ("tests", "bench", "build", "scripts", "docs", ".git", ".ci")
SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)


def room_of(path):
    """The room a path inside the tree belongs to: the longest listed prefix."""
    best = None
    for index, (room, *_) in enumerate(ROOMS):
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(ROOMS[best][0]):
                best = index
    return best


def qt_of(module):
    """Qt6::Widgets -> QtWidgets; Qt's own interface of its platform comes with Qt Core."""
    if module == "Qt6::Platform":
        return "QtCore"
    return "Qt" + module.split("::", 1)[1] if module.startswith("Qt6::") else None


def qt_module(header, qt_include):
    for module in sorted(os.listdir(qt_include)):
        if os.path.isfile(os.path.join(qt_include, module, header)):
            return module
    return None


def check_includes(source, qt_include):
    problems = []
    files = 0
    for folder, dirs, names in os.walk(source):
        rel_folder = os.path.relpath(folder, source)
        if rel_folder != "." and rel_folder.split(os.sep)[0] in NOT_ROOMS:
            dirs[:] = []
            continue
        if rel_folder.split(os.sep)[0].startswith("build"):
            dirs[:] = []
            continue
        for name in names:
            if not SOURCE.search(name):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, name)).replace(os.sep, "/")
            own = room_of(rel)
            if own is None:
                problems.append(f"{rel}: in no room of the table")
                continue
            files += 1
            room, allowed_qt, allowed_headers, _ = ROOMS[own]
            with open(os.path.join(source, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for kind, header in INCLUDE.findall(text):
                if SDK_HEADER.search(header):
                    problems.append(f"{rel}: includes the X-Plane SDK header {header}; "
                                    "declare what is used in xplane-plugin/xplm.h")
                    continue
                folder = header.split("/", 1)[0] if "/" in header else None
                if kind == "<" and folder in THIRD_PARTY_FOLDERS:
                    if folder not in allowed_headers:
                        rooms = ", ".join(r + "/" for r, _, h, _ in ROOMS if folder in h)
                        problems.append(f"{rel}: includes <{header}>; only {rooms} may use {folder}")
                    continue
                if kind == '"':
                    target = room_of(header)
                    if target is None:
                        # a header of the file's own folder, or a generated one
                        continue
                    if target > own:
                        problems.append(f"{rel}: includes {header} of {ROOMS[target][0]}/, a room above {room}/")
                elif header.startswith("Q"):
                    module = qt_module(header, qt_include)
                    if module is not None and module not in allowed_qt:
                        floor = ", ".join(allowed_qt) or "no Qt"
                        problems.append(f"{rel}: includes <{header}> of {module}; {room}/ may use {floor}")
    for p in problems:
        print(p)
    print(f"{files} files in {len(ROOMS)} rooms, {len(problems)} includes against the order")
    return 1 if problems else 0


NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', re.MULTILINE)
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"', re.MULTILINE)


def link_graph(dot_text):
    """[(from, to)] of target names, from a graph of cmake --graphviz."""
    names = dict(NODE.findall(dot_text))
    return [(names[a], names[b]) for a, b in EDGE.findall(dot_text)]


def check_links(source, cmake, work, cmake_args):
    os.makedirs(work, exist_ok=True)
    dot = os.path.join(work, "targets.dot")
    configure = [cmake, "-S", source, "-B", work, "-DBUILD_TESTING=OFF", "-DNIMB_BENCH=OFF",
                 f"--graphviz={dot}", *cmake_args]
    run = subprocess.run(configure, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        print(run.stdout)
        print("cannot configure the tree for its link graph")
        return 1
    with open(os.path.join(work, "room-targets.txt"), encoding="utf-8") as f:
        made_in = dict(line.split("\t", 1) for line in f.read().splitlines() if line)
    with open(dot, encoding="utf-8") as f:
        edges = link_graph(f.read())
    problems = []
    room_index = {}
    for target, folder in sorted(made_in.items()):
        if folder in ("", "."):
            continue  # the build's own settings (nimb_options), which every target links
        index = room_of(folder)
        if index is None:
            problems.append(f"{target}: made in {folder or '.'}/, which is in no room of the table")
        else:
            room_index[target] = index
    links = 0
    for a, b in edges:
        if a not in room_index:
            continue  # an outside library's own links, or a target of no room (reported above)
        if b in BUILD_TOOLS or (a, b) in BUILD_ORDER:
            continue
        links += 1
        own = room_index[a]
        room, allowed_qt, _, allowed_libs = ROOMS[own]
        if b in room_index:
            if room_index[b] > own:
                problems.append(f"{a} ({room}/) links {b} of {ROOMS[room_index[b]][0]}/, a room above")
            continue
        if b in made_in:
            continue  # a target of no room: reported above
        qt = qt_of(b)
        if qt is not None:
            if qt not in allowed_qt:
                floor = ", ".join(allowed_qt) or "no Qt"
                problems.append(f"{a} ({room}/) links {b}; {room}/ may use {floor}")
        elif b not in allowed_libs:
            allowed = ", ".join(allowed_libs) or "none"
            problems.append(f"{a} ({room}/) links the outside library {b}; {room}/ may link {allowed}")
    for p in problems:
        print(p)
    print(f"{len(room_index)} targets in {len(ROOMS)} rooms, {links} links, "
          f"{len(problems)} against the order")
    return 1 if problems else 0


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "includes" and len(sys.argv) == 4:
        return check_includes(sys.argv[2], sys.argv[3])
    if mode == "links" and len(sys.argv) >= 5:
        return check_links(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The direction through the house: a room includes only its own headers and
those of the rooms below it, and only the Qt modules its floor allows.

    check_rooms.py SOURCE_DIR QT_INCLUDE_DIR

Every C++ file of every room is read; each `#include "room/..."` must name a
room listed before (or the same as) the file's own, and each `#include <Q...>`
must be a header of a Qt module the room may use (found by looking the header
up in the Qt include folder). tests/ and bench/ are no rooms: they may use
anything. Prints every include that goes against the order and fails then.
"""
import os
import re
import sys

# Lowest first. A room may include the rooms above it in this table.
ROOMS = [
    # room            Qt modules it may use
    ("processing",    ()),
    ("prefs",         ()),
    ("xplane",        ()),
    ("metar",         ()),
    ("xplane-plugin", ()),
    ("settings",      ("QtCore",)),
    ("download",      ("QtCore",)),
    ("console",       ("QtCore",)),
    ("resources",     ("QtCore", "QtGui", "QtSvg")),
    ("desktop",       ("QtCore", "QtGui")),
    ("state",         ("QtCore",)),
    ("seams",         ("QtCore", "QtGui", "QtWidgets")),
    ("ui/widgets",    ("QtCore", "QtGui", "QtWidgets")),
    ("ui/about",      ("QtCore", "QtGui", "QtWidgets")),
    ("ui/download",   ("QtCore", "QtGui", "QtWidgets")),
    ("ui/main",       ("QtCore", "QtGui", "QtWidgets")),
    ("app",           ("QtCore", "QtGui", "QtWidgets")),
]
NOT_ROOMS = ("tests", "bench", "build", "scripts", "docs", ".git", ".ci")
SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)


def room_of(path):
    """The room a path inside the tree belongs to: the longest listed prefix."""
    best = None
    for index, (room, _) in enumerate(ROOMS):
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(ROOMS[best][0]):
                best = index
    return best


def qt_module(header, qt_include):
    for module in sorted(os.listdir(qt_include)):
        if os.path.isfile(os.path.join(qt_include, module, header)):
            return module
    return None


def main():
    source, qt_include = sys.argv[1], sys.argv[2]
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
            room, allowed_qt = ROOMS[own]
            with open(os.path.join(source, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for kind, header in INCLUDE.findall(text):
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


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""boardsuite's rooms include only rooms below them: prints each room's includes of the
other rooms and fails on one that runs upward (a room including a room that uses it), or
on a source that lies outside every room."""
import argparse
import pathlib
import re
import sys

# Each room and the rooms it may include, from the top (the front-end) down.
BELOW = {
    "cli": {"session", "compare", "report", "judge", "programs"},
    "compare": {"report", "judge", "programs"},
    "session": {"judge", "programs"},
    "report": {"judge", "programs"},
    "judge": {"programs"},
    "programs": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source", help="the boardsuite folder")
    source = pathlib.Path(parser.parse_args().source)
    faults = []
    for path in sorted(source.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(source)
        room = relative.parts[0] if len(relative.parts) > 1 else None
        if room is None:
            if relative.name != "main.cpp":
                faults.append(f"{relative}: outside every room")
            continue
        if room not in BELOW:
            faults.append(f"{relative}: {room}/ is not a room")
            continue
        for included, header in INCLUDE.findall(path.read_text()):
            if included in BELOW and included != room and included not in BELOW[room]:
                faults.append(f"{relative}: includes {included}/{header}, a room above {room}/")
    for room, below in BELOW.items():
        used = set()
        for path in (source / room).glob("*"):
            used |= {r for r, _ in INCLUDE.findall(path.read_text()) if r in BELOW and r != room}
        print(f"{room}/ includes: {', '.join(sorted(used)) or 'no other room'}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

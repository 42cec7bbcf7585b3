#!/usr/bin/env python3
"""Checks that every include of the program's own headers goes to the same folder or to one below it.

Each folder is one library; this is the list of what each may use, lowest first. A folder's files may include
headers of the folders named for it and of its own folder, nothing else: a file that reaches upward (the
batch into the window's state, the terminal into the window) is named with the include that does it.
"""
import pathlib
import re
import sys

BELOW = {
    "base": [],
    "screens": ["base"],
    "workspace/system": ["base"],
    "workspace/pixels": ["workspace/system"],
    "workspace/colour": ["workspace/pixels"],
    "workspace/formats/jpeg": ["workspace/colour"],
    "workspace/formats/heif": ["workspace/pixels"],
    "workspace/formats/png": ["workspace/formats/jpeg"],
    "workspace/formats/webp": ["workspace/formats/jpeg"],
    "workspace/formats": ["workspace/formats/heif", "workspace/formats/png", "workspace/formats/webp"],
    "workspace/pictures": ["workspace/formats", "screens"],
    "workspace/batch": ["workspace/pictures"],
    "workspace": ["workspace/pictures"],
    "ui/terminal": ["workspace/batch"],
    "ui": ["workspace"],
}
# The program's start chooses between the terminal and the window, so it alone sees both.
EXCEPTIONS = {"ui/main.cpp": ["ui/terminal"]}


def reachable(folder):
    seen, todo = set(), [folder]
    while todo:
        f = todo.pop()
        if f not in seen:
            seen.add(f)
            todo.extend(BELOW[f])
    return seen


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    faults = []
    for folder in BELOW:
        allowed = reachable(folder)
        for path in sorted((top / folder).glob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            name = path.relative_to(top).as_posix()
            extra = set(EXCEPTIONS.get(name, []))
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = include.match(line)
                if not match or "/" not in match.group(1) or match.group(1).startswith("../"):
                    continue
                target = match.group(1).rsplit("/", 1)[0]
                if target not in allowed and target not in extra:
                    faults.append(f"{name}:{number}: {folder}/ includes {match.group(1)}, which is not below it")
    unknown = [p.parent.relative_to(top).as_posix() for p in top.glob("workspace/**/*.cpp")
               if p.parent.relative_to(top).as_posix() not in BELOW]
    unknown += [p.parent.relative_to(top).as_posix() for p in top.glob("ui/**/*.cpp")
                if p.parent.relative_to(top).as_posix() not in BELOW]
    for folder in sorted(set(unknown)):
        faults.append(f"{folder}/ is not in the list of layers: add it to {pathlib.Path(__file__).name}")
    for fault in faults:
        print(fault)
    print(f"{len(BELOW)} folders checked, {len(faults)} includes or folders out of place")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

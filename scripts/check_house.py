#!/usr/bin/env python3
"""The house guard: every quoted include in src/ must follow an arrow that
scripts/house_arrows.txt allows, curses is included only by the terminal
backend and sqlite3 only by the station store."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
src = root / "src"
allowed = {}
only = {}
for n, line in enumerate((root / "scripts/house_arrows.txt").read_text().splitlines(), 1):
    line = line.split("#", 1)[0].strip()
    if not line:
        continue
    left, sep, right = line.partition("->")
    if not sep:
        left, sep, right = line.partition(" only in ")
        if not sep:
            sys.exit(f"house_arrows.txt:{n}: neither 'A -> B C' nor 'HEADER only in FILE ...'")
        only[left.strip()] = set(right.split())
        continue
    allowed.setdefault(left.strip(), set()).update(right.split())

# The arrows themselves must run one way: no folder reaches itself through others.
def reaches(start, goal, seen):
    for nxt in allowed.get(start, ()):
        if nxt == goal or (nxt not in seen and (seen.add(nxt) or reaches(nxt, goal, seen))):
            return True
    return False


for room in allowed:
    if reaches(room, room, set()):
        sys.exit(f"house_arrows.txt: {room} reaches itself: the arrows must run one way")

quoted = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
angled = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
faults = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".cpp", ".h") or not path.is_file():
        continue
    rel = path.relative_to(src)
    room = rel.parts[0] if len(rel.parts) > 1 else "main"
    for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        m = quoted.match(line)
        if m and "/" in m.group(1):
            target = m.group(1).split("/", 1)[0]
            if target != room and target not in allowed.get(room, set()):
                faults.append(f"src/{rel}:{n}: {room} -> {target} is not an allowed arrow")
        m = angled.match(line) or m
        if m:
            header = m.group(1)
            for name, files in only.items():
                if re.fullmatch(name, header) and str(rel) not in files:
                    faults.append(f"src/{rel}:{n}: <{header}> only in {' '.join(sorted(files))}")
for f in faults:
    print(f)
print(f"house guard: {len(faults)} wrong arrows")
sys.exit(1 if faults else 0)

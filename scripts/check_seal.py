#!/usr/bin/env python3
"""Checks every #include of the tree against the engine's layering.

The layering is the one written in src/platform/README.md: each subsystem's
line says which subsystems it uses and which third-party libraries it wraps.
This script fails (exit 1, one line per fault naming the file and line) when

  - a third-party library's header is included outside the subsystem that
    wraps it (the executable in app/ and the Bullet-alone physics benchmark are
    the named exceptions; tests may include nlohmann-json and stb, because
    they read the drive protocol's JSON answers and its PNG screenshots);
  - an engine subsystem includes a subsystem it does not use, or any header
    of the game;
  - a header under platform/<subsystem>/ is included that is not one of that
    subsystem's public headers (a private header reached from outside);
  - a game folder includes one it sits below (play, obstacles, frontend and ads
    are one layer; autoplay above them; game above all of them).

Usage: check_seal.py [ROOT]        (ROOT defaults to the checkout)
       check_seal.py --self-test   (shows that each kind of fault is caught)
"""

import os
import re
import sys
import tempfile

# Header patterns of each third-party library, by the names the README uses.
LIBRARIES = {
    "SQLite": re.compile(r"^sqlite3\.h$"),
    "nlohmann-json": re.compile(r"^nlohmann/"),
    "Bullet": re.compile(r"^(bt[A-Z]\w*\.h$|BulletCollision/|BulletDynamics/|LinearMath/|BulletSoftBody/)"),
    "Recast/Detour": re.compile(r"^(recastnavigation/|Recast\w*\.h$|Detour\w*\.h$)"),
    "SDL": re.compile(r"^SDL2?/|^SDL\.h$"),
    "OpenGL": re.compile(r"^(GL|GLES\d?|EGL)/"),
    "ImGui": re.compile(r"^(imgui\w*\.h$|backends/imgui)"),
    "stb": re.compile(r"^stb/|^stb_\w+\.h$"),
}
# SDL's OpenGL header belongs to both.
SDL_OPENGL = re.compile(r"^SDL2/SDL_opengl")

GAME_LOWER = {"play", "obstacles", "frontend", "ads"}
GAME_FOLDERS = GAME_LOWER | {"autoplay", "game"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def read_layering(root):
    """{subsystem: (uses set, wraps set)} from src/platform/README.md."""
    path = os.path.join(root, "src", "platform", "README.md")
    with open(path, encoding="utf-8") as f:
        text = " ".join(f.read().split())
    layering = {}
    for name, uses, wraps in re.findall(r"- \*\*(\w+)\*\* \(uses: ([^;)]*)(?:; wraps: ([^)]*))?\)", text):
        used = set() if uses.strip() == "nothing" else {u.strip() for u in uses.split(",")}
        wrapped = {w.strip() for w in wraps.split(",")} if wraps else set()
        layering[name] = (used, wrapped)
    if not layering:
        raise SystemExit(f"{path}: no subsystem lines of the form '- **name** (uses: ...; wraps: ...)'")
    for name, (used, _) in layering.items():
        for u in used:
            if u not in layering:
                raise SystemExit(f"{path}: subsystem '{name}' uses '{u}', which is not a subsystem")
    return layering


def unit_of(rel):
    """What a file belongs to: ('engine', sub), ('game', folder), ('app',), ('tests', sub or ''), ('bench',)."""
    parts = rel.split("/")
    if parts[0] == "src" and len(parts) > 2 and parts[1] == "platform":
        return ("engine", parts[2])
    if parts[0] == "src" and len(parts) > 2:
        return ("game", parts[1])
    if parts[0] == "tests":
        return ("tests", parts[2] if len(parts) > 3 and parts[1] == "platform" else "")
    return (parts[0],)


def library_of(header):
    for name, pattern in LIBRARIES.items():
        if pattern.search(header):
            return name
    return None


def check_file(root, rel, layering, faults):
    unit = unit_of(rel)
    here = os.path.dirname(os.path.join(root, rel))
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        lines = f.readlines()
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        bracket, header = m.groups()
        where = f"{rel}:{number}: #include {bracket}{header}{'>' if bracket == '<' else chr(34)}"

        # Third-party libraries.
        libs = {"SDL", "OpenGL"} if SDL_OPENGL.search(header) else ({library_of(header)} - {None})
        if libs:
            allowed = False
            if unit[0] == "app":
                allowed = True
            elif rel == "bench/physics_workload.cpp" and libs == {"Bullet"}:
                allowed = True
            elif unit[0] == "tests" and libs <= {"nlohmann-json", "stb"}:
                allowed = True
            elif unit[0] == "engine" and unit[1] in layering:
                allowed = bool(libs & layering[unit[1]][1])
            if not allowed:
                owners = sorted(s for s, (_, w) in layering.items() if libs & w)
                faults.append(f"{where}: {'/'.join(sorted(libs))} is wrapped by {', '.join(owners) or 'no subsystem'}")
            continue
        if bracket == "<":
            continue

        # The engine's own headers.
        first = header.split("/")[0]
        if first == "platform":
            parts = header.split("/")
            if len(parts) < 3 or parts[1] not in layering:
                faults.append(f"{where}: not a header of a subsystem (platform/<subsystem>/<header>)")
                continue
            sub = parts[1]
            public = os.path.join(root, "src", "platform", sub, "include", header)
            if not os.path.isfile(public):
                faults.append(f"{where}: not a public header of {sub}")
                continue
            if unit[0] == "engine" and sub != unit[1] and sub not in layering.get(unit[1], (set(), set()))[0]:
                faults.append(f"{where}: {unit[1]} does not use {sub}")
            if unit[0] == "game" and sub == "host" and unit[1] != "game":
                faults.append(f"{where}: game components do not use the host")
            continue

        # The game's headers.
        if first in GAME_FOLDERS and "/" in header:
            if unit[0] == "engine":
                faults.append(f"{where}: the engine includes no game header")
            elif unit[0] == "tests" and unit[1]:
                faults.append(f"{where}: engine tests include no game header")
            elif unit[0] == "game":
                me = unit[1]
                if me in GAME_LOWER and first not in GAME_LOWER:
                    faults.append(f"{where}: {me} sits below {first}")
                elif me == "autoplay" and first == "game":
                    faults.append(f"{where}: autoplay sits below game")
            continue

        # Anything else in quotes is beside the file, or on a tests/bench/generated path.
        if "/" not in header and not os.path.isfile(os.path.join(here, header)):
            if unit[0] in ("engine",) and header != "build_settings.h":
                faults.append(f"{where}: no such header beside the file")


def scan(root):
    layering = read_layering(root)
    faults = []
    for top in ("src", "app", "tests", "bench"):
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    rel = os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/")
                    check_file(root, rel, layering, faults)
    return faults


def self_test():
    """Each kind of fault, in a small tree of its own, is reported."""
    readme = ("- **base** (uses: nothing; wraps: SQLite)\n"
              "- **top** (uses: base; wraps: SDL)\n")
    cases = [
        ("src/platform/top/a.cpp", '#include <sqlite3.h>\n', "wrapped by base"),
        ("src/play/a.cpp", '#include <SDL2/SDL.h>\n', "wrapped by top"),
        ("src/platform/base/a.cpp", '#include "platform/top/t.h"\n', "base does not use top"),
        ("src/platform/base/a.cpp", '#include "play/x.h"\n', "the engine includes no game header"),
        ("src/play/a.cpp", '#include "platform/base/secret.h"\n', "not a public header of base"),
        ("src/play/a.cpp", '#include "autoplay/Bot.h"\n', "play sits below autoplay"),
        ("tests/platform/base/a_test.cpp", '#include "play/x.h"\n', "engine tests include no game header"),
    ]
    clean = ("src/platform/top/a.cpp", '#include "platform/base/b.h"\n#include <SDL2/SDL.h>\n')
    failures = 0
    for rel, text, expected in cases + [clean + ("",)]:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src/platform/base/include/platform/base"))
            os.makedirs(os.path.join(root, "src/platform/top/include/platform/top"))
            open(os.path.join(root, "src/platform/README.md"), "w").write(readme)
            open(os.path.join(root, "src/platform/base/include/platform/base/b.h"), "w").write("")
            open(os.path.join(root, "src/platform/top/include/platform/top/t.h"), "w").write("")
            open(os.path.join(root, "src/platform/base/secret.h"), "w").write("")
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            open(os.path.join(root, rel), "w").write(text)
            faults = scan(root)
            ok = (not faults) if not expected else (len(faults) == 1 and expected in faults[0])
            if not ok:
                failures += 1
                print(f"self-test: {rel} with {text.strip()!r}: expected {expected or 'no fault'!r}, got {faults}")
    print("self-test: " + ("every fault caught" if not failures else f"{failures} case(s) wrong"))
    return 1 if failures else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = scan(root)
    for f in faults:
        print(f)
    print(f"seal check: {len(faults)} fault(s)" if faults else "seal check: every include keeps to the layering")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

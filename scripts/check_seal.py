#!/usr/bin/env python3
"""Checks every #include of the tree against the engine's layering.

Each include is resolved, the way the compiler does it, to the file it
reaches: a quoted include in the including file's folder first, then on the
include roots; an angle include on the roots. The roots are the build's own
(compile_commands.json of the build folder given with --build; a header, which
is not compiled by itself, takes the roots of the target whose folder holds
it), or, without a build folder, the ones CMake's functions give each folder.
The file reached is then judged by who owns it: an engine subsystem
(public if under <sub>/include/platform/<sub>/, private otherwise), a game
folder, the tests, a benchmark, a program or a fuzz target. An include that
reaches no file of the tree is a system or third-party header, judged against
the libraries the subsystems wrap.

What each subsystem uses and wraps is read from src/platform/CMakeLists.txt
(rr_platform_subsystem(<name> USES ... LIBS ... WRAPS ...)), what each game
folder uses from CMakeLists.txt (rr_game_target(<name> USES ...)); uses are
transitive, as CMake links them publicly. The rules:

  - a subsystem includes its own files and the public headers of the
    subsystems it uses, and no file of the game, tests, benchmarks, programs
    or fuzz targets; a public header includes no private header and no
    library header (either would reach every user);
  - a game folder includes its own files, the game folders it uses and the
    public headers of the subsystems it uses;
  - tests/platform/ includes the engine's public headers, the private headers
    of the subsystem it tests and the test helpers outside it that reach only
    the engine; the game's tests include anything of the tree;
  - a library's headers are included only by the subsystem that wraps it
    (and by that subsystem's tests), save the stated EXCEPTIONS below;
  - each library is wrapped by exactly one subsystem, save EXCEPTIONS;
  - an include through a macro is a fault (the check cannot see its file);
  - src/platform/README.md's generated block is what CMake says.

Usage: check_seal.py [ROOT] [--build BUILD]   (ROOT defaults to the checkout)
       check_seal.py [ROOT] --write-readme    (rewrites the README's block)
       check_seal.py --self-test               (each kind of fault is caught)
"""

import argparse
import difflib
import fnmatch
import json
import os
import re
import shlex
import sys
import tempfile
import time
from collections import namedtuple

# ---------------------------------------------------------------- tables

# The names CMake uses for a library in LIBS (a target) or WRAPS (a library
# with no target to link: header-only stb, the browser's own Emscripten
# headers), and the library each one is. None: a system library nobody wraps.
LIBRARY_OF_CMAKE_NAME = {
    "PkgConfig::BULLET": "Bullet",
    "SQLite::SQLite3": "SQLite",
    "nlohmann_json::nlohmann_json": "nlohmann-json",
    "PkgConfig::SDL2": "SDL",
    "OpenGL::GL": "OpenGL",
    "OpenGL::OpenGL": "OpenGL",
    "OpenGL::GLES3": "OpenGL",
    "OpenGL::EGL": "OpenGL",
    "PkgConfig::IMGUI": "ImGui",
    "Recast": "Recast/Detour",
    "Detour": "Recast/Detour",
    "DetourCrowd": "Recast/Detour",
    "DetourTileCache": "Recast/Detour",
    "stb": "stb",
    "browser": "browser",
    "Threads::Threads": None,
}

# The headers of each library, by the text of the include. First match wins:
# SDL's OpenGL header declares OpenGL, not SDL.
LIBRARY_HEADERS = [
    ("OpenGL", re.compile(r"^(SDL2/)?SDL_opengl(es\d?)?(_glext)?\.h$|^(GL|GLES\d?|EGL|KHR|OpenGL)/")),
    ("SDL", re.compile(r"^SDL2?/|^SDL(_\w+)?\.h$")),
    ("Bullet", re.compile(r"^(bullet/|BulletCollision/|BulletDynamics/|BulletSoftBody/|LinearMath/|bt[A-Z]\w*\.h$)")),
    ("ImGui", re.compile(r"^(imgui/|backends/imgui|imgui\w*\.h$)")),
    ("nlohmann-json", re.compile(r"^nlohmann/")),
    ("SQLite", re.compile(r"^sqlite3(ext)?\.h$")),
    ("Recast/Detour", re.compile(r"^(recastnavigation/|Recast\w*\.h$|Detour\w*\.h$|DetourCrowd/)")),
    ("stb", re.compile(r"^stb/|^stb(_\w+)?\.h$")),
    ("browser", re.compile(r"^emscripten(\.h$|/)")),
]

# The stated exceptions, the one place they are written (the README's
# generated block lists them too). An exception that no longer applies is a
# fault, so the table only ever says what stands.
#   ("wrap", subsystem, library, why): the subsystem wraps the library besides
#       the one subsystem that owns it;
#   ("include", file pattern, library or "macro", why): files matching the
#       pattern (fnmatch; * crosses folders) may include the library's headers,
#       or include through a macro.
Exemption = namedtuple("Exemption", "kind who what why")
EXCEPTIONS = [
    Exemption("wrap", "services", "nlohmann-json",
              "it sits below core (which reads the scene files and the drive protocol's lines), and the "
              "local house-ad SDK keeps the player's consent in a small JSON file"),
    Exemption("wrap", "services", "browser",
              "its page opener opens a tab through the page's JavaScript (the window wraps the rest of the page)"),
    Exemption("include", "tests/*", "nlohmann-json",
              "the tests read the drive protocol's JSON answers and write JSON files of their own"),
    Exemption("include", "tests/app/screenshot_test.cpp", "stb",
              "it reads back the PNG screenshots the drive protocol writes"),
    Exemption("include", "bench/physics_workload.cpp", "Bullet",
              "it steps the same bodies with Bullet alone, to compare (CMake links it PkgConfig::BULLET)"),
    Exemption("include", "app/web_main.cpp", "browser",
              "the page's main hands the frame loop to the browser's animation frames"),
]

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tcc", ".c", ".cc", ".cpp", ".cxx")
CHECKED_FOLDERS = ("src", "app", "tests", "bench", "fuzz")

# The include roots CMakeLists.txt gives the targets outside src/ (besides
# every subsystem's public headers, which each of them reaches through the
# engine or the game it links). Used without a build folder.
FOLDER_ROOTS = {
    "tests/platform": ["tests"],
    "tests": ["tests", "bench", "src"],
    "bench": ["bench", "src"],
    "app": ["src"],
    "fuzz": ["fuzz"],
}
# Folders the engine's tests may take helpers from (if those reach only the engine).
TEST_HELPER_FOLDERS = ("tests", "tests/support")

SYSTEM_DIRS = ("/usr/include", "/usr/local/include")
README = "src/platform/README.md"
PLATFORM_CMAKE = "src/platform/CMakeLists.txt"
TOP_CMAKE = "CMakeLists.txt"
BEGIN = ("<!-- seal:begin -- written by scripts/check_seal.py --write-readme from the "
         "rr_platform_subsystem calls of CMakeLists.txt here; edit those, then run it -->")
END = "<!-- seal:end -->"


# ---------------------------------------------------------------- CMake

def strip_cmake_comments(text):
    """The text with comments blanked (line numbers kept), strings left alone."""
    def blank(m):
        s = m.group(0)
        return s if s.startswith('"') else "\n" * s.count("\n")
    return re.sub(r'"(?:\\.|[^"\\])*"|#\[(=*)\[.*?\]\1\]|#[^\n]*', blank, text, flags=re.S)


def cmake_calls(path, command, keywords):
    """[(line, name, {keyword: [args]})] of each call of a function."""
    with open(path, encoding="utf-8") as f:
        text = strip_cmake_comments(f.read())
    calls = []
    for m in re.finditer(r"(?<![\w$])" + command + r"\s*\(([^)]*)\)", text):
        line = text.count("\n", 0, m.start()) + 1
        args = m.group(1).split()
        parsed = {k: [] for k in keywords}
        current = None
        for a in args[1:]:
            if a in keywords:
                current = a
            elif current is None:
                parsed.setdefault("", []).append(a)
            else:
                parsed[current].append(a)
        calls.append((line, args[0] if args else "", parsed))
    return calls


Sub = namedtuple("Sub", "line uses wraps")
Game = namedtuple("Game", "line subs games")


class Layering:
    """The subsystems and game folders CMake builds, and what each uses."""

    def __init__(self, root, exceptions):
        self.errors = []
        self.subs = {}
        self.games = {}
        self.exceptions = exceptions
        pc = PLATFORM_CMAKE
        for line, name, a in cmake_calls(os.path.join(root, pc), "rr_platform_subsystem", ("USES", "LIBS", "WRAPS")):
            where = f"{pc}:{line}: rr_platform_subsystem({name})"
            if a.get(""):
                self.errors.append(f"{where}: {' '.join(a[''])} stands before USES, LIBS or WRAPS")
            wraps = []
            for lib in a["LIBS"] + a["WRAPS"]:
                if lib not in LIBRARY_OF_CMAKE_NAME:
                    self.errors.append(f"{where}: the check does not know the library '{lib}' "
                                       "(add it to LIBRARY_OF_CMAKE_NAME in scripts/check_seal.py)")
                elif LIBRARY_OF_CMAKE_NAME[lib] and LIBRARY_OF_CMAKE_NAME[lib] not in wraps:
                    wraps.append(LIBRARY_OF_CMAKE_NAME[lib])
            self.subs[name] = Sub(line, a["USES"], wraps)
        if not self.subs:
            raise SystemExit(f"{pc}: no rr_platform_subsystem(<name> USES ... LIBS ...) calls")
        for name, s in self.subs.items():
            for u in s.uses:
                if u not in self.subs:
                    self.errors.append(f"{pc}:{s.line}: rr_platform_subsystem({name}) uses '{u}', which is no subsystem")
        self.closure = {name: self._closure(name) for name in self.subs}
        for name, s in self.subs.items():
            if name in self.closure[name]:
                self.errors.append(f"{pc}:{s.line}: rr_platform_subsystem({name}) uses itself through its USES")

        # A game target is built from src/<name>, or from the folders listed
        # after FOLDERS; a folder belongs to one target.
        self.target_of_folder = {}
        for line, name, a in cmake_calls(os.path.join(root, TOP_CMAKE), "rr_game_target", ("USES", "FOLDERS")):
            for folder in a["FOLDERS"] or [name]:
                if folder in self.target_of_folder:
                    self.errors.append(f"{TOP_CMAKE}:{line}: src/{folder} is built by both "
                                       f"game_{self.target_of_folder[folder]} and game_{name}")
                self.target_of_folder[folder] = name
            subs, games = [], []
            for u in a["USES"] + a.get("", []):
                if u.startswith("platform::") and u[len("platform::"):] in self.subs:
                    subs.append(u[len("platform::"):])
                elif u.startswith("game_"):
                    games.append(u[len("game_"):])
                elif LIBRARY_OF_CMAKE_NAME.get(u):
                    self.errors.append(f"{TOP_CMAKE}:{line}: rr_game_target({name}) links {LIBRARY_OF_CMAKE_NAME[u]}, "
                                       "which the game reaches only through the engine")
                else:
                    self.errors.append(f"{TOP_CMAKE}:{line}: rr_game_target({name}) uses '{u}', "
                                       "which is no subsystem (platform::<name>) nor game target (game_<name>)")
            self.games[name] = Game(line, subs, games)
        for name, g in self.games.items():
            for u in g.games:
                if u not in self.games:
                    self.errors.append(f"{TOP_CMAKE}:{g.line}: rr_game_target({name}) uses game_{u}, which no rr_game_target builds")
        self.game_closure = {name: self._game_closure(name) for name in self.games}
        self._check_wrappers()

    def target_of(self, folder):
        """The game target that builds src/<folder>, or None."""
        return self.target_of_folder.get(folder)

    def _closure(self, name):
        order, stack = [], list(reversed(self.subs[name].uses))
        while stack:
            u = stack.pop()
            if u in order or u not in self.subs:
                continue
            order.append(u)
            stack.extend(reversed(self.subs[u].uses))
        return order

    def _game_closure(self, name):
        """(game folders, subsystems) a game folder reaches, itself excluded."""
        games, subs, stack = [], [], [name]
        while stack:
            g = stack.pop()
            for s in self.games[g].subs:
                for t in [s] + self.closure[s]:
                    if t not in subs:
                        subs.append(t)
            for u in self.games[g].games:
                if u in self.games and u not in games and u != name:
                    games.append(u)
                    stack.append(u)
        return games, subs

    def wrappers(self, lib):
        return [s for s, sub in self.subs.items() if lib in sub.wraps]

    def _check_wrappers(self):
        known = {lib for lib, _ in LIBRARY_HEADERS}
        for e in self.exceptions:
            if e.what not in known and not (e.kind == "include" and e.what == "macro"):
                self.errors.append(f"EXCEPTIONS: ({e.kind}, {e.who}, {e.what}): '{e.what}' is no library the check knows")
            if e.kind == "wrap" and (e.who not in self.subs or e.what not in self.subs[e.who].wraps):
                self.errors.append(f"EXCEPTIONS: ({e.kind}, {e.who}, {e.what}) is stale: {e.who} does not wrap {e.what} "
                                   "in CMake; remove the entry from scripts/check_seal.py")
        for lib in sorted(known):
            wrappers = self.wrappers(lib)
            excepted = {e.who for e in self.exceptions if e.kind == "wrap" and e.what == lib}
            owners = [s for s in wrappers if s not in excepted]
            if len(owners) > 1:
                lines = ", ".join(f"{PLATFORM_CMAKE}:{self.subs[s].line}" for s in owners)
                self.errors.append(f"{PLATFORM_CMAKE}:{self.subs[owners[1]].line}: {lib} is wrapped by "
                                   f"{' and '.join(owners)} ({lines}): a library has one wrapper, "
                                   "or a stated exception in EXCEPTIONS of scripts/check_seal.py")
            elif wrappers and not owners:
                self.errors.append(f"{PLATFORM_CMAKE}: {lib} is wrapped only by exceptions ({', '.join(wrappers)}): "
                                   "an exception stands beside the one subsystem that wraps it")

    def owner_of(self, lib):
        owners = [s for s in self.wrappers(lib)
                  if not any(e.kind == "wrap" and e.who == s and e.what == lib for e in self.exceptions)]
        return owners[0] if owners else None


# ---------------------------------------------------------------- README

def readme_block(layering):
    lines = [BEGIN, "",
             "| subsystem | uses | and through them | wraps |",
             "|---|---|---|---|"]
    for name, s in layering.subs.items():
        through = [u for u in layering.closure[name] if u not in s.uses]
        lines.append(f"| **{name}** | {', '.join(s.uses) or 'nothing'} | {', '.join(through) or '-'} "
                     f"| {', '.join(s.wraps) or 'nothing'} |")
    lines += ["", "Each library is wrapped by one subsystem and included only by its files and",
              "its tests; these exceptions stand:", ""]
    for e in layering.exceptions:
        if e.kind == "wrap":
            lines.append(f"- **{e.who}** also wraps {e.what}: {e.why}.")
        elif e.what == "macro":
            lines.append(f"- `{e.who}` includes through a macro: {e.why}.")
        else:
            lines.append(f"- `{e.who}` includes {e.what} headers: {e.why}.")
    lines += ["", END]
    return "\n".join(lines)


def readme_parts(root):
    """(text, start, end, line of BEGIN) of the README, or None without its markers."""
    with open(os.path.join(root, README), encoding="utf-8") as f:
        text = f.read()
    start = text.find(BEGIN)
    end = text.find(END, start if start >= 0 else 0)
    if start < 0 or end < 0:
        return text, None, None, None
    return text, start, end + len(END), text.count("\n", 0, start) + 1


def check_readme(root, layering):
    text, start, end, line = readme_parts(root)
    if start is None:
        return [f"{README}: no generated block between the lines '{BEGIN}' and '{END}'"]
    errors = []
    want = readme_block(layering)
    have = text[start:end]
    if have != want:
        diff = difflib.unified_diff(have.splitlines(), want.splitlines(), "README", "CMake", n=0, lineterm="")
        shown = [d for d in diff if not d.startswith(("---", "+++", "@@"))][:12]
        errors.append(f"{README}:{line}: the block generated from CMake differs "
                      f"(run scripts/check_seal.py --write-readme):\n    " + "\n    ".join(shown))
    described = re.findall(r"(?m)^- \*\*(\w+)\*\*", text[:start] + text[end:])
    for name in described:
        if name not in layering.subs:
            errors.append(f"{README}: describes '{name}', which CMake builds no subsystem of")
    for name in layering.subs:
        if name not in described:
            errors.append(f"{README}: has no '- **{name}** ...' line describing the subsystem {name}")
    return errors


def write_readme(root, layering):
    text, start, end, _ = readme_parts(root)
    if start is None:
        raise SystemExit(f"{README}: put the lines '{BEGIN}' and '{END}' where the generated block goes")
    new = text[:start] + readme_block(layering) + text[end:]
    if new != text:
        with open(os.path.join(root, README), "w", encoding="utf-8") as f:
            f.write(new)
    return new != text


# ---------------------------------------------------------------- sources

def directives(text):
    """[(line, directive)] of a C++ file: comments, strings and raw strings skipped."""
    out, i, n, line, at_start = [], 0, len(text), 1, True
    while i < n:
        c = text[i]
        if c == "\n":
            line, at_start, i = line + 1, True, i + 1
        elif c in " \t\r\f\v":
            i += 1
        elif at_start and c == "#":
            first, buf, quoted = line, [], False
            while i < n and text[i] != "\n":
                if text.startswith("\\\n", i):
                    i, line = i + 2, line + 1
                elif not quoted and text.startswith("/*", i):
                    k = text.find("*/", i + 2)
                    k = n if k < 0 else k
                    line += text.count("\n", i, k)
                    i = k + 2
                    buf.append(" ")
                elif not quoted and text.startswith("//", i):
                    while i < n and text[i] != "\n":
                        i += 1
                else:
                    quoted ^= text[i] == '"'
                    buf.append(text[i])
                    i += 1
            out.append((first, "".join(buf).strip()))
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            k = text.find("*/", i + 2)
            k = n if k < 0 else k
            line += text.count("\n", i, k)
            i = k + 2
        else:
            at_start = False
            if c in "\"'":
                j = i + 1
                while j < n and text[j] != c and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                i = j + 1 if j < n and text[j] == c else j
            elif c.isalpha() or c == "_":
                j = i
                while j < n and (text[j].isalnum() or text[j] == "_"):
                    j += 1
                word = text[i:j]
                if word in ("R", "LR", "uR", "UR", "u8R") and text.startswith('"', j):
                    k = text.find("(", j)
                    close = ")" + text[j + 1:k] + '"'
                    e = text.find(close, k)
                    e = n if e < 0 or k < 0 else e + len(close)
                    line += text.count("\n", j, e)
                    i = e
                else:
                    i = j
            elif c.isdigit():
                while i < n and (text[i].isalnum() or text[i] in "_.'"):
                    i += 1
            else:
                i += 1
    return out


INCLUDE = re.compile(r"^#\s*(?:include|include_next|import)\b\s*(.*)$")
DEFINE = re.compile(r"^#\s*define\s+(\w+)\s+(.+)$")
Include = namedtuple("Include", "line text bracket name macro")


def includes_of(path):
    """[Include] of a file; a macro include carries its expansion, if the file defines it."""
    with open(path, encoding="utf-8", errors="replace") as f:
        found = directives(f.read())
    defines = {}
    result = []
    for line, d in found:
        m = DEFINE.match(d)
        if m:
            defines[m.group(1)] = m.group(2).strip()
            continue
        m = INCLUDE.match(d)
        if not m:
            continue
        arg, macro = m.group(1).strip(), None
        if not arg.startswith(('"', "<")):
            macro = arg
            for _ in range(8):
                if arg in defines:
                    arg = defines[arg]
                else:
                    break
        m2 = re.match(r'^"([^"]+)"|^<([^>]+)>', arg)
        if m2:
            bracket = '"' if m2.group(1) is not None else "<"
            name = m2.group(1) if m2.group(1) is not None else m2.group(2)
            text = f'"{name}"' if bracket == '"' else f"<{name}>"
        else:
            bracket, name, text = None, None, arg
        result.append(Include(line, macro or text, bracket, name, macro is not None))
    return result


def library_of(name):
    for lib, pattern in LIBRARY_HEADERS:
        if pattern.search(name):
            return lib
    return None


# ---------------------------------------------------------------- owners

Owner = namedtuple("Owner", "kind name public")


def owner_of_rel(rel):
    """Who owns a file of the tree (by its path from the checkout)."""
    p = rel.split("/")
    if p[0] == "src" and len(p) > 2 and p[1] == "platform":
        if len(p) == 3:
            return Owner("engine", None, False)
        sub = p[2]
        public = len(p) > 6 and p[3:6] == ["include", "platform", sub]
        return Owner("engine", sub, public)
    if p[0] == "src" and len(p) > 2:
        return Owner("game", p[1], False)
    if p[0] == "tests" and len(p) > 2 and p[1] == "platform":
        return Owner("tests-platform", p[2] if len(p) > 3 else None, False)
    if p[0] == "tests":
        folder = "/".join(p[:-1])
        if folder in TEST_HELPER_FOLDERS or folder.startswith("tests/support/"):
            return Owner("tests-helper", None, False)
        return Owner("tests-game", p[1], False)
    if p[0] in ("bench", "app", "fuzz"):
        return Owner(p[0], None, False)
    return Owner("outside", None, False)


def describe(owner):
    return {"engine": f"the engine's {owner.name}", "game": f"src/{owner.name}",
            "tests-platform": "the engine's tests", "tests-helper": "a test helper",
            "tests-game": "the game's tests", "bench": "a benchmark", "app": "a program",
            "fuzz": "a fuzz target"}.get(owner.kind, "a file")


# ---------------------------------------------------------------- roots

class Roots:
    """The include roots of each file: the build's, or CMake's conventions."""

    def __init__(self, root, layering, build):
        self.root, self.layering = root, layering
        self.tu = {}
        self.notes = []
        self.outside_dirs = []
        if build:
            path = os.path.join(build, "compile_commands.json")
            if os.path.isfile(path):
                self._load(path)
            else:
                self.notes.append(f"{path} not found (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON): "
                                  "the include roots are CMake's conventions")
        self.tu_dirs = {}
        for f in self.tu:
            self.tu_dirs.setdefault(os.path.dirname(f), []).append(f)
        self.cache = {}

    def _load(self, path):
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)
        for e in entries:
            directory = e.get("directory", "")
            args = e.get("arguments") or shlex.split(e.get("command", ""))
            kinds = {"quote": [], "I": [], "system": [], "after": []}
            i = 0
            while i < len(args):
                a = args[i]
                for flag, kind in (("-iquote", "quote"), ("-isystem", "system"), ("-idirafter", "after"),
                                   ("--include-directory=", "I"), ("-I", "I")):
                    if a.startswith(flag):
                        value = a[len(flag):]
                        if not value and i + 1 < len(args):
                            i += 1
                            value = args[i]
                        kinds[kind].append(os.path.realpath(os.path.join(directory, value)))
                        break
                i += 1
            file = os.path.realpath(os.path.join(directory, e.get("file", "")))
            quote = kinds["quote"] + kinds["I"] + kinds["system"] + kinds["after"]
            angle = kinds["I"] + kinds["system"] + kinds["after"]
            old = self.tu.get(file, ([], []))
            self.tu[file] = (merge(old[0], quote), merge(old[1], angle))
            for d in kinds["system"] + kinds["after"] + kinds["I"]:
                if not d.startswith(self.root + os.sep) and d not in self.outside_dirs:
                    self.outside_dirs.append(d)

    def target_folder(self, rel):
        p = rel.split("/")
        if p[0] == "src" and len(p) > 3 and p[1] == "platform":
            return "/".join(p[:3])
        if p[0] == "src" and len(p) > 2:
            return "/".join(p[:2])
        if p[0] == "tests" and len(p) > 2 and p[1] == "platform":
            return "tests/platform"
        return p[0]

    def of(self, path):
        """(quoted-include roots, angle-include roots) of a file, absolute."""
        if path in self.cache:
            return self.cache[path]
        rel = os.path.relpath(path, self.root).replace(os.sep, "/")
        roots = self.tu.get(path)
        if roots is None and self.tu:
            top = os.path.join(self.root, self.target_folder(rel))
            d = os.path.dirname(path)
            while roots is None and (d == top or d.startswith(top + os.sep)):
                if d in self.tu_dirs:
                    roots = self.union(self.tu_dirs[d])
                d = os.path.dirname(d)
            if roots is None:
                under = sorted(f for f in self.tu if f.startswith(top + os.sep))
                roots = self.union(under) if under else None
        if roots is None:
            dirs = [os.path.join(self.root, d) for d in self.convention(rel)]
            roots = (dirs, dirs)
        self.cache[path] = roots
        return roots

    def union(self, files):
        quote, angle = [], []
        for f in sorted(files):
            quote, angle = merge(quote, self.tu[f][0]), merge(angle, self.tu[f][1])
        return quote, angle

    def convention(self, rel):
        L = self.layering
        inc = [f"src/platform/{s}/include" for s in L.subs]
        p = rel.split("/")
        if p[0] == "src" and len(p) > 3 and p[1] == "platform":
            s = p[2]
            if s not in L.subs:
                return []
            return [f"src/platform/{s}/include", f"src/platform/{s}"] + \
                   [f"src/platform/{u}/include" for u in L.closure[s]]
        if p[0] == "src" and len(p) > 2:
            if p[1] not in L.games:
                return ["src"]
            return ["src"] + [f"src/platform/{u}/include" for u in L.game_closure[p[1]][1]]
        folder = self.target_folder(rel)
        return FOLDER_ROOTS.get(folder, []) + inc


def merge(a, b):
    return a + [x for x in b if x not in a]


# ---------------------------------------------------------------- the check

class Check:
    def __init__(self, root, build=None, exceptions=EXCEPTIONS):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build) if build else None
        self.layering = Layering(self.root, exceptions)
        self.roots = Roots(self.root, self.layering, self.build)
        self.errors = list(self.layering.errors) + check_readme(self.root, self.layering)
        self.notes = list(self.roots.notes)
        self.used_exceptions = set()
        self.parsed = {}
        self.helper_reach = {}
        self.included_libs = {}
        self.files = self._files()
        self.by_name = {}
        for rel in self.files:
            self.by_name.setdefault(rel.rsplit("/", 1)[-1], []).append(rel)

    def _files(self):
        files = []
        for top in CHECKED_FOLDERS:
            for base, dirs, names in os.walk(os.path.join(self.root, top)):
                dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "node_modules"
                                 and not os.path.isfile(os.path.join(base, d, "CMakeCache.txt"))
                                 and os.path.realpath(os.path.join(base, d)) != self.build)
                for name in sorted(names):
                    if name.endswith(SOURCE_SUFFIXES):
                        files.append(os.path.relpath(os.path.join(base, name), self.root).replace(os.sep, "/"))
        return files

    def rel(self, path):
        return os.path.relpath(path, self.root).replace(os.sep, "/")

    def owner(self, path):
        if not path.startswith(self.root + os.sep) or (self.build and path.startswith(self.build + os.sep)):
            return Owner("outside", None, False)
        rel = self.rel(path)
        if rel.split("/")[0] not in CHECKED_FOLDERS or "/node_modules/" in rel:
            return Owner("outside", None, False)
        return owner_of_rel(rel)

    def includes(self, path):
        if path not in self.parsed:
            self.parsed[path] = includes_of(path)
        return self.parsed[path]

    def resolve(self, path, inc):
        """(file reached or None, how) for an include of a file."""
        quote, angle = self.roots.of(path)
        dirs = ([os.path.dirname(path)] + quote) if inc.bracket == '"' else angle
        for d in dirs:
            p = os.path.realpath(os.path.join(d, inc.name))
            if os.path.isfile(p):
                return p, ""
        if library_of(inc.name):
            return None, ""
        # A relative path into the tree is judged where it leads, file or not.
        if inc.bracket == '"' and inc.name.startswith(("./", "../")):
            p = os.path.normpath(os.path.join(os.path.dirname(path), inc.name))
            if self.owner(p).kind != "outside":
                return p, " (no such file)"
        # Reaching no file here, it is a system header when the system has it...
        for d in self.roots.outside_dirs + list(SYSTEM_DIRS):
            if os.path.isfile(os.path.join(d, inc.name)):
                return None, ""
        # ...and otherwise the file of the tree it names, if one does: an include
        # no root of this file reaches, which some other build could compile.
        name = re.sub(r"^(\.\.?/)+", "", inc.name)
        if not re.search(r"\.(h|hh|hpp|hxx|inl|ipp|tcc)$", name):
            return None, ""
        hits = [r for r in self.by_name.get(name.rsplit("/", 1)[-1], []) if ("/" + r).endswith("/" + name)]
        if len(hits) == 1:
            return os.path.join(self.root, hits[0]), " (by name: no include root of this file reaches it)"
        return None, ""

    def excepted(self, rel, what):
        for e in self.layering.exceptions:
            if e.kind == "include" and e.what == what and fnmatch.fnmatchcase(rel, e.who):
                self.used_exceptions.add(e)
                return True
        return False

    def helper_reaches_game(self, path, seen=()):
        """The first file outside the engine a test helper reaches, or None."""
        if path in self.helper_reach:
            return self.helper_reach[path]
        found = None
        for inc in self.includes(path):
            if not inc.name:
                continue
            target, _ = self.resolve(path, inc)
            if target is None or target in seen:
                continue
            o = self.owner(target)
            if o.kind in ("game", "tests-game", "bench", "app", "fuzz"):
                found = target
            elif o.kind == "tests-helper":
                found = self.helper_reaches_game(target, seen + (path,))
            if found:
                break
        self.helper_reach[path] = found
        return found

    def judge_file(self, unit, rel, target, t):
        """The rule an include of a tree file breaks, or None."""
        L = self.layering
        if t.kind == "outside":
            return None
        here = f"src/platform/{unit.name}/include/platform/{unit.name}/"
        if unit.kind == "engine":
            s = unit.name
            if t.kind == "game":
                return f"the engine includes nothing of the game (src/{t.name})"
            if t.kind != "engine":
                return f"the engine includes only the engine, not {describe(t)}"
            if t.name is None:
                return "a file of src/platform outside every subsystem's folder"
            if t.name not in L.subs:
                return f"src/platform/{t.name} is no subsystem of {PLATFORM_CMAKE}"
            if t.name == s:
                if unit.public and not t.public:
                    return f"a public header of {s} includes no private header ({here} is what users see)"
                return None
            if not t.public:
                return f"a private header of {t.name}: only the files of {t.name} include it"
            if t.name not in L.closure.get(s, []):
                uses = " ".join(L.subs[s].uses) if s in L.subs else ""
                return f"{s} does not use {t.name} ({PLATFORM_CMAKE}: rr_platform_subsystem({s}" \
                       + (f" USES {uses}))" if uses else ") uses nothing)")
            return None
        if unit.kind == "game":
            g = L.target_of(unit.name)
            games, subs = L.game_closure.get(g, ([], []))
            if t.kind == "game":
                tg = L.target_of(t.name)
                if tg == g or tg in games:
                    return None
                if tg is None:
                    return f"src/{t.name} is built by no rr_game_target"
                return f"game_{g} does not use game_{tg}, which builds src/{t.name} " \
                       f"({TOP_CMAKE}: rr_game_target({g} USES ...) reaches no game_{tg})"
            if t.kind == "engine":
                return self.engine_header_rule(g, t, subs)
            return f"game code includes nothing of {describe(t)}"
        if unit.kind == "tests-platform":
            if t.kind == "engine":
                if t.name is None:
                    return "a file of src/platform outside every subsystem's folder"
                if not t.public and t.name != unit.name:
                    return f"a private header of {t.name}: only the files of {t.name} and its tests include it"
                return None
            if t.kind == "tests-platform":
                return None
            if t.kind == "tests-helper":
                reached = self.helper_reaches_game(target)
                if reached:
                    return f"the engine's tests include only the engine: this helper reaches {self.rel(reached)}"
                return None
            return f"the engine's tests include only the engine, not {describe(t)}"
        if unit.kind in ("tests-game", "tests-helper"):
            return None
        if unit.kind in ("bench", "app", "fuzz"):
            if t.kind == unit.kind:
                return None
            if t.kind == "engine":
                return self.engine_header_rule(unit.kind, t, list(L.subs))
            if t.kind == "game" and unit.kind in ("bench", "app"):
                return None
            if unit.kind == "fuzz":
                return f"a fuzz target includes only the engine and fuzz/, not {describe(t)}"
            return f"{describe(unit)} includes only the engine, the game and {unit.kind}/, not {describe(t)}"
        return None

    def engine_header_rule(self, who, t, subs):
        if t.name is None:
            return "a file of src/platform outside every subsystem's folder"
        if t.name not in self.layering.subs:
            return f"src/platform/{t.name} is no subsystem of {PLATFORM_CMAKE}"
        if not t.public:
            return f"a private header of {t.name}: only the files of {t.name} include it"
        if t.name not in subs:
            return f"{who} does not use {t.name} ({TOP_CMAKE}: rr_game_target({who} USES ...) reaches no platform::{t.name})"
        return None

    def judge_library(self, unit, rel, lib):
        L = self.layering
        owner = L.owner_of(lib)
        wrapped = f"which {owner} wraps" if owner else "which no subsystem wraps (rr_platform_subsystem(... LIBS/WRAPS))"
        if unit.kind == "engine" and unit.name in L.subs:
            self.included_libs.setdefault(unit.name, set()).add(lib)
            if lib not in L.subs[unit.name].wraps:
                return f"{unit.name} does not wrap {lib}, {wrapped}"
            if unit.public:
                return f"a public header includes no library header: it would hand {lib} to every user of {unit.name}"
            return None
        if unit.kind == "tests-platform" and unit.name in L.subs and lib in L.subs[unit.name].wraps:
            return None
        if self.excepted(rel, lib):
            return None
        return f"{describe(unit)} does not include {lib}, {wrapped}"

    def run(self):
        L = self.layering
        for rel in self.files:
            path = os.path.join(self.root, rel)
            unit = owner_of_rel(rel)
            if unit.kind == "engine" and unit.name not in L.subs:
                self.errors.append(f"{rel}: src/platform/{unit.name or ''} is no subsystem of {PLATFORM_CMAKE}")
                continue
            if unit.kind == "game" and L.target_of(unit.name) is None:
                self.errors.append(f"{rel}: src/{unit.name} is built by no rr_game_target of {TOP_CMAKE}")
                continue
            for inc in self.includes(path):
                where = f"{rel}:{inc.line}: #include {inc.text}"
                target, how = (self.resolve(path, inc) if inc.name else (None, ""))
                lib = library_of(inc.name) if inc.name else None
                lib_shown = f" ({lib})" if lib else ""
                if target is None:
                    reached = "no file of the tree" + lib_shown
                elif self.owner(target).kind == "outside":
                    reached = target + lib_shown
                else:
                    reached = self.rel(target) + how
                if inc.macro:
                    if not self.excepted(rel, "macro"):
                        shown = reached if inc.name else "unknown (the file does not define it)"
                        self.errors.append(f"{where} -> {shown}: an include through a macro hides its file "
                                           "from this check; name the header")
                        continue
                    if not inc.name:
                        continue
                if target is not None and self.owner(target).kind != "outside":
                    rule = self.judge_file(unit, rel, target, self.owner(target))
                elif lib:
                    rule = self.judge_library(unit, rel, lib)
                else:
                    rule = None
                if rule:
                    self.errors.append(f"{where} -> {reached}: {rule}")
        for e in L.exceptions:
            if e.kind == "include" and e not in self.used_exceptions:
                self.errors.append(f"EXCEPTIONS: (include, {e.who}, {e.what}) is stale: no such include remains; "
                                   "remove the entry from scripts/check_seal.py")
        for name, s in L.subs.items():
            for lib in s.wraps:
                if lib not in self.included_libs.get(name, set()):
                    self.notes.append(f"{PLATFORM_CMAKE}:{s.line}: {name} wraps {lib}, but none of its files "
                                      "includes a header of it")
        return self.errors


# ---------------------------------------------------------------- self-test

FAKE_PLATFORM_CMAKE = """\
# rr_platform_subsystem(<name> USES ... LIBS ...) (a comment: not a call)
rr_platform_subsystem(base LIBS SQLite::SQLite3)
rr_platform_subsystem(core USES base LIBS nlohmann_json::nlohmann_json)
rr_platform_subsystem(physics USES core LIBS PkgConfig::BULLET)
"""
FAKE_TOP_CMAKE = """\
function(rr_game_target name)
endfunction()
rr_game_target(play USES platform::core platform::physics)
rr_game_target(menu USES platform::core game_play)
"""
FAKE_FILES = {
    "src/platform/base/include/platform/base/log.h": "#pragma once\n",
    "src/platform/base/log.cpp": '#include "platform/base/log.h"\n#include <sqlite3.h>\n',
    "src/platform/core/include/platform/core/scene.h": '#pragma once\n#include "platform/base/log.h"\n',
    "src/platform/core/scene.cpp": '#include "platform/core/scene.h"\n#include <nlohmann/json.hpp>\n',
    "src/platform/physics/include/platform/physics/world.h": '#pragma once\n#include "platform/core/scene.h"\n',
    "src/platform/physics/physics_shapes.h": "#pragma once\n#include <btBulletCollisionCommon.h>\n",
    "src/platform/physics/world.cpp": '#include "platform/physics/world.h"\n#include "physics_shapes.h"\n'
                                      '// #include "play/scene_wiring.h" (a comment)\n'
                                      "const char q = '\"'; const char* k = R\"(\n#include \"play/scene_wiring.h\"\n)\";\n",
    "src/play/scene_wiring.h": '#pragma once\n#include "platform/physics/world.h"\n',
    "src/play/wiring.cpp": '#include "play/scene_wiring.h"\n#include <vector>\n',
    "src/menu/menu.cpp": '#include "play/scene_wiring.h"\n#include "platform/base/log.h"\n',
    "tests/support/engine_world.h": '#pragma once\n#include "platform/core/scene.h"\n',
    "tests/support/game_world.h": '#pragma once\n#include "support/engine_world.h"\n#include "play/scene_wiring.h"\n',
    "tests/platform/physics/world_test.cpp": '#include "platform/physics/world.h"\n#include "support/engine_world.h"\n'
                                             "#include <btBulletDynamicsCommon.h>\n",
    "tests/play/wiring_test.cpp": '#include "support/game_world.h"\n#include <nlohmann/json.hpp>\n',
    "app/main.cpp": '#include "play/scene_wiring.h"\n',
}
FAKE_README = "- **base** logs.\n- **core** scenes.\n- **physics** bodies.\n\n" + BEGIN + "\n" + END + "\n"
FAKE_EXCEPTIONS = [Exemption("include", "tests/*", "nlohmann-json", "tests read JSON")]


def compile_db(*entries):
    """A compile_commands.json of (file, include roots) in the fake tree."""
    return lambda root: json.dumps([{"directory": root, "file": f,
                                     "command": "c++ " + " ".join(f"-I {root}/{d}" for d in dirs) + f" -c {f}"}
                                    for f, dirs in entries])


# (what it shows, files written over the clean tree, the one error expected
# or None, {"build": compile db, "keep_readme": True, "exceptions": [...]})
SELF_TEST_CASES = [
    ("a clean tree passes", {}, None, {}),
    ("a clean tree passes with a build's roots",
     {}, None, {"build": compile_db(("src/play/wiring.cpp", ["src", "src/platform/core/include",
                                                             "src/platform/base/include",
                                                             "src/platform/physics/include"]))}),
    ("a relative include from the engine reaches the game",
     {"src/platform/core/wiring.cpp": '#include "platform/core/scene.h"\n#include "../../play/scene_wiring.h"\n'},
     'src/platform/core/wiring.cpp:2: #include "../../play/scene_wiring.h" -> src/play/scene_wiring.h: '
     "the engine includes nothing of the game (src/play)", {}),
    ("an include behind a comment on its line",
     {"src/platform/core/wiring.cpp": '/* the wiring */ #include "../../play/scene_wiring.h"\n'},
     'src/platform/core/wiring.cpp:1: #include "../../play/scene_wiring.h" -> src/play/scene_wiring.h: '
     "the engine includes nothing of the game (src/play)", {}),
    ("an angle include reaches a private header through the game's src/ root",
     {"src/play/shapes.cpp": "#include <platform/physics/physics_shapes.h>\n"},
     "src/play/shapes.cpp:1: #include <platform/physics/physics_shapes.h> -> src/platform/physics/physics_shapes.h: "
     "a private header of physics", {}),
    ("an angle include reaches a private header through a root of the build",
     {"src/play/wiring.cpp": '#include "play/scene_wiring.h"\n#include <physics_shapes.h>\n'},
     "src/play/wiring.cpp:2: #include <physics_shapes.h> -> src/platform/physics/physics_shapes.h: "
     "a private header of physics",
     {"build": compile_db(("src/play/wiring.cpp", ["src", "src/platform/physics"]))}),
    ("an angle include of a private header no root reaches is judged by name",
     {"src/play/shapes.cpp": "#include <physics_shapes.h>\n"},
     "src/play/shapes.cpp:1: #include <physics_shapes.h> -> src/platform/physics/physics_shapes.h (by name: "
     "no include root of this file reaches it): a private header of physics", {}),
    ("an include through a macro",
     {"src/play/macro.cpp": '#define WORLD "platform/physics/world.h"\n#include WORLD\n'},
     "src/play/macro.cpp:2: #include WORLD -> src/platform/physics/include/platform/physics/world.h: "
     "an include through a macro", {}),
    ("an .inl file of the game includes a library the engine wraps",
     {"src/play/body.inl": "#include <btBulletDynamicsCommon.h>\n"},
     "src/play/body.inl:1: #include <btBulletDynamicsCommon.h> -> no file of the tree (Bullet): "
     "src/play does not include Bullet, which physics wraps", {}),
    ("a file directly under tests/platform/ includes a game header",
     {"tests/platform/wiring_test.cpp": '#include "play/scene_wiring.h"\n'},
     'tests/platform/wiring_test.cpp:1: #include "play/scene_wiring.h" -> src/play/scene_wiring.h (by name: '
     "no include root of this file reaches it): the engine's tests include only the engine, not src/play", {}),
    ("an engine test includes a helper that reaches the game",
     {"tests/platform/physics/world_test.cpp": '#include "support/game_world.h"\n'},
     'tests/platform/physics/world_test.cpp:1: #include "support/game_world.h" -> tests/support/game_world.h: '
     "the engine's tests include only the engine: this helper reaches src/play/scene_wiring.h", {}),
    ("a subsystem includes one it does not use",
     {"src/platform/base/log.cpp": '#include "platform/core/scene.h"\n'},
     'src/platform/base/log.cpp:1: #include "platform/core/scene.h" -> '
     "src/platform/core/include/platform/core/scene.h (by name: no include root of this file reaches it): "
     "base does not use core", {}),
    ("a public header includes a private one",
     {"src/platform/physics/include/platform/physics/world.h": '#pragma once\n#include "../../../physics_shapes.h"\n'},
     'src/platform/physics/include/platform/physics/world.h:2: #include "../../../physics_shapes.h" -> '
     "src/platform/physics/physics_shapes.h: a public header of physics includes no private header", {}),
    ("a game folder includes one it does not use",
     {"src/play/menu_link.cpp": '#include "menu/menu.h"\n', "src/menu/menu.h": "#pragma once\n"},
     'src/play/menu_link.cpp:1: #include "menu/menu.h" -> src/menu/menu.h: game_play does not use game_menu', {}),
    ("the folders of one game target include each other",
     {TOP_CMAKE: FAKE_TOP_CMAKE.replace("platform::physics)", "platform::physics FOLDERS play extra)"),
      "src/extra/extra.h": '#pragma once\n#include "play/scene_wiring.h"\n',
      "src/play/uses_extra.cpp": '#include "extra/extra.h"\n'},
     None, {}),
    ("a folder built by two game targets",
     {TOP_CMAKE: FAKE_TOP_CMAKE + "rr_game_target(more USES platform::core game_play FOLDERS menu)\n"},
     f"{TOP_CMAKE}:5: src/menu is built by both game_menu and game_more", {}),
    ("the README's block disagrees with CMake",
     {README: FAKE_README}, f"{README}:5: the block generated from CMake differs", {"keep_readme": True}),
    ("a library wrapped by two subsystems without an exception",
     {PLATFORM_CMAKE: FAKE_PLATFORM_CMAKE.replace("PkgConfig::BULLET", "PkgConfig::BULLET SQLite::SQLite3")},
     f"{PLATFORM_CMAKE}:4: SQLite is wrapped by base and physics", {}),
    ("a library wrapped by two subsystems with an exception passes",
     {PLATFORM_CMAKE: FAKE_PLATFORM_CMAKE.replace("PkgConfig::BULLET", "PkgConfig::BULLET SQLite::SQLite3")},
     None, {"exceptions": FAKE_EXCEPTIONS + [Exemption("wrap", "physics", "SQLite", "a test")]}),
    ("an exception that no longer applies",
     {}, "EXCEPTIONS: (include, bench/*, Bullet) is stale",
     {"exceptions": FAKE_EXCEPTIONS + [Exemption("include", "bench/*", "Bullet", "a test")]}),
]


def self_test():
    """Each case, in a small tree of its own, gives exactly the error it expects."""
    started = time.monotonic()
    failures = 0
    for what, files, expected, options in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as root:
            root = os.path.realpath(root)
            tree = {PLATFORM_CMAKE: FAKE_PLATFORM_CMAKE, TOP_CMAKE: FAKE_TOP_CMAKE, README: FAKE_README}
            tree.update(FAKE_FILES)
            tree.update(files)
            for rel, text in tree.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            exceptions = options.get("exceptions", FAKE_EXCEPTIONS)
            if not options.get("keep_readme"):
                write_readme(root, Layering(root, exceptions))
            build = None
            if "build" in options:
                build = os.path.join(root, "build")
                os.makedirs(build)
                with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
                    f.write(options["build"](root))
            errors = Check(root, build, exceptions).run()
            ok = not errors if expected is None else (len(errors) == 1 and errors[0].startswith(expected))
            if not ok:
                failures += 1
                print(f"self-test: {what}: expected {expected or 'no error'!r}, got:")
                for e in errors or ["(no error)"]:
                    print(f"    {e}")
    took = time.monotonic() - started
    print(f"self-test: {len(SELF_TEST_CASES)} cases in {took:.2f} s: "
          + ("each caught as expected" if not failures else f"{failures} wrong"))
    return 1 if failures else 0


# ---------------------------------------------------------------- main

def main(argv):
    parser = argparse.ArgumentParser(description="Checks every #include of the tree against the engine's layering.")
    parser.add_argument("root", nargs="?", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--build", help="a build folder with compile_commands.json, for the build's include roots")
    parser.add_argument("--write-readme", action="store_true", help=f"rewrite the generated block of {README}")
    parser.add_argument("--self-test", action="store_true", help="check the check on small trees of its own")
    args = parser.parse_args(argv[1:])
    if args.self_test:
        return self_test()
    if args.write_readme:
        changed = write_readme(args.root, Layering(os.path.realpath(args.root), EXCEPTIONS))
        print(f"{README}: " + ("block rewritten from CMake" if changed else "block already what CMake says"))
        return 0
    check = Check(args.root, args.build)
    errors = check.run()
    for e in errors:
        print(e)
    for n in check.notes:
        print(f"note: {n}")
    print(f"seal check: {len(errors)} fault(s) in {len(check.files)} files" if errors else
          f"seal check: every include of {len(check.files)} files keeps to the layering")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

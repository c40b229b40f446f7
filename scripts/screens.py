#!/usr/bin/env python3
"""A tour of every screen in the desktop window, upright and sideways, with a
screenshot of each, for a person to look at.

    xvfb-run -a -s "-screen 0 1600x1600x24" python3 scripts/screens.py [GAME] [--out DIR]

GAME is the built game (default build/bin/ragdoll-rush); the pictures go to
DIR (default screens/ in the working folder), named "<w>x<h> <nn> <screen>.png".
The window is 390x844 and then 844x390, each from a fresh data folder, so the
first start's privacy question and the first race's hint show. Buttons are
pressed by a tap on their middle, as a finger does; the robot player races
to a result, and the lose panel is called up through the game manager. The
tour of the page is tests/web/screens.mjs.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile


class Game:
    def __init__(self, game, width, height, shots):
        self.data = tempfile.mkdtemp(prefix="rr-screens-")
        self.shots = shots
        self.label = f"{width}x{height}"
        self.count = 0
        args = [game, "--drive", "--width", str(width), "--height", str(height), "--data-dir", self.data,
                "--shots-dir", shots]
        env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)

    def ask(self, cmd):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            sys.exit(f"the game ended at {cmd}")
        return json.loads(line)

    def step(self, seconds):
        self.ask({"cmd": "step", "seconds": seconds})

    def live(self, path):
        return self.ask({"cmd": "get", "ref": "path:" + path}).get("live", False)

    def tap(self, path, then=0.1):
        a = self.ask({"cmd": "tap", "ref": "path:" + path, "touch": True})
        if not a.get("ok"):
            print(f"  ({self.label}) no tap on {path}: {a.get('error')}")
        self.step(then)

    def shot(self, name):
        self.count += 1
        file = f"{self.label} {self.count:02d} {name}.png"
        a = self.ask({"cmd": "screenshot", "file": file})
        print(f"  {file}" if a.get("ok") else f"  {file}: {a.get('error')}")

    # A full-screen ad or the privacy question: pictured, then closed.
    def covers(self, name):
        for ad, what in (("decline", "privacy question"), ("close", "ad")):
            if self.ask({"cmd": "pointer", "phase": "move", "ad": ad, "touch": True}).get("ok"):
                self.shot(f"{name}, {what}")
                self.ask({"cmd": "tap", "ad": ad, "touch": True})
                self.step(0.2)
                return

    def call(self, op):
        self.ask({"cmd": "call", "ref": "GameManager_AR", "op": op})

    def quit(self):
        self.ask({"cmd": "quit"})
        self.proc.wait(timeout=30)


def tour(g):
    g.step(4)
    g.covers("start")
    for _ in range(40):
        if g.live("UI/MainMenu/Offer"):
            break
        g.step(0.25)
    g.shot("main menu")
    g.tap("UI/MainMenu/Settings")
    g.shot("settings over the main menu")
    g.tap("UI/Settings/Back")
    g.ask({"cmd": "key", "key": "escape"})
    g.step(0.1)
    g.shot("quit question")
    g.tap("UI/Exit/Cancel")
    g.tap("UI/MainMenu/Characters", then=0.3)
    g.shot("loading")
    g.step(6)
    g.shot("character selection")
    g.tap("UI/CharacterSelection/Back")
    g.tap("UI/MainMenu/Play", then=6)
    g.shot("course selection")
    g.tap("UI/CourseSelection/Card_1", then=7)
    g.shot("course intro")
    g.tap("UI/Skip", then=0.3)
    g.covers("skip")
    g.step(0.5)
    g.shot("race, first time")
    g.step(4.5)
    g.shot("race")
    g.tap("UI/GamePlay/Pause")
    g.covers("pause")
    g.shot("pause")
    # The robot races the course from its start to the win panel.
    g.tap("UI/Pause/Retry", then=0.5)
    g.ask({"cmd": "autoplay", "on": True, "skip_intro": True})
    for _ in range(120):
        g.step(1)
        g.covers("race")
        if g.live("UI/Win") or g.live("UI/Lose"):
            break
    g.ask({"cmd": "autoplay", "on": False})
    g.step(0.5)
    g.shot("result, raced by the robot")
    g.tap("UI/Win/Retry" if g.live("UI/Win") else "UI/Lose/Retry", then=7)
    g.tap("UI/Skip", then=0.3)
    g.covers("retry")
    g.step(3)
    g.call("Level_Lose_panel_fun")
    g.step(1.5)
    g.covers("lose")
    g.shot("lose")
    g.tap("UI/Lose/Home", then=6)
    g.covers("home")
    g.shot("main menu again")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("game", nargs="?", default="build/bin/ragdoll-rush")
    p.add_argument("--out", default="screens")
    a = p.parse_args()
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    for w, h in ((390, 844), (844, 390)):
        print(f"{w}x{h}:")
        g = Game(a.game, w, h, out)
        tour(g)
        g.quit()


if __name__ == "__main__":
    main()

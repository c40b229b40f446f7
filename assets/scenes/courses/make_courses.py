#!/usr/bin/env python3
"""Lays out the ten courses and writes their scene files.

Writes, next to this script: course_parts.json (the shared track pieces,
obstacles and hazards as templates, and the "CourseTemplates" prefabs),
Course_1.json .. Course_10.json (one template "Course_N" each) and wiring.json
(the "CourseWiring" template: the game manager's per-course arrays). The scene
files are what the game reads; change the layouts here and run it again:

    python3 make_courses.py [output folder]

Coordinates: +z runs along the course, y is up, metres. GamePlay places
Course_N at x = (N - 1) * 300, which the world points of the moving blocks
include.
"""
import json, math, os, sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
SPACING = 300.0  # GamePlay places Course_N at x = (N-1) * SPACING

def r(v):
    v = round(v, 3)
    return int(v) if v == int(v) else v

def vec(*a):
    return [r(x) for x in a]

# ---------------------------------------------------------------- formatting
def dump(v, ind=0):
    """JSON with one object per line where it stays short, arrays of numbers inline."""
    pad = "  " * ind
    s = json.dumps(v, separators=(", ", ": "))
    if len(s) + len(pad) <= 118:
        return s
    if isinstance(v, dict):
        items = [pad + "  " + json.dumps(k) + ": " + dump(x, ind + 1).lstrip() for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(v, list):
        items = [pad + "  " + dump(x, ind + 1).lstrip() for x in v]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return s

def write(name, doc):
    with open(os.path.join(OUT, name), "w") as f:
        f.write(dump(doc) + "\n")

# ---------------------------------------------------------------- shared parts
C_RAMP = [0.3, 0.72, 0.55]
C_RAIL = [0.96, 0.96, 0.96]
C_HAZARD = [0.92, 0.2, 0.2]
C_STEEL = [0.55, 0.58, 0.62]
C_YELLOW = [0.98, 0.78, 0.12]
C_ORANGE = [0.98, 0.5, 0.12]

def mr(shape, size, color, **kw):
    d = {"type": "MeshRenderer", "shape": shape, "size": size, "color": color}
    d.update(kw)
    return d

def kinematic():
    return {"type": "RigidBody", "is_kinematic": True}

SWING_L = 3.6          # pendulum arm, pivot 4.6 m above the floor
SWEEP_L = 5.5          # sweeper arm, pivot 6.5 m above the floor
def down_dir_x(angle):  # arm direction that hangs straight down when the X angle is -75
    a = math.radians(angle)
    return (0.0, -math.cos(a), -math.sin(a))
def down_dir_z(angle):
    a = math.radians(angle)
    return (math.sin(a), -math.cos(a), 0.0)

dx = down_dir_x(75)
dz = down_dir_z(75)

TEMPLATES = {
    # Track pieces are unit shapes sized by the instance's "scale".
    "Ramp": {"name": "Ramp", "components": [
        mr("ramp", [1, 1, 1], C_RAMP),
        {"type": "MeshCollider", "shape": "ramp", "size": [1, 1, 1]}]},
    "Rail": {"name": "Rail", "components": [mr("box", [1, 1, 1], C_RAIL), {"type": "BoxCollider", "size": [1, 1, 1]}]},
    # Loses the course when the player's character drops into it.
    "FailZone": {"name": "FailZone", "components": [
        {"type": "BoxCollider", "is_trigger": True, "size": [1, 1, 1]}, {"type": "Fall_Collider_Fail"}]},
    # Removes capsules and rolling balls that reach it.
    "CapsuleBin": {"name": "CapsuleBin", "components": [
        {"type": "BoxCollider", "is_trigger": True, "size": [1, 1, 1]},
        {"type": "Destory_object", "isFriction_remover": False}]},
    # Capsules that roll over it lose their grip and slide on with the default friction.
    "FrictionStrip": {"name": "FrictionStrip", "components": [
        {"type": "BoxCollider", "is_trigger": True, "size": [1, 1, 1]},
        {"type": "Destory_object", "isFriction_remover": True}]},

    # A red pad that knocks the player over once per run.
    "Trap": {"name": "Trap", "components": [
        mr("box", [2, 0.1, 2], C_HAZARD, emissive=True, pattern="checks"),
        {"type": "BoxCollider", "is_trigger": True, "size": [2, 1.4, 2], "center": [0, 0.7, 0]},
        {"type": "fall_collider"}]},
    # A crate that bursts into pieces when the player runs into it.
    "Crate": {"name": "Crate", "components": [
        mr("box", [1.2, 1.2, 1.2], [0.72, 0.5, 0.28]),
        {"type": "BoxCollider", "is_trigger": True, "size": [1.2, 1.2, 1.2]},
        {"type": "destroy", "cubes": ["Templates/Plank", "Templates/Plank", "Templates/Plank", "Templates/Plank"]}],
        },

    # A ball on an arm that swings along the course (about X, -30..-120 degrees).
    "SwingBall": {"name": "SwingBall", "children": [
        {"name": "Beam", "position": [0, 4.6, 0], "components": [mr("box", [9.4, 0.3, 0.3], C_STEEL)]},
        {"name": "Post_L", "position": [-4.6, 1.1, 0], "components": [mr("cylinder", [0.3, 7.0, 0.3], C_STEEL)]},
        {"name": "Post_R", "position": [4.6, 1.1, 0], "components": [mr("cylinder", [0.3, 7.0, 0.3], C_STEEL)]},
        {"name": "Pendulum", "position": [0, 4.6, 0], "rotation": [-75, 0, 0],
         "components": [{"type": "Rotate_balls", "currentEulerAngles": [-75, 0, 0], "x": -1}],
         "children": [
             {"name": "Arm", "position": vec(*(c * SWING_L / 2 for c in dx)), "rotation": [75, 0, 0],
              "components": [mr("cylinder", [0.12, SWING_L, 0.12], C_STEEL)]},
             {"name": "Ball", "position": vec(*(c * SWING_L for c in dx)), "components": [
                 mr("sphere", [1.4, 1.4, 1.4], C_HAZARD, pattern="stripes"),
                 {"type": "SphereCollider", "radius": 0.7},
                 {"type": "fall_collider_Balls"}]}]}]},

    # A paddle on a long arm that sweeps slowly across the course (about Z).
    "Sweeper": {"name": "Sweeper", "children": [
        {"name": "Beam", "position": [0, 6.8, 0.4], "components": [mr("box", [9.4, 0.3, 0.3], C_STEEL)]},
        {"name": "Axle", "position": [0, 6.5, 0.25], "rotation": [90, 0, 0],
         "components": [mr("cylinder", [0.35, 0.5, 0.35], C_STEEL)]},
        {"name": "Post_L", "position": [-4.6, 2.2, 0.4], "components": [mr("cylinder", [0.3, 9.2, 0.3], C_STEEL)]},
        {"name": "Post_R", "position": [4.6, 2.2, 0.4], "components": [mr("cylinder", [0.3, 9.2, 0.3], C_STEEL)]},
        {"name": "Arm", "position": [0, 6.5, 0], "rotation": [0, 0, -75],
         "components": [{"type": "Fan_rotation", "currentEulerAngles": [0, 0, -75], "z": -1}],
         "children": [
             {"name": "Rod", "position": vec(*(c * SWEEP_L / 2 for c in dz)), "rotation": [0, 0, 75],
              "components": [mr("cylinder", [0.15, SWEEP_L, 0.15], C_STEEL)]},
             {"name": "Paddle", "position": vec(*(c * SWEEP_L for c in dz)), "rotation": [0, 0, 75], "components": [
                 mr("box", [0.4, 1.4, 2.2], C_ORANGE, pattern="stripes"),
                 {"type": "BoxCollider", "is_trigger": True, "size": [0.6, 1.4, 2.2]},
                 {"type": "fall_collider"}]}]}]},

    # Two crossed blades spinning across the course; every touch knocks the player over.
    "Windmill": {"name": "Windmill", "children": [
        {"name": "Hub", "position": [0, 3.4, 0.4], "rotation": [90, 0, 0],
         "components": [mr("cylinder", [0.6, 0.3, 0.6], C_STEEL)]},
        {"name": "Beam", "position": [0, 3.4, 0.7], "components": [mr("box", [9.4, 0.3, 0.3], C_STEEL)]},
        {"name": "Post_L", "position": [-4.6, 0.5, 0.7], "components": [mr("cylinder", [0.3, 6.0, 0.3], C_STEEL)]},
        {"name": "Post_R", "position": [4.6, 0.5, 0.7], "components": [mr("cylinder", [0.3, 6.0, 0.3], C_STEEL)]},
        {"name": "Rotor", "position": [0, 3.4, 0], "components": [{"type": "rotatescr", "speed": 1}],
         "children": [
             {"name": "Blade_0", "components": [
                 mr("box", [0.4, 6.2, 0.4], C_YELLOW, pattern="stripes"), {"type": "BoxCollider", "size": [0.4, 6.2, 0.4]},
                 kinematic(), {"type": "fall_collider_capsule"}]},
             {"name": "Blade_1", "components": [
                 mr("box", [6.2, 0.4, 0.4], C_YELLOW, pattern="stripes"), {"type": "BoxCollider", "size": [6.2, 0.4, 0.4]},
                 kinematic(), {"type": "fall_collider_capsule"}]}]}]},

    # A block that slides 5 m along +X and back at 4 m/s, pushing whoever stands in its way.
    "Slider": {"name": "Slider", "components": [
        mr("box", [2, 1.2, 1.2], C_YELLOW, pattern="checks"), {"type": "BoxCollider", "size": [2, 1.2, 1.2]},
        kinematic(), {"type": "cubesScript"}]},
    # A block that moves between two world points (set per instance).
    "Piston": {"name": "Piston", "components": [
        mr("box", [3, 1.4, 1.4], C_ORANGE, pattern="checks"), {"type": "BoxCollider", "size": [3, 1.4, 1.4]},
        kinematic(), {"type": "cubes2Script", "speed": 0.5}, {"type": "fall_collider_capsule"}]},
    # A wall that rises out of the floor and sinks back, between two world
    # points set per instance; whoever stands on it is lifted, nobody is crushed.
    "Gate": {"name": "Gate", "components": [
        mr("box", [3, 1.5, 0.8], C_STEEL), {"type": "BoxCollider", "size": [3, 1.5, 0.8]},
        kinematic(), {"type": "cubes2Script1", "speed": 0.4}]},
    # A ball that trails its lure (lerpTest draws it towards "b").
    "Chaser": {"name": "Chaser", "components": [
        mr("sphere", [1.2, 1.2, 1.2], C_HAZARD, pattern="dots"), {"type": "SphereCollider", "radius": 0.6},
        {"type": "lerpTest", "speed": 1.5, "move": True}, {"type": "fall_collider_Balls"}]},
    # Rolls a ball down the course every 5 s (ballz counts 300 frames).
    "BallLauncher": {"name": "BallLauncher", "components": [
        mr("cylinder", [1.8, 0.4, 1.8], C_STEEL),
        {"type": "ballz", "balls": "Templates/RollingBall", "timebtwaves": 3, "point": "./Muzzle"}],
        "children": [{"name": "Muzzle", "position": [0, 1.2, -1.2]}]},

    # The finish: the line decides the race when a character leaves it.
    "Finish": {"name": "Finish", "children": [
        {"name": "Line", "components": [
            {"type": "BoxCollider", "is_trigger": True, "size": [8, 4, 1], "center": [0, 2, 0]},
            {"type": "Win_collider"}]},
        {"name": "Banner", "position": [0, 4.2, 0],
         "components": [mr("box", [8.4, 0.5, 0.3], [1, 1, 1], emissive=True)]},
        {"name": "Post_L", "position": [-4.2, 2.1, 0], "components": [mr("cylinder", [0.3, 4.2, 0.3], C_YELLOW)]},
        {"name": "Post_R", "position": [4.2, 2.1, 0], "components": [mr("cylinder", [0.3, 4.2, 0.3], C_YELLOW)]},
        # Looks back at the line from over the end of the course, high above
        # the racers that gather at the target past the line.
        {"name": "WinCamera", "active": False, "position": [0, 5.5, 12], "rotation": [20, 180, 0],
         "components": [{"type": "Camera", "depth": 3}]},
        {"name": "WinParticles", "active": False, "position": [0, 0.2, 0],
         "components": [{"type": "ParticleEmitter", "burst": 200, "rate": 60, "duration_s": 3}]}]},

    # The start arch over the spawn points (nothing to bump into).
    "StartArch": {"name": "StartArch", "children": [
        {"name": "Banner", "position": [0, 4.2, 0], "components": [mr("box", [8.4, 0.5, 0.3], C_ORANGE, emissive=True)]},
        {"name": "Post_L", "position": [-4.2, 2.1, 0], "components": [mr("cylinder", [0.3, 4.2, 0.3], C_STEEL)]},
        {"name": "Post_R", "position": [4.2, 2.1, 0], "components": [mr("cylinder", [0.3, 4.2, 0.3], C_STEEL)]}]},

    "FlyOver": {"name": "FlyOver", "active": False, "components": [
        {"type": "Camera", "depth": 2},
        {"type": "PathMover", "look_at": "../PlayerSpawn"}]},
}

# Floor colours: each course is laid in one of these, alternating two shades.
THEMES = {
    "Sky": ([0.35, 0.6, 0.85], [0.5, 0.72, 0.92]),
    "Mint": ([0.3, 0.7, 0.6], [0.45, 0.8, 0.7]),
    "Sand": ([0.9, 0.68, 0.4], [0.96, 0.8, 0.55]),
    "Dusk": ([0.55, 0.45, 0.8], [0.68, 0.58, 0.9]),
}
for theme, (a, b) in THEMES.items():
    for suffix, col in (("", a), ("B", b)):
        TEMPLATES["Floor" + theme + suffix] = {"name": "Floor", "components": [
            mr("box", [1, 1, 1], col), {"type": "BoxCollider", "size": [1, 1, 1]}]}

TEMPLATES["CourseTemplates"] = {
    "name": "Templates", "active": False, "children": [
        # Released by each course's spawner every 5 s.
        {"name": "Capsule", "tag": "Capsule", "components": [
            mr("capsule", [0.8, 2.0, 0.8], [0.9, 0.3, 0.6], pattern="rings"),
            {"type": "MeshCollider", "shape": "capsule", "size": [0.8, 2.0, 0.8], "has_material": True,
             "friction": 0.9, "bounciness": 0.1},
            {"type": "RigidBody", "mass": 8},
            {"type": "fall_collider_capsule"}]},
        # Made by the ball launchers; pushed back along the course. Tagged like
        # the capsules so that the bins and the course clean-up take them away.
        {"name": "RollingBall", "tag": "Capsule", "components": [
            mr("sphere", [1.2, 1.2, 1.2], [0.95, 0.35, 0.1], pattern="dots"),
            {"type": "SphereCollider", "radius": 0.6, "has_material": True, "friction": 0.6, "bounciness": 0.1},
            {"type": "RigidBody", "mass": 5, "angular_damping": 0.1},
            {"type": "ballforward", "speed": 240, "speed2": 600},
            {"type": "fall_collider_Balls"}]},
        # A piece of a burst crate.
        {"name": "Plank", "tag": "Capsule", "components": [
            mr("box", [0.9, 0.2, 0.3], [0.72, 0.5, 0.28]),
            {"type": "MeshCollider", "shape": "box", "size": [0.9, 0.2, 0.3]},
            {"type": "RigidBody", "mass": 1}]}]}

write("course_parts.json", {"templates": TEMPLATES})

# ---------------------------------------------------------------- course builder
class Course:
    def __init__(self, n, width):
        self.n = n
        self.ox = (n - 1) * SPACING
        self.W = width
        self.children = []
        self.track = []
        self.obstacles = []
        self.z = 4.0       # front edge of the track built so far
        self.y = 0.0       # its floor height
        self.cx = 0.0      # and the x of its middle (the track can step sideways)
        self.bends = [(0.0, 0.0)]  # (z, cx) where the middle moves, for the fly-over
        self.counts = {}
        self.boxes = []    # fall_collider objects (paths from the course root)
        self.spheres = []  # fall_collider_Balls objects
        self.footprints = []
        self.capsule_ramp = None
        self.alt = False
        self.floor_t = "Floor" + ("Sky", "Sky", "Sky", "Mint", "Mint", "Mint", "Sand", "Sand", "Dusk", "Dusk")[n - 1]

    def name(self, base):
        k = self.counts.get(base, 0)
        self.counts[base] = k + 1
        return "%s_%d" % (base, k)

    def floor(self, z0, z1, y, w, cx=None, rails=True, gaps=()):
        cx = self.cx if cx is None else cx
        t = self.floor_t + ("B" if self.alt else "")
        self.alt = not self.alt
        self.track.append({"name": self.name("Floor"), "template": t,
                           "position": vec(cx, y - 0.5, (z0 + z1) / 2), "scale": vec(w, 1, z1 - z0)})
        self.footprints.append((cx - w / 2, cx + w / 2, z0, z1, y))
        if not rails:
            return
        for side in (-1, 1):
            # Openings where a moving block passes out over the edge.
            cuts = sorted((a, b) for s, a, b in gaps if s == side)
            za = z0
            pieces = []
            for a, b in cuts:
                if a > za:
                    pieces.append((za, a))
                za = max(za, b)
            if z1 > za:
                pieces.append((za, z1))
            for a, b in pieces:
                self.track.append({"name": self.name("Rail"), "template": "Rail",
                                   "position": vec(cx + side * (w / 2 - 0.15), y + 0.5, (a + b) / 2),
                                   "scale": vec(0.3, 1, b - a)})

    def gap(self, side, za, zb):
        self.gaps.append((side, za, zb))

    def wall(self, z, y, w, cx=None):
        cx = self.cx if cx is None else cx
        self.track.append({"name": self.name("Rail"), "template": "Rail",
                           "position": vec(cx, y + 0.5, z), "scale": vec(w, 1, 0.3)})

    def flat(self, length, obs=(), w=None, rails=True):
        w = w or self.W
        z0 = self.z
        self.gaps = []
        for o in obs:
            o(self, z0, self.y)
        self.floor(z0 - 0.05, z0 + length, self.y, w, None, rails, self.gaps)
        self.z += length
        return z0

    def ramp(self, length, rise, w=None, rails=True):
        w = w or self.W
        z0, y0 = self.z, self.y
        y1 = y0 + rise
        h = abs(rise)
        ent = {"name": self.name("Ramp"), "template": "Ramp",
               "position": vec(self.cx, min(y0, y1) + h / 2, z0 + length / 2), "scale": vec(w, h, length)}
        if rise < 0:
            ent["rotation"] = [0, 180, 0]
        self.track.append(ent)
        self.footprints.append((self.cx - w / 2, self.cx + w / 2, z0, z0 + length, max(y0, y1)))
        if rails:
            ang = -math.degrees(math.atan2(rise, length))
            ln = math.hypot(length, rise)
            for side in (-1, 1):
                self.track.append({"name": self.name("Rail"), "template": "Rail",
                                   "position": vec(self.cx + side * (w / 2 - 0.15), (y0 + y1) / 2 + 0.5,
                                                   z0 + length / 2),
                                   "rotation": vec(ang, 0, 0), "scale": vec(0.3, 1, ln + 0.3)})
        self.z += length
        self.y = y1
        return z0, y0

    def stairs(self, steps, rise=0.25, run=1.0, w=None):
        w = w or self.W
        z0, y0 = self.z, self.y
        for k in range(1, steps + 1):
            top = y0 + rise * k
            zs = z0 + run * (k - 1)
            self.track.append({"name": self.name("Step"), "template": self.floor_t + ("B" if k % 2 else ""),
                               "position": vec(self.cx, top - 0.5, zs + run / 2), "scale": vec(w, 1, run)})
        self.footprints.append((self.cx - w / 2, self.cx + w / 2, z0, z0 + steps * run, y0 + rise * steps))
        ln = steps * run
        ang = -math.degrees(math.atan2(rise * steps, ln))
        for side in (-1, 1):
            self.track.append({"name": self.name("Rail"), "template": "Rail",
                               "position": vec(self.cx + side * (w / 2 - 0.15), y0 + rise * steps / 2 + 0.75,
                                               z0 + ln / 2),
                               "rotation": vec(ang, 0, 0), "scale": vec(0.3, 1, math.hypot(ln, rise * steps) + 0.3)})
        self.z += ln
        self.y = y0 + rise * steps

    def jog(self, length, dx):
        """A wide square of floor on which the track steps dx sideways."""
        W, z0, y, a = self.W, self.z, self.y, self.cx
        b = a + dx
        lo, hi = min(a, b) - W / 2, max(a, b) + W / 2
        self.floor(z0 - 0.05, z0 + length, y, hi - lo, (lo + hi) / 2)
        # Walls along the parts of the back and front edges that lead nowhere.
        back = (a + W / 2, hi) if dx > 0 else (lo, a - W / 2)
        front = (lo, b - W / 2) if dx > 0 else (b + W / 2, hi)
        for (x0, x1), z in ((back, z0 + 0.1), (front, z0 + length - 0.15)):
            self.wall(z, y, x1 - x0, (x0 + x1) / 2)
        self.bends.append((z0 + length / 2, b))
        self.cx = b
        self.z += length

    def capsule_ramp_up(self, length, rise):
        """The uphill stretch down which the spawner's capsules roll."""
        z0, y0 = self.ramp(length, rise)
        zc = z0 + 0.8 * length
        yc = y0 + rise * 0.8 + 1.2
        # Lying across the ramp (2 m long) and clear of the rails, so they roll straight down.
        xd = min(2.0, self.W / 2 - 0.3 - 1.0 - 0.3)
        x = self.cx
        self.capsule_ramp = [vec(x, yc, zc), vec(x - xd, yc, zc), vec(x + xd, yc, zc)]
        # Dropped capsules fall through it and lose their grip at once, so that
        # one that lands turned along the slope still slides down.
        self.obstacles.append({"name": "FrictionStrip", "template": "FrictionStrip",
                               "position": vec(x, y0 + rise * 0.8 + 0.8, zc), "scale": vec(self.W, 3, 1.4)})
        # Before the ramp: capsules that roll all the way down are taken away.
        self.obstacles.append({"name": self.name("CapsuleCatcher"), "template": "CapsuleBin",
                               "position": vec(x, y0 + 1.2, z0 - 1.6), "scale": vec(self.W + 2, 2.4, 3.2)})

    def add(self, ent):
        self.obstacles.append(ent)
        return ent["name"]

    def build(self, tail=12.0):
        W = self.W
        # Finish platform: the line 2 m in, the racers' target 5 m past the line.
        z0 = self.z
        self.floor(z0 - 0.05, z0 + tail, self.y, W)
        self.wall(z0 + tail - 0.15, self.y, W)
        xf = self.cx
        zf = z0 + 2
        ztarget = zf + 5
        self.z += tail
        end_z = self.z
        y_end = self.y
        # Start platform behind the spawn points.
        self.floor(-6, 4, 0.0, W, 0.0)
        self.wall(-5.85, 0.0, W, 0.0)

        xs = [f[0] for f in self.footprints] + [f[1] for f in self.footprints]
        xmin, xmax = min(xs) - 8, max(xs) + 8
        zmin, zmax = -6 - 8, end_z + 8
        low = min(f[4] for f in self.footprints)
        ch = self.children
        ch.append({"name": "PlayerSpawn", "position": [0, 0.5, 0]})
        spawns = []
        sx = min(2.4, W / 2 - 0.9)
        for i, (x, z) in enumerate([(-sx, -2), (sx, -2), (-sx / 2, -3.8), (sx / 2, -3.8), (-sx, -4.6), (sx, -4.6)]):
            spawns.append({"name": "Spawn_%d" % i, "position": vec(x, 0.5, z)})
        ch.append({"name": "RacerSpawns", "children": spawns})
        ch.append({"name": "Target", "position": vec(xf, y_end + 0.5, ztarget)})
        # The arches' posts stand at the sides of this course's track.
        arch = [{"name": "Post_L", "position": vec(-W / 2 - 0.2, 2.1, 0)},
                {"name": "Post_R", "position": vec(W / 2 + 0.2, 2.1, 0)},
                {"name": "Banner", "scale": vec((W + 0.4) / 8.4, 1, 1)}]
        ch.append({"name": "Finish", "template": "Finish", "position": vec(xf, y_end, zf),
                   "children": arch})
        ch.append({"name": "StartArch", "template": "StartArch", "position": [0, 0, 2.5], "children": arch})
        # Fly-over: from above the finish back along the course to behind the start.
        length = end_z
        def mid_at(zz):
            return [cx for bz, cx in self.bends if bz <= zz][-1]
        # How far the frames over the track reach above their own origin: the
        # windmills' blade tips, the swings' and sweepers' top beams.
        frame_top = {"Windmill": 6.5, "SwingBall": 4.75, "Sweeper": 6.95}
        def frames_top(z0, z1):
            # The highest frame over the track between z0 and z1.
            tops = [o["position"][1] + frame_top[o["template"]] for o in self.obstacles
                    if o.get("template") in frame_top and z0 - 4 <= o["position"][2] <= z1 + 4]
            return max(tops, default=0.0)
        k = 3 if length < 120 else 4
        zs = [end_z + 6] + [end_z * (1 - i / k) for i in range(1, k)] + [-8]
        pts = [vec(xf, y_end + 10, zs[0])]
        for i in range(1, k):
            # The legs either side of a place pass 1.5 m over the frames below them.
            y = max(8.0, frames_top(zs[i + 1], zs[i - 1]) + 1.5)
            pts.append(vec(mid_at(zs[i]) + (7 if i % 2 else -7), y, zs[i]))
        # The last leg comes down over the start arch's banner to behind the start.
        pts.append(vec(0, 5.5, -8))
        # Starting no lower than the first leg's far end, the camera looks down
        # past the frames near the finish rather than along their beams.
        pts[0][1] = max(pts[0][1], pts[1][1] + 2)
        plen = sum(math.dist(a, b) for a, b in zip(pts, pts[1:]))
        # The camera looks down at the track some way ahead of it (a point
        # that travels with it, ending on the player's start), so the gantries
        # it flies past never stand in the middle of the view for long.
        def ground_at(zz):
            # The middle and top of the floor (the middle of a ramp) under z, from the track pieces.
            best = None
            for t in self.track:
                name, pos, sc = t["name"], t.get("position"), t.get("scale")
                if not pos or not sc or not (name.startswith("Floor") or name.startswith("Ramp")):
                    continue
                if abs(zz - pos[2]) <= sc[2] / 2:
                    top = pos[1] + sc[1] / 2 if name.startswith("Floor") else pos[1]
                    if best is None or top > best[1]:
                        best = (pos[0], top)
            return best if best is not None else (mid_at(zz), 0.0)
        def look_point(zz):
            zz = min(max(zz, 0.0), end_z)
            x, y = ground_at(zz)
            return vec(x, y, zz)
        # Every 12 m of the track, from some way ahead of the first place down to the start.
        z0 = max(0.0, pts[0][2] - 30)
        looks = [look_point(z0 - 12 * i) for i in range(int(z0 // 12) + 1)] + [vec(0, 0.5, 0)]
        qlen = sum(math.dist(a, b) for a, b in zip(looks, looks[1:]))
        ch.append({"name": "FlyOverPath", "children": [{"name": "P%d" % i, "position": p} for i, p in enumerate(pts)]})
        ch.append({"name": "FlyOverLook", "children": [{"name": "Q%d" % i, "position": p} for i, p in enumerate(looks)]})
        ch.append({"name": "FlyOver", "template": "FlyOver", "position": pts[0], "components": [
            {"type": "PathMover", "speed": r(round(plen / 14.0, 1)), "look_at": "./Look",
             "waypoints": ["../FlyOverPath/P%d" % i for i in range(len(pts))]}],
            "children": [{"name": "Look", "components": [
                {"type": "PathMover", "speed": r(round(qlen / 14.0, 2)),
                 "waypoints": ["../../FlyOverLook/Q%d" % i for i in range(len(looks))]}]}]})
        # Capsule drop points above the capsule ramp (entry 0 is never drawn).
        ch.append({"name": "CapsuleDrops", "children": [
            {"name": "Drop_%d" % i, "position": p, "rotation": [0, 0, 90]} for i, p in enumerate(self.capsule_ramp)]})
        ch.append({"name": "Track", "children": self.track})
        ch.append({"name": "Obstacles", "children": self.obstacles})
        # One fail zone under the whole course, deep enough that a ragdoll that
        # lands the character far below still stands it up inside the zone.
        cx, cz = (xmin + xmax) / 2, (zmin + zmax) / 2
        ch.append({"name": "FailZone", "template": "FailZone", "position": vec(cx, low - 3 - 20, cz),
                   "scale": vec(xmax - xmin, 40, zmax - zmin)})
        ch.append({"name": "CapsuleBin", "template": "CapsuleBin", "position": vec(cx, low - 5 - 20, cz),
                   "scale": vec(xmax - xmin + 10, 40, zmax - zmin + 10)})
        root = {"name": "Course_%d" % self.n, "active": False, "components": [
            {"type": "leve_spawner", "Spawn_obj": "Templates/Capsule",
             "Spawn_point": ["./CapsuleDrops/Drop_0", "./CapsuleDrops/Drop_1", "./CapsuleDrops/Drop_2"]},
            {"type": "NavSurface"}], "children": ch}
        return root

# ---------------------------------------------------------------- obstacles
# x and dz are measured from the middle of the track and the start of the stretch.
def trap(x, dz):
    def f(c, z0, y):
        nm = c.name("Trap")
        c.add({"name": nm, "template": "Trap", "position": vec(c.cx + x, y + 0.05, z0 + dz)})
        c.boxes.append("Obstacles/" + nm)
    return f

def crate(x, dz):
    def f(c, z0, y):
        c.add({"name": c.name("Crate"), "template": "Crate", "position": vec(c.cx + x, y + 0.6, z0 + dz)})
    return f

def swing(dz, x=0.0, angle=-75, dirn=-1):
    """The frame spans the track; the pendulum hangs x from its middle."""
    def f(c, z0, y):
        nm = c.name("SwingBall")
        ent = {"name": nm, "template": "SwingBall", "position": vec(c.cx, y, z0 + dz)}
        pend = {"name": "Pendulum"}
        if x:
            pend["position"] = vec(x, 4.6, 0)
        if angle != -75 or dirn != -1:
            pend["rotation"] = [angle, 0, 0]
            pend["components"] = [{"type": "Rotate_balls", "currentEulerAngles": [angle, 0, 0], "x": dirn}]
        if len(pend) > 1:
            ent["children"] = [pend]
        c.add(ent)
        c.spheres.append("Obstacles/%s/Pendulum/Ball" % nm)
    return f

def sweeper(dz, angle=-75, dirn=-1):
    def f(c, z0, y):
        nm = c.name("Sweeper")
        ent = {"name": nm, "template": "Sweeper", "position": vec(c.cx, y, z0 + dz)}
        if angle != -75 or dirn != -1:
            ent["children"] = [{"name": "Arm", "rotation": [0, 0, angle], "components": [
                {"type": "Fan_rotation", "currentEulerAngles": [0, 0, angle], "z": dirn}]}]
        c.add(ent)
        c.boxes.append("Obstacles/%s/Arm/Paddle" % nm)
    return f

def windmill(dz, speed=1.0, x=0.0):
    """The frame spans the track; the rotor turns x from its middle."""
    def f(c, z0, y):
        ent = {"name": c.name("Windmill"), "template": "Windmill", "position": vec(c.cx, y, z0 + dz)}
        kids = []
        rotor = {"name": "Rotor"}
        if x:
            rotor["position"] = vec(x, 3.4, 0)
            kids.append({"name": "Hub", "position": vec(x, 3.4, 0.4)})
        if speed != 1.0:
            rotor["components"] = [{"type": "rotatescr", "speed": speed}]
        if len(rotor) > 1:
            kids.append(rotor)
        if kids:
            ent["children"] = kids
        c.add(ent)
    return f

def slider(dz, chaser=False):
    """Sweeps out over the right edge and back; the rail is open there."""
    def f(c, z0, y):
        x = c.cx + c.W / 2 - 4.3
        c.gap(1, z0 + dz - 1.0, z0 + dz + (3.4 if chaser else 1.0))
        nm = c.name("Slider")
        ent = {"name": nm, "template": "Slider", "position": vec(x, y + 0.6, z0 + dz)}
        if chaser:
            ent["children"] = [{"name": "Lure", "position": [0, 0, 2.6]}]
        c.add(ent)
        if chaser:
            cn = c.name("Chaser")
            c.add({"name": cn, "template": "Chaser", "position": vec(x, y + 0.6, z0 + dz + 2.6),
                   "components": [{"type": "lerpTest", "a": "../" + nm, "b": "../%s/Lure" % nm}]})
            c.spheres.append("Obstacles/" + cn)
    return f

def piston(dz, side=-1, speed=0.5):
    """Slides in from one side to the middle of the course and back (world points)."""
    def f(c, z0, y):
        out = c.cx + side * (c.W / 2 + 0.6)
        inn = c.cx + side * 0.9
        c.gap(side, z0 + dz - 1.0, z0 + dz + 1.0)
        p1 = vec(c.ox + out, y + 0.7, z0 + dz)
        p2 = vec(c.ox + inn, y + 0.7, z0 + dz)
        if side > 0:
            p1, p2 = p2, p1  # opposite pistons close in turn
        c.add({"name": c.name("Piston"), "template": "Piston", "position": vec(out, y + 0.7, z0 + dz),
               "components": [{"type": "cubes2Script", "pos1": p1, "pos2": p2, "speed": speed}]})
    return f

def gate(dz, x=0.0, speed=0.4):
    """Rises from inside the floor to 1.45 m above it and sinks back (world points)."""
    def f(c, z0, y):
        gx = c.cx + x
        p1 = vec(c.ox + gx, y - 0.8, z0 + dz)
        p2 = vec(c.ox + gx, y + 0.7, z0 + dz)
        c.add({"name": c.name("Gate"), "template": "Gate", "position": vec(gx, y - 0.8, z0 + dz),
               "components": [{"type": "cubes2Script1", "pos1": p1, "pos2": p2, "speed": speed}]})
    return f

def launcher(dz, back=24.0, x=0.0):
    """Rolls balls back along the course; a bin `back` metres behind takes them away."""
    def f(c, z0, y):
        c.add({"name": c.name("BallLauncher"), "template": "BallLauncher",
               "position": vec(c.cx + x, y + 0.2, z0 + dz)})
        c.add({"name": c.name("BallCatcher"), "template": "CapsuleBin",
               "position": vec(c.cx, y + 1.2, z0 + dz - back), "scale": vec(c.W + 2, 2.4, 2.0)})
    return f

# ---------------------------------------------------------------- the ten courses
def course1():
    c = Course(1, 8)
    c.flat(14, [trap(-2, 5), crate(2, 10)], rails=False)
    c.capsule_ramp_up(8, 2.4)
    c.flat(12, [swing(6)])
    c.ramp(10, -2.4)
    return c

def course2():
    c = Course(2, 8)
    c.flat(14, [trap(-2, 4), crate(2, 8), crate(-1.5, 11)], rails=False)
    c.flat(10, [slider(5)])
    c.capsule_ramp_up(10, 3)
    c.flat(14, [swing(4, x=-2), swing(10, x=2, angle=-110, dirn=1)])
    c.ramp(12, -3)
    c.flat(6, [trap(1.5, 3)])
    return c

def course3():
    c = Course(3, 8)
    c.flat(12, [trap(-2, 4), crate(2, 8)], rails=False)
    c.jog(8, 3)
    c.ramp(8, 1.5)
    c.flat(14, [swing(3, x=-2), trap(2, 7), swing(11, x=2, angle=-40, dirn=1)])
    c.capsule_ramp_up(10, 3)
    c.flat(12, [slider(4), crate(-2, 9)])
    c.ramp(16, -4.5)
    c.flat(12, [windmill(6, speed=1.3)])
    return c

def course4():
    c = Course(4, 7)
    c.flat(12, [trap(-1.8, 4), trap(1.8, 9)], rails=False)
    c.flat(14, [sweeper(7)])
    c.jog(8, -3)
    c.capsule_ramp_up(10, 3)
    c.flat(16, [piston(4, -1), piston(9, 1), crate(0, 13)])
    c.stairs(6)
    c.flat(12, [windmill(6, speed=1.2)])
    c.ramp(16, -4.5)
    c.flat(10, [swing(5, angle=-50)])
    return c

def course5():
    c = Course(5, 7)
    c.flat(10, [crate(-1.5, 4), crate(1.5, 7)], rails=False)
    c.flat(26, [launcher(19, back=17, x=1.6), gate(8, x=-1.8)])
    c.jog(8, 3.5)
    c.capsule_ramp_up(10, 3)
    c.flat(14, [swing(4, x=-1.8), swing(10, x=1.8, angle=-100, dirn=1)])
    c.flat(12, [gate(4, x=-1.8, speed=0.5), gate(9, x=1.8, speed=0.3)])
    c.ramp(12, -3)
    c.flat(14, [sweeper(7, angle=-100, dirn=1), trap(-2, 12)])
    return c

def course6():
    c = Course(6, 7)
    c.flat(8, [crate(-1.5, 4), crate(1.5, 6)], rails=False)
    c.flat(12, [slider(6, chaser=True)])
    c.jog(8, -3)
    c.flat(14, [windmill(4, x=-1.5), windmill(10, speed=1.2, x=1.5)])
    c.capsule_ramp_up(10, 3)
    c.flat(16, [sweeper(8)])
    c.stairs(5)
    c.flat(16, [piston(6, 1, 0.6), piston(11, -1, 0.6), trap(0, 14)])
    c.jog(8, 3)
    c.ramp(16, -4.25)
    c.flat(14, [swing(4, x=-1.8, angle=-40, dirn=1), swing(10, x=1.8), crate(0, 12)])
    return c

def course7():
    c = Course(7, 6)
    c.flat(12, [trap(-1.5, 4), slider(8)])
    c.flat(14, [windmill(7, speed=1.4)])
    c.jog(7, 3)
    c.flat(10, [], w=2.6, rails=False)          # a narrow bridge
    c.flat(14, [swing(4, x=-1.5, angle=-110, dirn=1), swing(10, x=1.5, angle=-40, dirn=-1)])
    c.capsule_ramp_up(10, 3)
    c.flat(16, [gate(5, x=1.5, speed=0.5), piston(11, -1, 0.5)])
    c.flat(8, [], w=2.6, rails=False)
    c.flat(14, [sweeper(7, angle=-40, dirn=-1), crate(-1.5, 12)])
    c.ramp(12, -3)
    c.flat(14, [slider(5, chaser=True)])
    return c

def course8():
    c = Course(8, 6)
    c.flat(12, [crate(-1.5, 3), crate(1.5, 5), trap(-1.5, 9)], rails=False)
    c.flat(12, [windmill(6)])
    c.jog(7, -3)
    c.flat(24, [launcher(21, back=19, x=1.7)])
    c.flat(14, [swing(4, x=-1.5, angle=-100, dirn=1), swing(10, x=1.5)])
    c.capsule_ramp_up(10, 3)
    c.flat(14, [piston(4, -1, 0.6), piston(9, 1, 0.6)])
    c.flat(10, [], w=2.6, rails=False)
    c.jog(7, 3)
    c.stairs(6)
    c.flat(16, [sweeper(8, angle=-110, dirn=1), trap(1.8, 14)])
    c.ramp(16, -4.5)
    c.flat(16, [gate(4, x=-1.5, speed=0.5), gate(10, x=1.5, speed=0.6), slider(13)])
    c.flat(10, [windmill(5, speed=1.5)])
    return c

def course9():
    c = Course(9, 6)
    c.flat(12, [trap(-1.5, 3), trap(1.5, 8), crate(0, 10)], rails=False)
    c.flat(16, [windmill(4, x=-1.2), windmill(11, speed=1.3, x=1.2)])
    c.flat(10, [], w=2.4, rails=False)
    c.jog(7, 3.5)
    c.capsule_ramp_up(10, 3)
    c.flat(18, [sweeper(6), swing(13, angle=-40, dirn=1)])
    c.flat(24, [launcher(22, back=20, x=1.7)])
    c.flat(12, [slider(6, chaser=True)])
    c.jog(7, -3.5)
    c.stairs(6)
    c.flat(14, [piston(4, 1, 0.7), gate(8, x=-1.5, speed=0.6), piston(12, -1, 0.7)])
    c.flat(10, [], w=2.4, rails=False)
    c.ramp(16, -4.5)
    c.flat(12, [swing(4, x=-1.5), swing(9, x=1.5, angle=-110, dirn=1)])
    return c

def course10():
    c = Course(10, 6)
    c.flat(12, [crate(-1.5, 3), trap(1.5, 6), slider(9)])
    c.flat(16, [windmill(5, speed=1.5), swing(11, x=-1.5, angle=-100, dirn=1)])
    c.jog(7, 3)
    c.flat(10, [], w=2.4, rails=False)
    c.flat(16, [sweeper(5), gate(12, x=1.5, speed=0.6)])
    c.capsule_ramp_up(10, 3)
    c.flat(20, [launcher(18, back=16, x=-1.7)])
    c.flat(14, [piston(4, -1, 0.7), piston(9, 1, 0.7), trap(-1.8, 12.5)])
    c.stairs(5)
    c.flat(16, [slider(4, chaser=True), windmill(11, speed=1.4, x=1.2)])
    c.flat(12, [], w=2.4, rails=False)
    c.jog(7, -3)
    c.flat(16, [swing(4, x=-1.5, angle=-40, dirn=1), swing(8, x=1.5), swing(12, angle=-110, dirn=1)])
    c.ramp(14, -4.25)
    c.flat(14, [gate(4, x=-1.5, speed=0.7), gate(9, x=1.5, speed=0.5), trap(-1.6, 12)])
    return c

courses = [course1(), course2(), course3(), course4(), course5(), course6(), course7(), course8(), course9(),
           course10()]

wiring = {k: [] for k in ("Levels_targets", "Player_level_Spawners", "Level_ani_cams", "Win_camera",
                          "Win_Particles", "Box_collider", "SpherCollider")}
spawn_arrays = {}
for c in courses:
    root = c.build()
    base = "Courses/Course_%d/" % c.n
    write("Course_%d.json" % c.n, {"include": ["courses/course_parts.json"],
                                   "templates": {"Course_%d" % c.n: root}})
    wiring["Levels_targets"].append(base + "Target")
    wiring["Player_level_Spawners"].append(base + "PlayerSpawn")
    wiring["Level_ani_cams"].append(base + "FlyOver")
    wiring["Win_camera"].append(base + "Finish/WinCamera")
    wiring["Win_Particles"].append(base + "Finish/WinParticles")
    wiring["Box_collider"] += [base + p for p in c.boxes]
    wiring["SpherCollider"] += [base + p for p in c.spheres]
    spawn_arrays["Racer_spawner_points%d" % c.n] = [base + "RacerSpawns/Spawn_%d" % i for i in range(4)]
    print("Course_%d: %.0f m, width %g, %d obstacles, %d box / %d ball hazards" % (
        c.n, c.z + 6, c.W, len(c.obstacles), len(c.boxes), len(c.spheres)))

gm = {"type": "GameManager_AR"}
for k in ("Levels_targets", "Player_level_Spawners"):
    gm[k] = wiring[k]
gm.update(spawn_arrays)
for k in ("Level_ani_cams", "Win_camera", "Win_Particles", "Box_collider", "SpherCollider"):
    gm[k] = wiring[k]
write("wiring.json", {"templates": {"CourseWiring": {"name": "Game", "components": [
    gm, {"type": "Level_manager", "Levels": ["Courses/Course_%d" % c.n for c in courses]}]}}})

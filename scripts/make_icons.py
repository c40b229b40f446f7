#!/usr/bin/env python3
"""Draws the game's home-screen icons (a runner in mid-stride on the game's
blue) into web/ as PNG files, with nothing but the standard library.

    python3 scripts/make_icons.py           write web/icon-192.png, icon-512.png, icon-maskable-512.png
    python3 scripts/make_icons.py --check   exit 1 if the committed icons differ from what this draws

The check compares pixels, not file bytes, so another zlib's compression does
not count as a difference.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

WEB = Path(__file__).resolve().parent.parent / "web"

BLUE = (29, 43, 83)
ORANGE = (255, 163, 0)
WHITE = (255, 255, 255)
TRACK = (41, 173, 255)

# The runner in a unit square (0..1, y down): a head and limbs as round-ended
# strokes (from, to, half width). Kept inside the middle 70% so a maskable
# icon's circle crop leaves it whole.
HEAD = ((0.60, 0.25), 0.075)
LIMBS = [
    ((0.56, 0.36), (0.47, 0.57), 0.055),  # body
    ((0.55, 0.39), (0.68, 0.47), 0.035),  # front upper arm
    ((0.68, 0.47), (0.76, 0.38), 0.032),  # front forearm
    ((0.54, 0.39), (0.42, 0.44), 0.035),  # back upper arm
    ((0.42, 0.44), (0.36, 0.54), 0.032),  # back forearm
    ((0.47, 0.57), (0.60, 0.66), 0.042),  # front thigh
    ((0.60, 0.66), (0.58, 0.79), 0.038),  # front shin
    ((0.47, 0.57), (0.38, 0.68), 0.042),  # back thigh
    ((0.38, 0.68), (0.25, 0.70), 0.038),  # back shin
]
STREAKS = [((0.14, 0.36), (0.30, 0.36), 0.012), ((0.10, 0.45), (0.28, 0.45), 0.012), ((0.16, 0.54), (0.30, 0.54), 0.012)]
GROUND = ((0.18, 0.83), (0.82, 0.83), 0.018)


def seg_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def rounded_box_distance(px, py, half, radius):
    qx = abs(px - 0.5) - (half - radius)
    qy = abs(py - 0.5) - (half - radius)
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius


def blend(under, colour, alpha):
    return tuple(u + (c - u) * alpha for u, c in zip(under, colour))


def draw(size, maskable):
    pixel = 1.0 / size
    rows = []
    for j in range(size):
        row = bytearray()
        py = (j + 0.5) * pixel
        for i in range(size):
            px = (i + 0.5) * pixel
            if maskable:
                alpha = 1.0
            else:
                alpha = max(0.0, min(1.0, 0.5 - rounded_box_distance(px, py, 0.47, 0.11) / pixel))
            rgb = BLUE
            # A track lane glowing behind the runner.
            d_glow = math.hypot(px - 0.52, py - 0.55) - 0.30
            rgb = blend(rgb, ORANGE, max(0.0, min(1.0, 0.5 - d_glow / pixel)))
            for a, b, w in STREAKS + [GROUND]:
                rgb = blend(rgb, TRACK if (a, b, w) != GROUND else WHITE,
                            max(0.0, min(1.0, 0.5 - (seg_distance(px, py, a, b) - w) / pixel)))
            d_body = math.hypot(px - HEAD[0][0], py - HEAD[0][1]) - HEAD[1]
            for a, b, w in LIMBS:
                d_body = min(d_body, seg_distance(px, py, a, b) - w)
            # A dark outline first, then the white figure inside it.
            rgb = blend(rgb, BLUE, max(0.0, min(1.0, 0.5 - (d_body - 0.018) / pixel)))
            rgb = blend(rgb, WHITE, max(0.0, min(1.0, 0.5 - d_body / pixel)))
            row += bytes((round(rgb[0]), round(rgb[1]), round(rgb[2]), round(alpha * 255)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    raw = b"".join(b"\x00" + r for r in rows)  # filter type 0 on every row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def pixels_of(data):
    """The filter-0 RGBA rows of a PNG this script wrote (None for any other PNG)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    try:
        return zlib.decompress(idat)
    except zlib.error:
        return None


ICONS = [("icon-192.png", 192, False), ("icon-512.png", 512, False), ("icon-maskable-512.png", 512, True)]


def main(argv):
    check = "--check" in argv
    stale = []
    for name, size, maskable in ICONS:
        rows = draw(size, maskable)
        path = WEB / name
        if check:
            want = b"".join(b"\x00" + r for r in rows)
            if not path.exists() or pixels_of(path.read_bytes()) != want:
                stale.append(name)
        else:
            path.write_bytes(png(size, rows))
    if stale:
        print("web icons differ from scripts/make_icons.py: " + ", ".join(stale) +
              " (run python3 scripts/make_icons.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

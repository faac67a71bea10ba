#!/usr/bin/env python3
"""Draws bitmap 103 of the setup: a hill under a night sky full of stars, with a crescent moon
and a small telescope on the hilltop. Our own picture, made only by this script (deterministic:
the same bytes every run). Writes an 8-bit palette BMP.

  draw_bitmap103.py OUTPUT.bmp
"""
import math
import struct
import sys

WIDTH, HEIGHT = 214, 344  # about 143 x 212 dialog units at the dialogs' font


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Palette:
    def __init__(self):
        self.colors = []
        self.index = {}

    def __call__(self, rgb):
        if rgb not in self.index:
            if len(self.colors) == 256:
                # Reuse the nearest colour once the palette is full.
                best = min(range(256), key=lambda i: sum((self.colors[i][k] - rgb[k]) ** 2 for k in range(3)))
                return best
            self.index[rgb] = len(self.colors)
            self.colors.append(rgb)
        return self.index[rgb]


def draw():
    pal = Palette()
    sky_top, sky_low = (8, 12, 40), (70, 52, 110)
    px = [[0] * WIDTH for _ in range(HEIGHT)]
    steps = 96
    for y in range(HEIGHT):
        t = round(y / (HEIGHT - 1) * steps) / steps
        c = pal(lerp(sky_top, sky_low, t))
        for x in range(WIDTH):
            px[y][x] = c
    # Stars from a fixed linear congruential sequence.
    seed = 20261213
    def rnd():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed / 0x7FFFFFFF
    star_colors = [(255, 255, 255), (255, 240, 190), (190, 210, 255), (255, 220, 150)]
    for _ in range(170):
        x, y = int(rnd() * WIDTH), int(rnd() * HEIGHT * 0.72)
        c = pal(star_colors[int(rnd() * len(star_colors))])
        px[y][x] = c
        if rnd() < 0.18:  # a brighter star with a small cross
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                if 0 <= x + dx < WIDTH and 0 <= y + dy < HEIGHT:
                    px[y + dy][x + dx] = pal((170, 170, 200))
    # A band of faint stars across the sky.
    for i in range(260):
        t = rnd()
        x = int(t * WIDTH)
        y = int(40 + t * 150 + (rnd() - 0.5) * 36)
        if 0 <= y < HEIGHT:
            px[y][x] = pal((120, 110, 170))
    # Crescent moon.
    mx, my, r = 160, 62, 22
    for y in range(my - r, my + r + 1):
        for x in range(mx - r, mx + r + 1):
            inside = (x - mx) ** 2 + (y - my) ** 2 <= r * r
            shadow = (x - mx + 10) ** 2 + (y - my + 6) ** 2 <= (r - 2) ** 2
            if inside and not shadow:
                px[y][x] = pal((250, 236, 170))
    # The hill, darker towards the bottom, with a lighter rim.
    def hill_top(x):
        return int(HEIGHT * 0.74 - 38 * math.cos((x - WIDTH * 0.42) / WIDTH * math.pi * 1.1))
    for x in range(WIDTH):
        top = hill_top(x)
        for y in range(max(top, 0), HEIGHT):
            t = round(min(1.0, (y - top) / 90) * 24) / 24
            px[y][x] = pal(lerp((40, 86, 60), (10, 30, 22), t))
        if 0 <= top < HEIGHT:
            px[top][x] = pal((96, 150, 110))
    # A telescope on a tripod at the hilltop.
    hx = int(WIDTH * 0.42)
    hy = hill_top(hx)
    dark = pal((18, 20, 30))
    for i in range(18):  # legs
        for leg in (-1, 0, 1):
            x, y = hx + leg * i // 3, hy - 18 + i
            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                px[y][x] = dark
    for i in range(26):  # tube pointing at the moon
        for w in range(-2, 3):
            x = hx - 8 + i
            y = hy - 20 - i * 5 // 9 + w
            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                px[y][x] = dark
    return pal, px


def write_bmp(path, pal, px):
    stride = (WIDTH + 3) & ~3
    colors = pal.colors + [(0, 0, 0)] * (256 - len(pal.colors))
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in colors)
    rows = []
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up
        rows.append(bytes(px[y]) + b'\0' * (stride - WIDTH))
    pixels = b''.join(rows)
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 8, 0, len(pixels), 3780, 3780, 256, 0)
    with open(path, 'wb') as f:
        f.write(header + info + palette + pixels)


if __name__ == '__main__':
    pal, px = draw()
    write_bmp(sys.argv[1], pal, px)

#!/usr/bin/env python3
"""Draws the example setup's dialog picture ("DialogBitmap"): a dawn sky over a hill, our own
picture, the same bytes every run. Writes a 24-bit BMP of the dialogs' picture size.

  draw_setup_bitmap.py OUTPUT.bmp
"""
import struct
import sys

WIDTH, HEIGHT = 214, 344


def pixel(x, y):
    # y counts from the top; the hill is a parabola rising to the middle.
    hill = HEIGHT * 0.72 - 60 * (1 - ((x - WIDTH / 2) / (WIDTH / 2)) ** 2)
    if y > hill:
        t = (y - hill) / (HEIGHT - hill)
        return (int(40 + 30 * t), int(110 - 40 * t), int(50 - 20 * t))
    t = y / hill
    sun = ((x - WIDTH * 0.7) ** 2 + (y - HEIGHT * 0.6) ** 2) ** 0.5
    if sun < 22:
        return (255, 220, 140)
    return (int(40 + 200 * t), int(60 + 120 * t), int(140 + 40 * (1 - t)))


def main():
    row = (WIDTH * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up rows
        line = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        pixels += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(sys.argv[1], 'wb') as f:
        f.write(header + info + pixels)


if __name__ == '__main__':
    main()

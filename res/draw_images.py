#!/usr/bin/env python3
"""Draws the program's pictures: the toolbar strip, the application icon at
16 to 256 px and as SVG, and the document icon. Pure standard library, so
anyone can rerun it; the files it writes are committed next to it.

    python3 res/draw_images.py [OUT_DIR]     (OUT_DIR defaults to res/)
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
LIGHT = (192, 192, 192, 255)
DARK_BLUE = (0, 0, 128, 255)
BLUE = (0, 0, 255, 255)
YELLOW = (255, 255, 0, 255)
DARK_YELLOW = (128, 128, 0, 255)
RED = (255, 0, 0, 255)
DARK_RED = (128, 0, 0, 255)
GREEN = (0, 160, 0, 255)
BROWN = (160, 96, 32, 255)
TEAL = (0, 128, 128, 255)


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[CLEAR] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.line(x0, y0, x1, y0, colour)
        self.line(x0, y1, x1, y1, colour)
        self.line(x0, y0, x0, y1, colour)
        self.line(x1, y0, x1, y1, colour)

    def line(self, x0, y0, x1, y1, colour):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def ring(self, cx, cy, r, colour):
        for y in range(cy - r - 1, cy + r + 2):
            for x in range(cx - r - 1, cx + r + 2):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.6:
                    self.put(x, y, colour)

    def paste(self, other, left, top):
        for y in range(other.height):
            for x in range(other.width):
                if other.pixels[y][x][3]:
                    self.put(left + x, top + y, other.pixels[y][x])

    def png(self):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.pixels)
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def sheet(c, x0, y0, x1, y1):
    """A white sheet with its top right corner folded over."""
    c.fill(x0, y0, x1, y1, WHITE)
    c.line(x0, y0, x1 - 3, y0, BLACK)
    c.line(x0, y0, x0, y1, BLACK)
    c.line(x0, y1, x1, y1, BLACK)
    c.line(x1, y0 + 3, x1, y1, BLACK)
    c.line(x1 - 3, y0, x1, y0 + 3, BLACK)
    for y in range(y0, y0 + 3):
        for x in range(x1 - 2 + (y - y0), x1 + 1):
            c.put(x, y, CLEAR)
    c.line(x1 - 3, y0, x1 - 3, y0 + 3, BLACK)
    c.line(x1 - 3, y0 + 3, x1, y0 + 3, BLACK)


def new_sheet():
    c = Canvas(16, 15)
    sheet(c, 3, 1, 12, 14)
    return c


def open_folder():
    c = Canvas(16, 15)
    # back of the folder with its tab
    c.fill(1, 4, 11, 13, DARK_YELLOW)
    c.fill(2, 3, 5, 3, DARK_YELLOW)
    c.frame(1, 4, 11, 13, BLACK)
    # the open front flap, leaning right
    for i, y in enumerate(range(8, 14)):
        c.line(2 + (5 - i), y, 13 + (5 - i) - 5, y, YELLOW)
    c.line(7, 8, 14, 8, BLACK)
    c.line(14, 8, 10, 13, BLACK)
    c.line(1, 13, 10, 13, BLACK)
    c.line(7, 8, 2, 13, BLACK)
    # the arrow curving up out of it
    c.line(8, 5, 10, 3, BLACK)
    c.line(10, 3, 12, 3, BLACK)
    c.line(12, 3, 13, 4, BLACK)
    c.put(13, 5, BLACK); c.put(12, 5, BLACK); c.put(14, 5, BLACK); c.put(13, 6, BLACK)
    return c


def floppy():
    c = Canvas(16, 15)
    c.fill(1, 1, 14, 14, DARK_BLUE)
    c.frame(1, 1, 14, 14, BLACK)
    c.put(14, 1, CLEAR)
    c.fill(4, 2, 11, 6, LIGHT)         # metal shutter
    c.fill(9, 3, 10, 5, DARK_BLUE)     # window in the shutter
    c.fill(3, 9, 12, 14, WHITE)        # label
    c.line(4, 11, 11, 11, GREY)
    c.line(4, 13, 11, 13, GREY)
    c.frame(3, 9, 12, 14, BLACK)
    return c


def scissors():
    c = Canvas(16, 15)
    # blades crossing at (7, 6)
    c.line(4, 0, 9, 8, BLACK)
    c.line(5, 0, 10, 8, GREY)
    c.line(10, 0, 5, 8, BLACK)
    c.line(11, 0, 6, 8, GREY)
    c.put(7, 5, GREY)
    # finger rings
    c.ring(4, 11, 2, DARK_BLUE)
    c.ring(11, 11, 2, DARK_BLUE)
    return c


def two_sheets():
    c = Canvas(16, 15)
    sheet(c, 1, 0, 9, 9)
    for y in (3, 5, 7):
        c.line(3, y, 7, y, GREY)
    sheet(c, 6, 5, 14, 14)
    for y in (8, 10, 12):
        c.line(8, y, 12, y, GREY)
    return c


def clipboard():
    c = Canvas(16, 15)
    c.fill(1, 2, 11, 14, BROWN)
    c.frame(1, 2, 11, 14, BLACK)
    c.fill(4, 0, 8, 3, LIGHT)          # the clip
    c.frame(4, 0, 8, 3, BLACK)
    sheet(c, 6, 5, 14, 14)
    for y in (8, 10, 12):
        c.line(8, y, 12, y, GREY)
    return c


def printer():
    c = Canvas(16, 15)
    sheet(c, 4, 0, 11, 6)              # paper coming out of the top
    c.fill(1, 6, 14, 11, LIGHT)        # body
    c.frame(1, 6, 14, 11, BLACK)
    c.line(2, 7, 13, 7, WHITE)
    c.put(12, 9, GREEN)                # power light
    c.fill(3, 11, 12, 13, GREY)        # paper tray
    c.frame(3, 11, 12, 13, BLACK)
    c.line(4, 12, 11, 12, WHITE)
    return c


def question_mark():
    c = Canvas(16, 15)
    shape = [
        "....XXXXX....",
        "...XX...XX...",
        "..XX.....XX..",
        "..XX.....XX..",
        "........XX...",
        ".......XX....",
        "......XX.....",
        "......XX.....",
        "......XX.....",
        ".............",
        "......XX.....",
        "......XX.....",
    ]
    for y, row in enumerate(shape):
        for x, ch in enumerate(row):
            if ch == "X":
                c.put(x + 2, y + 1, YELLOW)
                # a dark edge to the right and below, so the mark reads on grey
                if x + 1 >= len(row) or row[x + 1] != "X":
                    c.put(x + 3, y + 1, DARK_YELLOW)
                if y + 1 >= len(shape) or shape[y + 1][x] != "X":
                    c.put(x + 2, y + 2, DARK_YELLOW)
    return c


def toolbar_strip():
    strip = Canvas(16 * 8, 15)
    images = [new_sheet, open_folder, floppy, scissors, two_sheets, clipboard, printer,
              question_mark]
    for i, draw in enumerate(images):
        strip.paste(draw(), 16 * i, 0)
    return strip


# 3 x 5 letters for the toy blocks.
LETTERS = {
    "A": [".X.", "X.X", "XXX", "X.X", "X.X"],
    "B": ["XX.", "X.X", "XX.", "X.X", "XX."],
    "C": [".XX", "X..", "X..", "X..", ".XX"],
}


def block(c, x0, y0, side, face, edge, letter):
    """One toy block: a coloured cube seen from the front with a lighter top
    and right side, its letter on the face."""
    depth = max(1, side // 6)
    # top and side faces
    for i in range(depth):
        c.line(x0 + 1 + i, y0 - 1 - i, x0 + side + i, y0 - 1 - i, WHITE if i == 0 else LIGHT)
        c.line(x0 + side + i, y0 - i, x0 + side + i, y0 + side - 1 - i, edge)
    c.fill(x0, y0, x0 + side - 1, y0 + side - 1, face)
    c.frame(x0, y0, x0 + side - 1, y0 + side - 1, edge)
    glyph = LETTERS[letter]
    scale = max(1, (side - 2) // 6)
    gx = x0 + (side - 3 * scale) // 2
    gy = y0 + (side - 5 * scale) // 2
    for y, row in enumerate(glyph):
        for x, ch in enumerate(row):
            if ch == "X":
                c.fill(gx + x * scale, gy + y * scale, gx + x * scale + scale - 1,
                       gy + y * scale + scale - 1, WHITE)


def app_icon(size):
    """Three stacked toy blocks: two side by side at the bottom, one on top."""
    c = Canvas(size, size)
    side = size * 7 // 16
    depth = max(1, side // 6)
    bottom = size - 1 - side
    gap = max(1, size // 16) if size > 16 else 0
    left = (size - (2 * side + gap + depth)) // 2
    block(c, left, bottom, side, RED, DARK_RED, "A")
    block(c, left + side + gap, bottom, side, BLUE, DARK_BLUE, "B")
    block(c, left + (side + gap) // 2, bottom - side - depth, side, GREEN, TEAL, "C")
    return c


# The application icon as shapes on a square of 64 units: the source of the
# SVG and of the PNGs from 64 px up. It is the 48 px picture above redrawn on
# a finer grid, with the same blocks, colours and letters; the small sizes
# stay pixel art, where whole pixels read better than smoothed edges.
UNITS = 64
SIDE = 28          # a block's front face
DEPTH = 4          # how far its top and right side recede
GLYPH_CELL = 4     # one cell of the 3 x 5 letters


def vector_block(x0, y0, face, edge, letter):
    """One toy block as (colour, polygon) pairs, back to front. The silhouette
    in the edge colour gives the right side and the face's frame, and lies
    under the top, so no background shows between top and side."""
    s, d = SIDE, DEPTH
    shapes = [
        (edge, [(x0, y0 + s), (x0, y0), (x0 + d, y0 - d), (x0 + s + d, y0 - d),
                (x0 + s + d, y0 + s - d), (x0 + s, y0 + s)]),
        (LIGHT, [(x0, y0), (x0 + s, y0), (x0 + s + d, y0 - d), (x0 + d, y0 - d)]),
        (WHITE, [(x0, y0), (x0 + s, y0), (x0 + s + 1, y0 - 1), (x0 + 1, y0 - 1)]),
        (face, rectangle(x0 + 1, y0 + 1, s - 2, s - 2)),
    ]
    cell = GLYPH_CELL
    gx, gy = x0 + (s - 3 * cell) // 2, y0 + (s - 5 * cell) // 2
    for y, row in enumerate(LETTERS[letter]):
        for x, run in runs(row):
            shapes.append((WHITE, rectangle(gx + x * cell, gy + y * cell, run * cell, cell)))
    return shapes


def rectangle(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def runs(row):
    """(start, length) of each run of X in a glyph row, so that a letter's
    cells join into bars without seams between them."""
    start = None
    for x, ch in enumerate(row + "."):
        if ch == "X" and start is None:
            start = x
        elif ch != "X" and start is not None:
            yield start, x - start
            start = None


def vector_icon():
    """The three blocks: A and B side by side at the bottom, C on top of them."""
    bottom = UNITS - SIDE
    return (vector_block(0, bottom, RED, DARK_RED, "A")
            + vector_block(SIDE + DEPTH, bottom, BLUE, DARK_BLUE, "B")
            + vector_block((SIDE + DEPTH) // 2, bottom - SIDE - DEPTH, GREEN, TEAL, "C"))


def svg(shapes):
    def hex_colour(c):
        return "#%02x%02x%02x" % c[:3]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
             % (UNITS, UNITS, UNITS, UNITS)]
    for colour, points in shapes:
        lines.append('  <polygon fill="%s" points="%s"/>'
                     % (hex_colour(colour), " ".join("%d,%d" % p for p in points)))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def rasterise(shapes, size):
    """The shapes painted at size x size pixels. Each pixel takes the mean of
    a grid of point samples, each sample the colour of the last shape that
    covers it: smooth diagonal edges, and edges on whole units stay sharp at
    every multiple of 64 px."""
    per_pixel = max(1, 1024 // size)
    n = size * per_pixel
    scale = n / UNITS
    samples = [[None] * n for _ in range(n)]
    for colour, points in shapes:
        edges = list(zip(points, points[1:] + points[:1]))
        for row in range(n):
            y = (row + 0.5) / scale
            crossings = sorted(x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                               for (x0, y0), (x1, y1) in edges if (y0 <= y) != (y1 <= y))
            for left, right in zip(crossings[::2], crossings[1::2]):
                first = max(0, int(left * scale + 0.5))
                last = min(n, int(right * scale + 0.5))
                if first < last:
                    samples[row][first:last] = [colour] * (last - first)
    c = Canvas(size, size)
    for y in range(size):
        block_rows = samples[y * per_pixel:(y + 1) * per_pixel]
        for x in range(size):
            covered = [s for r in block_rows for s in r[x * per_pixel:(x + 1) * per_pixel] if s]
            if covered:
                mean = [round(sum(s[i] for s in covered) / len(covered)) for i in range(3)]
                alpha = round(255 * len(covered) / per_pixel ** 2)
                c.put(x, y, (*mean, alpha))
    return c


def document_icon(size):
    """A dog-eared page with a red heading and a few grey lines of text."""
    c = Canvas(size, size)
    x0, y0 = size // 8, 0
    x1, y1 = size - 1 - size // 8, size - 1
    fold = max(3, size // 5)
    c.fill(x0, y0, x1, y1, WHITE)
    for y in range(y0, y0 + fold):
        for x in range(x1 - fold + 1 + (y - y0), x1 + 1):
            c.put(x, y, CLEAR)
    c.line(x0, y0, x1 - fold, y0, BLACK)
    c.line(x1 - fold, y0, x1, y0 + fold, BLACK)
    c.line(x1 - fold, y0, x1 - fold, y0 + fold, BLACK)
    c.line(x1 - fold, y0 + fold, x1, y0 + fold, BLACK)
    c.line(x0, y0, x0, y1, BLACK)
    c.line(x1, y0 + fold, x1, y1, BLACK)
    c.line(x0, y1, x1, y1, BLACK)
    heading = max(1, size // 10)
    top = y0 + fold + 1
    c.fill(x0 + 2, top, x1 - 2, top + heading - 1, RED)
    y = top + heading + max(1, size // 10)
    while y < y1 - 1:
        c.line(x0 + 2, y, x1 - 2, y, GREY)
        y += max(2, size // 8)
    return c


def write(out, name, data):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    write(out, "toolbar.png", toolbar_strip().png())
    for size in (16, 32, 48):
        write(out, os.path.join("icons", "pz-%d.png" % size), app_icon(size).png())
    icon = vector_icon()
    for size in (64, 128, 256):
        write(out, os.path.join("icons", "pz-%d.png" % size), rasterise(icon, size).png())
    write(out, os.path.join("icons", "pz.svg"), svg(icon).encode())
    for size in (16, 32):
        write(out, os.path.join("icons", "pz-document-%d.png" % size), document_icon(size).png())


if __name__ == "__main__":
    main()

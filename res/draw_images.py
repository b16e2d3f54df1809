#!/usr/bin/env python3
"""Draws the program's pictures as PNG files: the toolbar strip, the
application icon and the document icon. Pure standard library, so anyone can
rerun it; the PNGs it writes are committed next to it.

    python3 res/draw_images.py        (from the top of the source tree)
"""
import os
import struct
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


def write(name, canvas):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(canvas.png())


def main():
    write("toolbar.png", toolbar_strip())
    for size in (16, 32, 48):
        write(os.path.join("icons", "pz-%d.png" % size), app_icon(size))
    for size in (16, 32):
        write(os.path.join("icons", "pz-document-%d.png" % size), document_icon(size))


if __name__ == "__main__":
    main()

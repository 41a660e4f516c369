#!/usr/bin/env python3
"""Draws the program's 32 x 32 pictures as XPM files (16 colours at most), and
the application icon as a scalable SVG drawing of the same pixels.

    python3 res/draw_pictures.py        # writes res/icons/*.xpm and res/icons/hicolor/scalable/morvex.svg

res/make_pictures.sh turns them into the PNG, ICO and BMP files the builds use,
and the desktop's icon in its sizes (res/icons/hicolor/NxN/morvex.png).
"""
import os

SIZE = 32
PALETTE = {
    ".": "None",     # transparent
    "k": "#000000",  # black
    "w": "#FFFFFF",  # white
    "g": "#808080",  # grey
    "l": "#C0C0C0",  # light grey
    "b": "#000080",  # dark blue
    "B": "#0000FF",  # blue
    "c": "#00FFFF",  # cyan
    "C": "#008080",  # teal
    "y": "#FFFF00",  # yellow
    "o": "#808000",  # olive
    "r": "#FF0000",  # red
    "R": "#800000",  # dark red
    "G": "#008000",  # green
    "m": "#800080",  # purple
    "p": "#FF00FF",  # magenta
}


class Canvas:
    def __init__(self, fill="."):
        self.px = [[fill] * SIZE for _ in range(SIZE)]

    def set(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r * 0.6:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r * r - r <= d <= r * r + r:
                    self.set(x, y, c)

    def svg(self):
        """The picture as a scalable drawing: a square per pixel (runs of one
        colour in a row as one rectangle), crisp at any size."""
        rects = []
        for y, row in enumerate(self.px):
            x = 0
            while x < SIZE:
                c = row[x]
                end = x
                while end + 1 < SIZE and row[end + 1] == c:
                    end += 1
                if PALETTE[c] != "None":
                    rects.append('<rect x="%d" y="%d" width="%d" height="1" fill="%s"/>' % (x, y, end - x + 1, PALETTE[c].lower()))
                x = end + 1
        return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 %d %d" '
                'shape-rendering="crispEdges">\n%s\n</svg>\n' % (SIZE, SIZE, "\n".join(rects)))

    def xpm(self, name):
        used = sorted({ch for row in self.px for ch in row})
        lines = ["/* XPM */", "static const char *%s[] = {" % name,
                 '"%d %d %d 1",' % (SIZE, SIZE, len(used))]
        lines += ['"%s c %s",' % (ch, PALETTE[ch]) for ch in used]
        lines += ['"%s",' % "".join(row) for row in self.px]
        lines[-1] = lines[-1].rstrip(",")
        lines.append("};")
        return "\n".join(lines) + "\n"


def tape(cv, x0, y0, length, vertical, paper="y", edge="o"):
    """A strip of punched tape, 8 pixels wide, with a row of feed holes and code holes."""
    pattern = ["10110", "01101", "11010", "00111", "10011", "01110", "11001"]
    for i in range(length):
        for j in range(8):
            x, y = (x0 + j, y0 + i) if vertical else (x0 + i, y0 + j)
            c = edge if j in (0, 7) else paper
            cv.set(x, y, c)
    for step, i in enumerate(range(1, length - 1, 3)):
        code = pattern[step % len(pattern)]
        holes = [1, 2, 4, 5, 6]  # feed hole at column 3
        for col, bit in zip(holes, code):
            if bit == "1":
                x, y = (x0 + col, y0 + i) if vertical else (x0 + i, y0 + col)
                cv.set(x, y, "k")
        x, y = (x0 + 3, y0 + i) if vertical else (x0 + i, y0 + 3)
        cv.set(x, y, "g")


def icon128():
    """Application icon: a punched tape running into a drawn tool path."""
    cv = Canvas()
    cv.rect(1, 1, 30, 30, "w")
    cv.frame(0, 0, 31, 31, "b")
    tape(cv, 3, 2, 28, True)
    # the tool path: a polyline and an arc in red on the right side
    path = [(14, 26), (14, 18), (20, 18), (20, 10), (27, 10)]
    for (xa, ya), (xb, yb) in zip(path, path[1:]):
        cv.line(xa, ya, xb, yb, "r")
        cv.line(xa + 1, ya, xb + 1, yb, "R")
    for y in range(3, 11):
        for x in range(20, 29):
            d = (x - 27) ** 2 + (y - 10) ** 2
            if 42 <= d <= 52 and x <= 27 and y <= 10:
                cv.set(x, y, "r")
    cv.disc(14, 26, 2, "B")
    cv.disc(27, 4, 2, "G")
    return cv


def icon129():
    """About icon: a gear with the letter K."""
    cv = Canvas()
    cx, cy = 15.5, 15.5
    import math
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - cx, y - cy
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx)
            tooth = (math.cos(a * 10) > 0.2)
            outer = 15 if tooth else 12.5
            if r <= outer:
                cv.set(x, y, "C" if r > 11 else "c")
            if 11 <= r <= 11.9:
                cv.set(x, y, "b")
    cv.disc(15, 15, 9, "w")
    cv.ring(15, 15, 9, "b")
    # the letter K
    cv.rect(10, 9, 12, 21, "b")
    cv.line(13, 15, 19, 9, "b")
    cv.line(13, 16, 20, 9, "b")
    cv.line(14, 15, 20, 21, "b")
    cv.line(13, 15, 19, 21, "b")
    return cv


def bitmap132():
    """A machine tool on a blue ground: column, spindle head, tool, table and bed."""
    cv = Canvas("B")
    cv.rect(2, 27, 29, 30, "g")      # bed
    cv.rect(2, 27, 29, 27, "l")
    cv.rect(22, 4, 27, 26, "l")      # column
    cv.rect(27, 4, 27, 26, "g")
    cv.rect(9, 5, 23, 11, "l")       # head and arm
    cv.frame(9, 5, 23, 11, "k")
    cv.rect(12, 12, 16, 16, "g")     # spindle
    cv.rect(13, 17, 15, 19, "c")     # chuck
    cv.rect(14, 20, 14, 22, "w")     # tool
    cv.rect(5, 24, 21, 26, "y")      # table
    cv.rect(5, 26, 21, 26, "o")
    cv.rect(10, 22, 18, 23, "r")     # work piece
    cv.rect(24, 14, 25, 16, "r")     # control lamp
    cv.rect(24, 18, 25, 19, "G")
    return cv


def bitmap136():
    """Two punched tapes on a blue ground."""
    cv = Canvas("B")
    tape(cv, 0, 4, 32, False)
    tape(cv, 0, 19, 32, False, paper="w", edge="l")
    return cv


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
    os.makedirs(out, exist_ok=True)
    for name, draw in (("icon128", icon128), ("icon129", icon129),
                       ("bitmap132", bitmap132), ("bitmap136", bitmap136)):
        with open(os.path.join(out, name + ".xpm"), "w", encoding="ascii") as f:
            f.write(draw().xpm(name))
    scalable = os.path.join(out, "hicolor", "scalable")
    os.makedirs(scalable, exist_ok=True)
    with open(os.path.join(scalable, "morvex.svg"), "w", encoding="ascii") as f:
        f.write(icon128().svg())


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws Fenmora's icons (32 x 32, 16 colours, XPM) and the About picture (84 x 83, written as PPM and then
encoded with cjpeg). Run from this folder; the outputs are committed, so building never needs Python."""

import math
import subprocess

# 16 colours, one character each.
PALETTE = {
    ".": "#87CEEB",  # sky
    "s": "#D8F0FF",  # pale sky near the horizon
    "g": "#2E8B57",  # grass
    "G": "#3CB371",  # lighter grass
    "k": "#000000",  # outline
    "d": "#404040",  # phone body
    "m": "#808080",  # keys
    "l": "#C0C0C0",  # highlights
    "S": "#00FF00",  # phone screen
    "p": "#CE24FF",  # screen dots
    "y": "#FFD700",  # sun
    "w": "#FFFFFF",  # cloud
    "n": "#000080",  # navy
    "r": "#C00000",  # red
    "b": "#0000FF",  # blue
    "o": "#FF8C00",  # orange
}


def blank(width, height, fill):
    return [[fill] * width for _ in range(height)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(max(y0, 0), min(y1, len(img))):
        for x in range(max(x0, 0), min(x1, len(img[0]))):
            img[y][x] = c


def disc(img, cx, cy, r, c):
    for y in range(len(img)):
        for x in range(len(img[0])):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = c


def landscape(img, horizon):
    h = len(img)
    for y in range(h):
        for x in range(len(img[0])):
            if y < horizon - 3:
                img[y][x] = "."
            elif y < horizon:
                img[y][x] = "s"
            else:
                img[y][x] = "G" if (x + y) % 5 == 0 else "g"


def phone(img, x0, y0, w, h, screen_colour="S"):
    rect(img, x0, y0, x0 + w, y0 + h, "k")
    rect(img, x0 + 1, y0 + 1, x0 + w - 1, y0 + h - 1, "d")
    rect(img, x0 + 3, y0 + 3, x0 + w - 3, y0 + h // 2, "k")
    rect(img, x0 + 4, y0 + 4, x0 + w - 4, y0 + h // 2 - 1, screen_colour)
    for row in range(3):
        for col in range(3):
            kx = x0 + 3 + col * ((w - 6) // 3)
            ky = y0 + h // 2 + 2 + row * 3
            rect(img, kx, ky, kx + 2, ky + 2, "m")


def main_icon():
    img = blank(32, 32, ".")
    landscape(img, 22)
    disc(img, 5, 5, 3, "y")
    rect(img, 20, 4, 28, 6, "w")
    rect(img, 22, 3, 26, 4, "w")
    phone(img, 10, 5, 13, 26)
    rect(img, 14, 2, 16, 5, "k")  # antenna
    return img


def about_icon():
    img = blank(32, 32, "n")
    disc(img, 16, 16, 14, "b")
    disc(img, 16, 16, 11, "w")
    rect(img, 15, 8, 18, 11, "n")  # the dot of an "i"
    rect(img, 15, 13, 18, 24, "n")
    rect(img, 13, 13, 15, 15, "n")
    rect(img, 13, 22, 20, 24, "n")
    return img


def write_xpm(path, name, img):
    used = sorted({c for row in img for c in row})
    lines = [f'"{len(img[0])} {len(img)} {len(used)} 1",']
    lines += [f'"{c} c {PALETTE[c]}",' for c in used]
    lines += ['"' + "".join(row) + '",' for row in img]
    lines[-1] = lines[-1].rstrip(",")
    with open(path, "w") as f:
        f.write("/* XPM */\n")
        f.write(f"static const char* const {name}[] = {{\n")
        f.write("\n".join(lines) + "\n};\n")


def about_picture(path):
    """84 x 83: a phone on a hill under a sunset sky, with a little picture on its green screen."""
    w, h = 84, 83
    pix = []
    for y in range(h):
        row = []
        for x in range(w):
            hill = 58 + 6 * math.sin(x / 13.0)
            if y > hill:
                r, g, b = 40, 120 + (x * y) % 30, 50
            else:
                t = y / hill
                r, g, b = int(255 - 120 * t), int(140 + 60 * t), int(60 + 180 * t)
            if (x - 66) ** 2 + (y - 18) ** 2 < 64:
                r, g, b = 255, 220, 0
            row.append((r, g, b))
        pix.append(row)

    def fill(x0, y0, x1, y1, c):
        for yy in range(y0, y1):
            for xx in range(x0, x1):
                pix[yy][xx] = c

    fill(22, 14, 50, 76, (0, 0, 0))
    fill(24, 16, 48, 74, (64, 64, 70))
    fill(27, 20, 45, 44, (0, 0, 0))
    fill(28, 21, 44, 43, (0, 255, 0))
    for yy in range(21, 43, 4):
        for xx in range(28, 44, 4):
            pix[yy][xx] = (206, 36, 255)
    fill(31, 33, 41, 40, (0, 0, 128))  # a tiny picture on the screen
    for k in range(9):
        kx, ky = 28 + (k % 3) * 6, 48 + (k // 3) * 7
        fill(kx, ky, kx + 4, ky + 4, (170, 170, 170))
    fill(34, 6, 37, 14, (0, 0, 0))  # antenna
    with open(path, "wb") as f:
        f.write(f"P6\n{w} {h}\n255\n".encode())
        for row in pix:
            for r, g, b in row:
                f.write(bytes((r, g, b)))


if __name__ == "__main__":
    write_xpm("fenmora_icon.xpm", "fenmora_icon_xpm", main_icon())
    write_xpm("about_icon.xpm", "about_icon_xpm", about_icon())
    about_picture("/tmp/fenmora_about.ppm")
    subprocess.run(["cjpeg", "-quality", "90", "-baseline", "-outfile", "about_picture.jpg",
                    "/tmp/fenmora_about.ppm"], check=True)

#!/usr/bin/python3
"""Draws the application icon of the desktop entry into desktop/icons/hicolor/.

Run by hand after changing the artwork (Debian: python3-pil, fonts-noto-cjk):

    tools/make_icons.py

The icon is the picture of the program's own icon file (IMAGE_GOOGLE.ico,
drawn by make_resources.py): a calendar page with a check mark.  It is drawn at
every size of the hicolor theme from the same shapes, and written once more as
SVG for the scalable folder.  The generated files are committed.
"""

import os
import sys

import make_resources as mr

ROOT = mr.ROOT
OUT = os.path.join(ROOT, "desktop", "icons", "hicolor")
NAME = "daybook"
SIZES = (16, 32, 48, 64, 128, 256)


def png(size):
    c = mr.Canvas(size, size, unit=size / 16)
    mr.draw_app_icon(c)
    img = c.result()
    # The resource pictures keep magenta under transparent pixels for code that
    # keys on it; an icon theme scales with the alpha channel alone, so the
    # transparent pixels are made black to keep magenta out of blended edges.
    px = img.load()
    for y in range(img.height):
        for x in range(img.width):
            if px[x, y][3] == 0:
                px[x, y] = (0, 0, 0, 0)
    return img


def hex_colour(colour):
    return "#%02x%02x%02x" % tuple(colour[:3])


def svg():
    """The shapes of make_resources.draw_app_icon in its 16-unit design grid."""
    white, orange = hex_colour(mr.WHITE), hex_colour(mr.ORANGE)
    dark, purple = hex_colour(mr.PURPLE_D), hex_colour(mr.PURPLE)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <rect x="1.5" y="2.5" width="13" height="12" rx="1.8" fill="{white}" stroke="{dark}" stroke-width="1"/>
  <path d="M1 4.2A2.2 2.2 0 0 1 3.2 2H12.8A2.2 2.2 0 0 1 15 4.2V6H1Z" fill="{orange}"/>
  <path d="M5 0.8V3.6M11 0.8V3.6" stroke="{dark}" stroke-width="1.4" stroke-linecap="round"/>
  <path d="M4.6 10.2L7.2 12.6L11.6 8" fill="none" stroke="{purple}" stroke-width="1.9"
        stroke-linecap="round" stroke-linejoin="round"/>
</svg>
"""


def main():
    for size in SIZES:
        folder = os.path.join(OUT, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        png(size).save(os.path.join(folder, NAME + ".png"), "PNG", optimize=True)
    folder = os.path.join(OUT, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, NAME + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    print("wrote %d icons to %s" % (len(SIZES) + 1, os.path.relpath(OUT, ROOT)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

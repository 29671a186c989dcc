#!/usr/bin/env python3
"""Draws the main window's pictures into this folder.

Writes the window background, the three tab buttons (plain and selected), the
close and minimise buttons (up, hot and down) and the four frames of the
loading animation.  The pictures with words (the background with its title,
and the tab buttons) are drawn once per language: Chinese into this folder,
every other language into a folder named by its code (en/), which the
program reads instead when it runs in that language.  The files are kept in the repository, so a build needs
neither Python nor PIL; run this script again after changing it.

Needs Python 3 with PIL (Debian: python3-pil) and the Noto Sans CJK fonts
(Debian: fonts-noto-cjk), which are found through fc-match.  The output
depends only on this script, PIL and the font files, so it is the same on
every run.

Every button picture is cut from the background at the place where the
window draws that button and painted over, so the buttons blend with the
window without any see-through colour.  The window's bitmap buttons treat
olive (#808000) as transparent; the script makes sure that no visible pixel
has exactly that colour.

Usage: make_images.py [-o DIR]   (default: the folder of this script)
"""

import argparse
import os
import subprocess
import sys

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit("make_images.py: PIL is missing; install python3-pil and run "
             "this script with /usr/bin/python3")

# Window geometry (client-area pixels).
WIN_W, WIN_H = 730, 491
HEADER_H = 128                     # the header band ends where the views start
VIEWS = (14, 128, 705, 352)        # left, top, width, height of the view area
TABS = {                           # file stem -> (left, top), each 110 x 32
    "xianlu": ((41, 97), "route"),
    "zhandian": ((157, 97), "pin"),
    "hc": ((273, 97), "swap"),
}
TAB_W, TAB_H = 110, 32
CLOSE_POS, CLOSE_SIZE = (697, 6), (20, 20)
MIN_POS, MIN_SIZE = (667, 13), (18, 5)
LOADING_SIZE = 32

# The words on the pictures, per language: the title and subtitle of the
# header, the right edge of the plate behind the "change city" link (which
# the window draws over it in the language's words), and the tab captions.
LANGUAGES = {
    "zh": {
        "title": "公车查询系统",
        "subtitle": "线路 · 站点 · 换乘",
        "plate_right": 234,
        "tabs": {"xianlu": "公交线路", "zhandian": "公交站点", "hc": "公交换乘"},
    },
    "en": {
        "title": "Bus Lookup",
        "subtitle": "Find your bus",
        "plate_right": 262,
        "tabs": {"xianlu": "Lines", "zhandian": "Stops", "hc": "Trips"},
    },
}

# Palette.
HEADER_TOP = (20, 50, 75)
HEADER_BOTTOM = (31, 82, 116)
PANEL = (238, 242, 245)            # the margins around the views
VIEW_FRAME = (214, 223, 231)
EDGE_HEADER = (12, 34, 52)
EDGE_PANEL = (190, 202, 212)
PRIMARY = (45, 106, 142)
PRIMARY_DARK = (31, 79, 111)
ACCENT = (31, 181, 122)
TAB_PLAIN = (58, 108, 142)
TAB_PLAIN_TEXT = (222, 234, 242)
TAB_ON = (255, 255, 255)
TAB_ON_TEXT = PRIMARY_DARK
TITLE = (255, 255, 255)
SUBTITLE = (150, 187, 212)
LINK_PLATE = (236, 242, 246)
CLOSE_HOT = (223, 80, 72)
CLOSE_DOWN = (178, 52, 46)

OLIVE = (128, 128, 0)
SS = 4                             # supersampling factor for shapes


def find_font(pattern):
    """Path and face index of the font that fontconfig picks for pattern."""
    try:
        out = subprocess.run(
            ["fc-match", "-f", "%{file}\n%{index}", pattern],
            check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as err:
        sys.exit("make_images.py: fc-match failed (%s); install fontconfig" % err)
    path, _, index = out.partition("\n")
    if "NotoSansCJK" not in os.path.basename(path).replace("-", ""):
        sys.exit("make_images.py: %r resolves to %s; install fonts-noto-cjk"
                 % (pattern, path))
    return path, int(index or 0)


class Fonts:
    def __init__(self):
        self.bold = find_font("Noto Sans CJK SC:bold")
        self.regular = find_font("Noto Sans CJK SC")

    def get(self, size, bold=True):
        path, index = self.bold if bold else self.regular
        return ImageFont.truetype(path, size, index=index)


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def supersampled(size, painter):
    """An RGBA layer of size drawn by painter at SS times the size."""
    w, h = size
    big = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    painter(ImageDraw.Draw(big), SS)
    # Box-filter averaging on premultiplied colour: clean anti-aliasing, no
    # ringing and no dark fringes where a shape meets the clear background.
    return big.convert("RGBa").reduce(SS).convert("RGBA")


def text_centered(draw, box, text, font, fill):
    """Draws text centred in box (left, top, right, bottom) on its ink."""
    left, top, right, bottom = box
    x0, y0, x1, y1 = draw.textbbox((0, 0), text, font=font)
    x = left + (right - left - (x1 - x0)) // 2 - x0
    y = top + (bottom - top - (y1 - y0)) // 2 - y0
    draw.text((x, y), text, font=font, fill=fill)


def no_olive(img):
    """Returns img with every exactly olive pixel moved one step off olive."""
    img = img.convert("RGB")
    px = img.load()
    w, h = img.size
    for y in range(h):
        for x in range(w):
            if px[x, y] == OLIVE:
                px[x, y] = (129, 128, 0)
    return img


# --- pictograms, drawn on a supersampled layer ------------------------------

def draw_bus(d, s, x, y, w, color, window):
    """A bus seen from the front: body, windscreen, lights and wheels."""
    h = w * 1.1
    r = w * 0.18
    d.rounded_rectangle([x * s, y * s, (x + w) * s, (y + h * 0.9) * s],
                        radius=r * s, fill=color)
    m = w * 0.14
    d.rounded_rectangle([(x + m) * s, (y + h * 0.16) * s,
                         (x + w - m) * s, (y + h * 0.52) * s],
                        radius=w * 0.06 * s, fill=window)
    d.rectangle([(x + w * 0.3) * s, (y + h * 0.05) * s,
                 (x + w * 0.7) * s, (y + h * 0.09) * s], fill=window)
    lr = w * 0.075
    for cx in (x + w * 0.25, x + w * 0.75):
        cy = y + h * 0.7
        d.ellipse([(cx - lr) * s, (cy - lr) * s, (cx + lr) * s, (cy + lr) * s],
                  fill=window)
    ww = w * 0.16
    for lx in (x + w * 0.12, x + w * 0.88 - ww):
        d.rounded_rectangle([lx * s, (y + h * 0.86) * s, (lx + ww) * s,
                             (y + h) * s], radius=w * 0.04 * s, fill=color)


def draw_route_icon(d, s, x, y, size, color):
    """Two stops joined by a bent route."""
    lw = max(1, round(size * 0.13 * s))
    a = (x + size * 0.2, y + size * 0.8)
    b = (x + size * 0.2, y + size * 0.45)
    c = (x + size * 0.8, y + size * 0.45)
    e = (x + size * 0.8, y + size * 0.2)
    d.line([(p[0] * s, p[1] * s) for p in (a, b, c, e)], fill=color,
           width=lw, joint="curve")
    r = size * 0.17
    for p in (a, e):
        d.ellipse([(p[0] - r) * s, (p[1] - r) * s, (p[0] + r) * s,
                   (p[1] + r) * s], fill=color)


def draw_pin_icon(d, s, x, y, size, color, hole):
    """A map pin."""
    cx = x + size / 2
    r = size * 0.34
    cy = y + size * 0.38
    d.ellipse([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s],
              fill=color)
    d.polygon([((cx - r * 0.82) * s, (cy + r * 0.5) * s),
               ((cx + r * 0.82) * s, (cy + r * 0.5) * s),
               (cx * s, (y + size * 0.98) * s)], fill=color)
    hr = r * 0.42
    d.ellipse([(cx - hr) * s, (cy - hr) * s, (cx + hr) * s, (cy + hr) * s],
              fill=hole)


def draw_swap_icon(d, s, x, y, size, color):
    """Two arrows in opposite directions."""
    lw = max(1, round(size * 0.12 * s))
    head = size * 0.26
    for row, rightwards in ((0.32, True), (0.72, False)):
        yy = y + size * row
        x0, x1 = x + size * 0.08, x + size * 0.92
        d.line([(x0 * s, yy * s), (x1 * s, yy * s)], fill=color, width=lw)
        tip = x1 if rightwards else x0
        back = tip - head if rightwards else tip + head
        d.polygon([(tip * s + (lw / 2 if rightwards else -lw / 2), yy * s),
                   (back * s, (yy - head * 0.75) * s),
                   (back * s, (yy + head * 0.75) * s)], fill=color)


ICONS = {"route": draw_route_icon, "pin": draw_pin_icon, "swap": draw_swap_icon}


# --- the window background --------------------------------------------------

def make_background(fonts, words):
    img = Image.new("RGB", (WIN_W, WIN_H), PANEL)
    px = img.load()
    for y in range(HEADER_H):
        c = lerp(HEADER_TOP, HEADER_BOTTOM, y / (HEADER_H - 1))
        for x in range(WIN_W):
            px[x, y] = c

    # A faint route with stops and a bus on the right of the header, clear of
    # the city name, the tab buttons and the window buttons.
    def scenery(d, s):
        faint = (255, 255, 255, 40)
        pts = [(428, 86), (478, 86), (498, 66), (560, 66), (580, 48),
               (640, 48), (656, 64), (700, 64)]
        d.line([(x * s, y * s) for x, y in pts], fill=faint, width=3 * s,
               joint="curve")
        for x, y in pts[::2] + [pts[-1]]:
            r = 4.5
            d.ellipse([(x - r) * s, (y - r) * s, (x + r) * s, (y + r) * s],
                      fill=(255, 255, 255, 70))
            r = 2.2
            d.ellipse([(x - r) * s, (y - r) * s, (x + r) * s, (y + r) * s],
                      fill=HEADER_BOTTOM + (255,))
        draw_bus(d, s, 590, 74, 24, (255, 255, 255, 46), (0, 0, 0, 0))
        # the divider between the title and the city name
        d.rectangle([166 * s, 42 * s, 167 * s - 1, 80 * s], fill=(255, 255, 255, 56))
        # a light plate behind the red "change city" link, so it stays legible
        d.rounded_rectangle([176 * s, 62 * s, words["plate_right"] * s, 80 * s], radius=9 * s,
                            fill=LINK_PLATE + (235,))

    layer = supersampled((WIN_W, WIN_H), scenery)
    img.paste(layer, (0, 0), layer)
    d = ImageDraw.Draw(img)
    d.text((41, 37), words["title"], font=fonts.get(18), fill=TITLE)
    d.text((42, 63), words["subtitle"], font=fonts.get(12, bold=False),
           fill=SUBTITLE)

    # a thin frame around the view area and an edge around the window
    vx, vy, vw, vh = VIEWS
    d.line([(vx - 1, vy), (vx - 1, vy + vh)], fill=VIEW_FRAME)
    d.line([(vx + vw, vy), (vx + vw, vy + vh)], fill=VIEW_FRAME)
    d.line([(vx - 1, vy + vh), (vx + vw, vy + vh)], fill=VIEW_FRAME)
    d.line([(0, 0), (WIN_W - 1, 0)], fill=EDGE_HEADER)
    d.line([(0, 0), (0, HEADER_H - 1)], fill=EDGE_HEADER)
    d.line([(WIN_W - 1, 0), (WIN_W - 1, HEADER_H - 1)], fill=EDGE_HEADER)
    d.line([(0, HEADER_H), (0, WIN_H - 1)], fill=EDGE_PANEL)
    d.line([(WIN_W - 1, HEADER_H), (WIN_W - 1, WIN_H - 1)], fill=EDGE_PANEL)
    d.line([(0, WIN_H - 1), (WIN_W - 1, WIN_H - 1)], fill=EDGE_PANEL)
    return img


# --- buttons ----------------------------------------------------------------

def crop(bg, pos, size):
    x, y = pos
    w, h = size
    return bg.crop((x, y, x + w, y + h))


def make_tab(bg, fonts, pos, caption, icon, selected):
    img = crop(bg, pos, (TAB_W, TAB_H))
    fill = TAB_ON if selected else TAB_PLAIN
    ink = TAB_ON_TEXT if selected else TAB_PLAIN_TEXT

    def shape(d, s):
        # rounded top corners; the bottom runs past the edge to stay square
        d.rounded_rectangle([0, 0, TAB_W * s - 1, (TAB_H + 8) * s],
                            radius=6 * s, fill=fill + (255,))
        if selected:
            d.rounded_rectangle([0, 0, TAB_W * s - 1, 8 * s], radius=6 * s,
                                fill=ACCENT + (255,))
            d.rectangle([0, 3 * s, TAB_W * s - 1, 9 * s], fill=fill + (255,))

    layer = supersampled((TAB_W, TAB_H), shape)
    img.paste(layer, (0, 0), layer)

    font = fonts.get(14)
    d = ImageDraw.Draw(img)
    x0, y0, x1, y1 = d.textbbox((0, 0), caption, font=font)
    icon_size, gap = 14, 6
    total = icon_size + gap + (x1 - x0)
    left = (TAB_W - total) // 2
    top = 2 if selected else 1          # clear of the accent bar when selected

    def glyph(dd, s):
        if icon == "pin":
            ICONS[icon](dd, s, left, top + 9, icon_size, ink + (255,),
                        fill + (255,))
        else:
            ICONS[icon](dd, s, left, top + 9, icon_size, ink + (255,))

    gl = supersampled((TAB_W, TAB_H), glyph)
    img.paste(gl, (0, 0), gl)
    text_centered(d, (left + icon_size + gap, top, left + total, TAB_H),
                  caption, font, ink)
    return img


def make_close(bg, state):
    img = crop(bg, CLOSE_POS, CLOSE_SIZE)
    w, h = CLOSE_SIZE

    def paint(d, s):
        if state != "up":
            d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=4 * s,
                                fill=(CLOSE_HOT if state == "hot" else CLOSE_DOWN) + (255,))
        ink = (210, 225, 236, 255) if state == "up" else (255, 255, 255, 255)
        o = 1 if state == "down" else 0       # pressed: nudged down-right
        a, b = 6 + o, 14 + o
        lw = round(1.7 * s)
        d.line([(a * s, a * s), (b * s, b * s)], fill=ink, width=lw)
        d.line([(a * s, b * s), (b * s, a * s)], fill=ink, width=lw)

    layer = supersampled(CLOSE_SIZE, paint)
    img.paste(layer, (0, 0), layer)
    return img


def make_min(bg, state):
    img = crop(bg, MIN_POS, MIN_SIZE)
    w, h = MIN_SIZE

    def paint(d, s):
        if state != "up":
            tint = (255, 255, 255, 70) if state == "hot" else (0, 0, 0, 70)
            d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=2 * s,
                                fill=tint)

    layer = supersampled(MIN_SIZE, paint)
    img.paste(layer, (0, 0), layer)
    d = ImageDraw.Draw(img)
    ink = (210, 225, 236) if state == "up" else (255, 255, 255)
    o = 1 if state == "down" else 0
    d.rectangle([4 + o, 2, 13 + o, 3], fill=ink)   # a crisp 10 x 2 bar
    return img


# --- loading animation ------------------------------------------------------

def make_loading(frame):
    """Eight dots on a ring; the bright head moves a quarter turn per frame."""
    import math
    n = 8
    head = (frame * 2) % n
    shades = [1.0, 0.78, 0.6, 0.46, 0.34, 0.25, 0.18, 0.13]
    white = (255, 255, 255)

    def paint(d, s):
        for j in range(n):
            age = (head - j) % n
            c = lerp(white, PRIMARY, shades[age])
            ang = -math.pi / 2 + j * 2 * math.pi / n
            cx = 16 + 10.5 * math.cos(ang)
            cy = 16 + 10.5 * math.sin(ang)
            r = 3.0 if age == 0 else 2.6
            d.ellipse([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s],
                      fill=c + (255,))

    img = Image.new("RGB", (LOADING_SIZE, LOADING_SIZE), white)
    layer = supersampled((LOADING_SIZE, LOADING_SIZE), paint)
    img.paste(layer, (0, 0), layer)
    return img


# --- output -----------------------------------------------------------------

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-o", "--out", default=here, help="output folder")
    out = ap.parse_args().out
    os.makedirs(out, exist_ok=True)
    fonts = Fonts()

    def save(img, name, folder=out):
        img = no_olive(img)
        path = os.path.join(folder, name)
        if name.endswith(".bmp"):
            img.save(path, "BMP")          # RGB mode: 24 bits per pixel
        else:
            img.save(path, "PNG", optimize=True)

    for code, words in LANGUAGES.items():
        folder = out if code == "zh" else os.path.join(out, code)
        os.makedirs(folder, exist_ok=True)
        lang_bg = make_background(fonts, words)
        save(lang_bg, "background.png", folder)
        for stem, (pos, icon) in TABS.items():
            caption = words["tabs"][stem]
            save(make_tab(lang_bg, fonts, pos, caption, icon, False), stem + ".bmp", folder)
            save(make_tab(lang_bg, fonts, pos, caption, icon, True), stem + "_on.bmp", folder)
        if code == "zh":
            bg = lang_bg  # the buttons without words are cut from it
    for state in ("up", "hot", "down"):
        save(make_close(bg, state), "close_%s.png" % state)
        save(make_min(bg, state), "min_%s.png" % state)
    for i in range(4):
        save(make_loading(i), "loading%d.png" % (i + 1))


if __name__ == "__main__":
    main()

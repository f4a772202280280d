#!/usr/bin/python3
"""Draws the extension's icons (32 x 32 PNG, shrunk for the small list) and
the header marks strip (two 8 x 8 cells, magenta as the transparent colour).
Run once by hand when a picture changes; the PNG files are kept in git."""
from PIL import Image, ImageDraw

ICONS = {  # id: (fill colour, letter)
    543: ((40, 90, 160), "P"), 101: ((60, 130, 200), "M"), 103: ((70, 150, 90), "I"),
    104: ((180, 120, 40), "S"), 542: ((150, 70, 150), "V"), 541: ((120, 120, 120), "F"),
    540: ((90, 90, 160), "O"), 549: ((200, 160, 40), "2"), 550: ((40, 160, 60), "4"),
    571: ((120, 90, 60), "8"), 552: ((60, 170, 170), "N"), 553: ((150, 150, 150), "X"),
    554: ((40, 120, 40), "D"), 555: ((200, 100, 40), "C"), 556: ((200, 40, 40), "R"),
    570: ((90, 60, 140), "A"), 589: ((160, 60, 120), "3"), 591: ((60, 60, 200), "W"),
    592: ((100, 40, 160), "G"), 593: ((120, 120, 160), "?"), 594: ((200, 120, 60), "J"),
    595: ((60, 140, 200), "B"), 596: ((120, 170, 60), "T"), 597: ((200, 60, 160), "G"),
    598: ((60, 200, 120), "N"), 599: ((230, 150, 30), "S"), 604: ((30, 120, 200), "K"),
    600: ((140, 40, 40), "*"),
}

def icon(colour, letter):
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((2, 2, 29, 29), radius=6, fill=colour + (255,), outline=(20, 20, 20, 255))
    d.text((11, 9), letter, fill=(255, 255, 255, 255))
    return img

for ident, (colour, letter) in ICONS.items():
    icon(colour, letter).save(f"icons/{ident}.png", optimize=True)

# The picture editor's status icons: mouse position, frame size, zoom
# level, picture size (drawn at 32 x 32 like the others, shown at 16 x 16).
def status_icon(ident):
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    ink = (5, 251, 202, 255)
    if ident == 566:  # an arrow pointer
        d.polygon([(8, 3), (8, 27), (14, 21), (19, 30), (23, 28), (18, 19), (26, 19)], fill=ink)
    elif ident == 567:  # a dashed selection frame
        for x in range(3, 29, 6):
            d.line((x, 4, x + 3, 4), fill=ink, width=3)
            d.line((x, 27, x + 3, 27), fill=ink, width=3)
        for y in range(3, 29, 6):
            d.line((4, y, 4, y + 3), fill=ink, width=3)
            d.line((27, y, 27, y + 3), fill=ink, width=3)
    elif ident == 568:  # a magnifying glass
        d.ellipse((3, 3, 21, 21), outline=ink, width=4)
        d.line((18, 18, 28, 28), fill=ink, width=6)
    elif ident == 569:  # a picture: a frame, a mountain, a sun
        d.rectangle((2, 5, 29, 26), outline=ink, width=3)
        d.polygon([(5, 23), (13, 12), (19, 19), (22, 16), (27, 23)], fill=ink)
        d.ellipse((20, 8, 25, 13), fill=ink)
    return img

for ident in (566, 567, 568, 569):
    status_icon(ident).save(f"icons/{ident}.png", optimize=True)

# The synchronisation's result: a red disc crossed out (608, failure) and a
# green disc with a tick (609, success), shown at the small-icon size.
def result_icon(ident):
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    disc = (200, 40, 40, 255) if ident == 608 else (40, 150, 60, 255)
    d.ellipse((1, 1, 30, 30), fill=disc, outline=(30, 30, 30, 255), width=2)
    white = (255, 255, 255, 255)
    if ident == 608:
        d.line((10, 10, 21, 21), fill=white, width=5)
        d.line((21, 10, 10, 21), fill=white, width=5)
    else:
        d.line([(8, 16), (14, 22), (24, 10)], fill=white, width=5, joint="curve")
    return img

for ident in (608, 609):
    result_icon(ident).save(f"icons/{ident}.png", optimize=True)

strip = Image.new("RGB", (16, 8), (255, 0, 255))
d = ImageDraw.Draw(strip)
d.polygon([(1, 6), (6, 6), (3, 1)], fill=(64, 64, 64))   # sorted up
d.polygon([(9, 1), (14, 1), (11, 6)], fill=(64, 64, 64))  # sorted down
strip.save("icons/548.png", optimize=True)

# Draws the connection manager's strip of 16-pixel icons (bitmap 134) on the
# mask colour magenta: the menus' icons and the connections log's type
# pictures (10 GSM data, 11 packet data, 12 wireless LAN, 16 CDMA).
# Run from this folder: python3 make_menu_strip.py
from make_icons import png

MASK = (255, 0, 255, 255)
COUNT = 20


def phone(img, ox, body, screen):
    for y in range(2, 15):
        for x in range(5, 11):
            img[y][ox + x] = body
    for y in range(4, 8):
        for x in range(6, 10):
            img[y][ox + x] = screen


def arcs(img, ox, colour):
    for y in range(16):
        for x in range(16):
            r = ((x - 8) ** 2 + (y - 13) ** 2) ** 0.5
            if y < 13 and (3 <= r < 4.5 or 7 <= r < 8.5 or 11 <= r < 12.5):
                img[y][ox + x] = colour
    img[13][ox + 8] = colour


def generic(img, ox, index):
    shade = (40 + (index * 37) % 180, 90 + (index * 53) % 140, 160 - (index * 29) % 120, 255)
    for y in range(3, 13):
        for x in range(3, 13):
            img[y][ox + x] = shade


img = [[MASK for _ in range(16 * COUNT)] for _ in range(16)]
for i in range(COUNT):
    ox = 16 * i
    if i == 10:
        phone(img, ox, (30, 30, 30, 255), (150, 200, 150, 255))
    elif i == 11:
        phone(img, ox, (20, 60, 140, 255), (200, 230, 255, 255))
    elif i == 12:
        arcs(img, ox, (0, 140, 60, 255))
    elif i == 16:
        phone(img, ox, (140, 40, 20, 255), (255, 220, 180, 255))
    else:
        generic(img, ox, i)
png('menu_strip.png', 16 * COUNT, 16, img)

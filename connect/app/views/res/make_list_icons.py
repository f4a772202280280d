# Draws the connections list's 32 x 32 pictures: the two "new" items, the
# profile kinds (packet data, circuit data, CDMA, wireless LAN) plain, as the
# default connection (a yellow star) and connected (a green link), and the
# two shortcut pictures (program not found, program without an icon).
# Run from this folder: python3 make_list_icons.py
import struct, zlib


def png(path, px):
    h, w = len(px), len(px[0])
    raw = b''.join(b'\x00' + b''.join(bytes(p) for p in row) for row in px)

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def blank():
    return [[(0, 0, 0, 0) for _ in range(32)] for _ in range(32)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(y0, y1):
        for x in range(x0, x1):
            img[y][x] = c


def disc(img, cx, cy, r, c):
    for y in range(32):
        for x in range(32):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = c


def phone(img, body):
    rect(img, 9, 3, 21, 29, body)
    rect(img, 11, 6, 19, 15, (210, 235, 255, 255))
    for y in range(18, 27, 3):
        for x in range(11, 19, 3):
            rect(img, x, y, x + 2, y + 2, (240, 240, 240, 255))


def arcs(img, c):
    for y in range(32):
        for x in range(32):
            r = ((x - 16) ** 2 + (y - 22) ** 2) ** 0.5
            if y < 22 and (5 <= r < 7 or 10 <= r < 12 or 15 <= r < 17):
                img[y][x] = c
    disc(img, 16, 22, 2, c)


def star(img):
    for y in range(32):
        for x in range(32):
            dx, dy = abs(x - 25), abs(y - 7)
            if dx + dy <= 6 and min(dx, dy) <= 2:
                img[y][x] = (250, 200, 0, 255)


def link(img):
    disc(img, 25, 25, 6, (0, 150, 50, 255))
    rect(img, 22, 24, 29, 27, (255, 255, 255, 255))


def plus(img):
    rect(img, 20, 2, 24, 14, (0, 150, 50, 255))
    rect(img, 16, 6, 28, 10, (0, 150, 50, 255))


def arrow(img, c):
    rect(img, 4, 20, 14, 23, c)
    for i in range(6):
        rect(img, 10 + i, 16 + i, 12 + i, 28 - i, c)


def shortcut(img, c):
    rect(img, 5, 5, 27, 27, (245, 245, 245, 255))
    rect(img, 5, 5, 27, 8, (40, 80, 160, 255))
    arrow(img, c)


def profile(kind):
    img = blank()
    if kind == 0:
        phone(img, (20, 60, 140, 255))
    elif kind == 1:
        phone(img, (120, 60, 20, 255))
    elif kind == 2:
        phone(img, (90, 20, 120, 255))
    else:
        arcs(img, (0, 110, 170, 255))
    return img


icons = {}
img = profile(0); plus(img); icons['new_connection.png'] = img
img = blank(); shortcut(img, (0, 150, 50, 255)); plus(img); icons['new_shortcut.png'] = img
for kind, name in ((0, 'gprs'), (1, 'gsm'), (2, 'cdma'), (3, 'wifi')):
    icons[name + '.png'] = profile(kind)
    img = profile(kind); star(img); icons[name + '_default.png'] = img
img = profile(0); link(img); icons['connected.png'] = img
img = profile(0); star(img); link(img); icons['connected_default.png'] = img
img = blank(); shortcut(img, (200, 30, 30, 255)); icons['shortcut_missing.png'] = img
img = blank(); shortcut(img, (120, 120, 120, 255)); icons['shortcut_plain.png'] = img
for name, px in icons.items():
    png(name, px)

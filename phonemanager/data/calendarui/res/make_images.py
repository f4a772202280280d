# Draws the calendar's pictures (16 x 16, transparent around): icons 328
# (event: a calendar leaf), 329 (task: a ticked sheet), 150 (kept on the
# computer only), 343 (future task: a green clock) and 344 (outstanding
# task: a red clock).
# Run from this folder: python3 make_images.py
import struct, zlib
MAG = (255, 0, 255)
BLK = (0, 0, 0); GRY = (128, 128, 128); BLU = (0, 70, 180); GRN = (0, 140, 0)
WHT = (255, 255, 255); RED = (200, 0, 0); LGR = (210, 210, 210)


def png(path, px):
    # Magenta is written transparent.
    raw = b''.join(b'\x00' + b''.join(bytes(px[y][x]) + (b'\x00' if px[y][x] == MAG else b'\xff') for x in range(16))
                   for y in range(16))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 6, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def canvas():
    return [[MAG for _ in range(16)] for _ in range(16)]


def rect(img, x0, y0, x1, y1, c, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1):
                img[y][x] = c


def event():
    img = canvas()
    rect(img, 1, 2, 14, 14, WHT); rect(img, 1, 2, 14, 14, BLK, False); rect(img, 2, 3, 13, 5, RED)
    for r in range(3):
        for c in range(4):
            rect(img, 3 + c * 3, 7 + r * 2, 4 + c * 3, 7 + r * 2, BLU)
    return img


def task():
    img = canvas()
    rect(img, 2, 1, 13, 14, WHT); rect(img, 2, 1, 13, 14, BLK, False)
    for y in (4, 8, 12):
        rect(img, 7, y, 11, y, GRY)
        rect(img, 4, y - 1, 5, y, GRN)
    return img


def computer():
    img = canvas()
    rect(img, 1, 2, 14, 11, BLK, False); rect(img, 2, 3, 13, 10, BLU); rect(img, 6, 12, 9, 12, GRY)
    rect(img, 3, 13, 12, 14, GRY)
    return img


def clock(face):
    img = canvas()
    for y in range(16):
        for x in range(16):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d <= 49:
                img[y][x] = face if d > 30 else WHT
    rect(img, 7, 3, 8, 8, BLK); rect(img, 8, 7, 11, 8, BLK)
    return img


png('event.png', event())
png('task.png', task())
png('computer.png', computer())
png('futuretask.png', clock(GRN))
png('outstandingtask.png', clock(RED))

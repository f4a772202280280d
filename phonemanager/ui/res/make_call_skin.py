# Draws the voice call window's skin: the handset with its keys released
# (bitmap 362) and pressed (bitmap 363, also the window's background), the
# mute indicator without a call (367), off (364) and on (365), the volume
# slider's channel (366) and thumb (246), and the signal and packet-data
# icons of bitmap 369 (21 pixels each, black transparent: 0-5 signal
# levels, 6 attached, 7 not attached, 8 no level). The key rectangles are
# the window's (CVoiceCallDlg); the labels are drawn by the window, and so
# are the call, hang-up, address-book and menu keys, faces and all.
# Run from this folder: python3 make_call_skin.py
import struct, zlib

def png(path, w, h, px):
    raw = b''.join(b'\x00' + b''.join(bytes(px[y][x]) for x in range(w)) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

def canvas(w, h, c):
    return [[c for _ in range(w)] for _ in range(h)]

def rect(img, x0, y0, x1, y1, c, fill=True):
    h, w = len(img), len(img[0])
    for y in range(max(y0, 0), min(y1, h - 1) + 1):
        for x in range(max(x0, 0), min(x1, w - 1) + 1):
            if fill or x in (x0, x1) or y in (y0, y1):
                img[y][x] = c

def key(img, x0, y0, x1, y1, face, light, dark):
    rect(img, x0, y0, x1, y1, face)
    rect(img, x0, y0, x1, y0, light); rect(img, x0, y0, x0, y1, light)
    rect(img, x0, y1, x1, y1, dark); rect(img, x1, y0, x1, y1, dark)

W, H = 282, 432
BODY = (52, 60, 72); EDGE = (30, 34, 40)
KEYS = [(11 + 66 * (i % 4), 60 + 42 * (i // 4), 11 + 66 * (i % 4) + 63, 60 + 42 * (i // 4) + 33) for i in range(16)]

def handset(pressed):
    img = canvas(W, H, BODY)
    rect(img, 0, 0, W - 1, H - 1, EDGE, False)
    rect(img, 8, 8, W - 9, 50, (20, 24, 28))          # the top band
    rect(img, 13, 308, 200, 328, (0, 0, 0))            # the display area
    for (x0, y0, x1, y1) in KEYS:
        if pressed: key(img, x0, y0, x1, y1, (120, 128, 140), (70, 76, 86), (180, 186, 196))
        else: key(img, x0, y0, x1, y1, (196, 202, 212), (240, 244, 250), (110, 116, 126))
    rect(img, 0, 337, 280, 430, (0, 0, 0))              # under the call list
    return img

png('callskin_released.png', W, H, handset(False))
png('callskin_pressed.png', W, H, handset(True))

def indicator(path, face, mark):
    img = canvas(20, 20, BODY)
    key(img, 0, 0, 19, 19, face, (230, 230, 230), (60, 60, 60))
    if mark:
        for i in range(4, 16):
            img[i][i] = mark; img[i][19 - i] = mark; img[i][i - 1] = mark; img[i][20 - i] = mark
    png(path, 20, 20, img)

indicator('mute_idle.png', (120, 120, 120), None)
indicator('mute_off.png', (60, 170, 70), None)
indicator('mute_on.png', (220, 180, 40), (160, 0, 0))

channel = canvas(100, 6, BODY); rect(channel, 0, 2, 99, 3, (200, 200, 210)); png('slider_channel.png', 100, 6, channel)
thumb = canvas(10, 18, BODY); key(thumb, 0, 0, 9, 17, (220, 220, 230), (255, 255, 255), (90, 90, 100)); png('slider_thumb.png', 10, 18, thumb)

icons = canvas(21 * 9, 16, (0, 0, 0))
def bars(i, n, c):
    for b in range(5):
        x0 = 21 * i + 2 + b * 4; top = 13 - b * 2
        rect(icons, x0, top, x0 + 2, 14, c if b < n else (90, 90, 90))
for level in range(6): bars(level, level, (60, 220, 60))
rect(icons, 21 * 6 + 3, 3, 21 * 6 + 17, 12, (60, 160, 240)); rect(icons, 21 * 6 + 6, 6, 21 * 6 + 14, 9, (255, 255, 255))
rect(icons, 21 * 7 + 3, 3, 21 * 7 + 17, 12, (110, 110, 110), False)
bars(8, 0, (0, 0, 0)); rect(icons, 21 * 8 + 3, 7, 21 * 8 + 17, 8, (220, 40, 40))
png('signal.png', 21 * 9, 16, icons)

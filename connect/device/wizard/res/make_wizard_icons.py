#!/usr/bin/env python3
# Draws the add-device wizard's pictures, 32 x 32 with a transparent
# background: TAPI modem (131), serial port (130), infrared (152), wireless
# LAN (226), an empty place (136) and the warning sign (227).
# Run from this folder: python3 make_wizard_icons.py
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
CLEAR = (0, 0, 0, 0)


def png(path, px):
    h, w = len(px), len(px[0])
    raw = b''.join(b'\x00' + b''.join(bytes(px[y][x]) for x in range(w)) for y in range(h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

    path.write_bytes(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                     chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def paint(rule):
    return [[rule(x + 0.5, y + 0.5) or CLEAR for x in range(32)] for y in range(32)]


def tapi(x, y):  # a modem box with three lights and its handset
    if 4 <= x < 28 and 13 <= y < 24:
        if 17 <= y < 20 and any(lx <= x < lx + 3 for lx in (8, 13, 18)):
            return (0, 170, 0, 255)
        return (40, 40, 40, 255) if x < 5 or x >= 27 or y < 14 or y >= 23 else (200, 200, 190, 255)
    if 8 <= x < 24 and 6 <= y < 10:
        return (30, 30, 30, 255)
    return None


def serial(x, y):  # a nine-pin plug
    if 9 <= y < 23:
        inset = (y - 9) * 4 / 14
        if 3 + inset <= x < 29 - inset:
            for i in range(5):
                if math.hypot(x - (8 + 4 * i), y - 13) < 1.3:
                    return (240, 240, 240, 255)
            for i in range(4):
                if math.hypot(x - (10 + 4 * i), y - 18) < 1.3:
                    return (240, 240, 240, 255)
            return (90, 110, 160, 255)
    return None


def infrared(x, y):  # the sensor window and its rays
    if 2 <= x < 10 and 10 <= y < 22:
        return (120, 0, 0, 255)
    for slope in (-0.35, 0.0, 0.35):
        if 12 <= x < 29 and abs(y - (16 + slope * (x - 12))) < 1.0:
            return (220, 30, 30, 255)
    return None


def wifi(x, y):  # an antenna with waves
    if 15 <= x < 17 and 14 <= y < 30:
        return (40, 40, 40, 255)
    r = math.hypot(x - 16, y - 14)
    if y < 14 and any(abs(r - k) < 1.0 for k in (5, 9, 13)):
        return (0, 90, 200, 255)
    return None


def empty(x, y):
    return None


def warning(x, y):  # a yellow triangle with "!"
    if 3 <= y < 29 and abs(x - 16) <= (y - 3) * 0.52:
        if 15 <= x < 17 and (11 <= y < 21 or 24 <= y < 26):
            return (0, 0, 0, 255)
        return (250, 210, 0, 255)
    return None


for name, rule in {'tapi': tapi, 'serial': serial, 'infrared': infrared, 'wifi': wifi, 'empty': empty,
                   'warning': warning}.items():
    png(HERE / f'{name}.png', paint(rule))

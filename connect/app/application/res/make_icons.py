# Draws the connection manager's program icon (128, 32 x 32) and its tray
# icon (129, 16 x 16): a phone beside two arcs of a radio link.
# Run from this folder: python3 make_icons.py
import struct, zlib


def png(path, w, h, px):
    raw = b''.join(b'\x00' + b''.join(bytes(px[y][x]) for x in range(w)) for y in range(h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def draw(size):
    clear = (0, 0, 0, 0)
    img = [[clear for _ in range(size)] for _ in range(size)]
    s = size / 32.0
    for y in range(size):
        for x in range(size):
            fx, fy = x / s, y / s
            if 6 <= fx < 16 and 4 <= fy < 28:
                img[y][x] = (20, 60, 140, 255)
            if 8 <= fx < 14 and 7 <= fy < 16:
                img[y][x] = (200, 230, 255, 255)
            r = ((fx - 16) ** 2 + (fy - 10) ** 2) ** 0.5
            if fx > 18 and (7 <= r < 9 or 12 <= r < 14):
                img[y][x] = (0, 160, 60, 255)
    return img


if __name__ == '__main__':
    png('program.png', 32, 32, draw(32))
    png('tray.png', 16, 16, draw(16))

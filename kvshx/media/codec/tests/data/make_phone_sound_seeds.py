#!/usr/bin/env python3
"""Writes the seed corpus of the phone sound fuzzer: small WAVE images of
every format the codec reads, and the truncated and malformed headers that
files from phones and other programs hold. Run from this folder:
  python3 make_phone_sound_seeds.py phone-sound-fuzz-seeds
"""
import math
import os
import struct
import sys


def chunk(cid, body, stated=None, pad=True):
    out = cid + struct.pack("<I", len(body) if stated is None else stated) + body
    if pad and len(body) % 2:
        out += b"\0"
    return out


def riff(chunks, riff_size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def fmt(tag, channels, rate, align, bits, ext=None):
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    if ext is not None:
        body += struct.pack("<H", len(ext)) + ext
    return chunk(b"fmt ", body)


def tone(n, rate=8000):
    return [int(8000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(n)]


def pcm16(samples):
    return struct.pack("<%dh" % len(samples), *samples)


def adpcm_blocks(count, align, index=0, fill=0x35):
    block = struct.pack("<hBB", 0, index, 1) + bytes([fill]) * (align - 4)
    return block * count


def spb(align):
    return (align - 4) // 4 * 8 + 1


def phone_ext(align, field16=0):
    return struct.pack("<HHII", spb(align), field16, 0, 0)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    pcm = riff([fmt(1, 1, 8000, 2, 16), chunk(b"data", pcm16(tone(400)))])
    seeds = {
        "pcm16": pcm,
        "pcm16-22050": riff([fmt(1, 1, 22050, 2, 16), chunk(b"data", pcm16(tone(700, 22050)))]),
        "pcm8": riff([fmt(1, 1, 11025, 1, 8), chunk(b"data", bytes((128 + s // 256) & 0xFF for s in tone(300)))]),
        "alaw": riff([fmt(6, 1, 8000, 1, 8, b""), chunk(b"data", bytes(range(256)))]),
        "mulaw": riff([fmt(7, 1, 16000, 1, 8, b""), chunk(b"data", bytes(range(255, -1, -1)))]),
        "ima": riff([fmt(0x11, 1, 8000, 256, 4, struct.pack("<H", spb(256))),
                     chunk(b"fact", struct.pack("<I", 3 * spb(256))), chunk(b"data", adpcm_blocks(3, 256))]),
        "ima-partial-block": riff([fmt(0x11, 1, 8000, 44, 4, struct.pack("<H", 81)),
                                   chunk(b"data", adpcm_blocks(2, 44) + adpcm_blocks(1, 44)[:13])]),
        "phone": riff([fmt(0x101, 1, 8000, 164, 4, phone_ext(164)), chunk(b"fact", struct.pack("<I", 600)),
                       chunk(b"data", adpcm_blocks(2, 164, 10))]),
        "phone-bad-index": riff([fmt(0x101, 1, 8000, 44, 4, phone_ext(44)),
                                 chunk(b"data", adpcm_blocks(1, 44) + adpcm_blocks(1, 44, 89))]),
        "phone-spb-too-small": riff([fmt(0x101, 1, 8000, 164, 4, struct.pack("<HHII", 9, 0, 0, 0)),
                                     chunk(b"data", adpcm_blocks(2, 164))]),
        "phone-align-4": riff([fmt(0x101, 1, 8000, 4, 4, struct.pack("<HHII", 1, 0, 0, 0)),
                               chunk(b"data", adpcm_blocks(4, 4))]),
        "gsm": riff([fmt(0x31, 1, 8000, 65, 0, struct.pack("<H", 320)), chunk(b"data", bytes(130))]),
        "stereo": riff([fmt(1, 2, 8000, 4, 16), chunk(b"data", pcm16(tone(400)))]),
        "odd-chunks": riff([chunk(b"junk", b"abc"), fmt(1, 1, 8000, 2, 16), chunk(b"cue ", b"12345"),
                            chunk(b"data", pcm16(tone(100)))]),
        "odd-chunk-unpadded": riff([chunk(b"junk", b"abc", pad=False), fmt(1, 1, 8000, 2, 16),
                                    chunk(b"data", pcm16(tone(100)))]),
        "list-past-128": riff([fmt(1, 1, 8000, 2, 16), chunk(b"LIST", b"INFOISFT" + bytes(120)),
                               chunk(b"data", pcm16(tone(200)))]),
        "data-past-end": riff([fmt(1, 1, 8000, 2, 16), chunk(b"data", pcm16(tone(50)), stated=100000)]),
        "data-huge": riff([fmt(1, 1, 8000, 2, 16), chunk(b"data", pcm16(tone(50)), stated=0xFFFFFFF0)]),
        "chunk-2g-before-fmt": riff([chunk(b"junk", b"xx", stated=0x80000000), fmt(1, 1, 8000, 2, 16),
                                     chunk(b"data", pcm16(tone(10)))]),
        "fmt-past-end": riff([chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16), stated=5000)]),
        "fmt-14": riff([chunk(b"fmt ", struct.pack("<HHIIH", 1, 1, 8000, 16000, 2)), chunk(b"data", b"\0\0")]),
        "ext-too-long": riff([chunk(b"fmt ", struct.pack("<HHIIHHHH", 0x11, 1, 8000, 4000, 256, 4, 60, 505)),
                              chunk(b"data", adpcm_blocks(1, 256))]),
        "riff-past-end": riff([fmt(1, 1, 8000, 2, 16), chunk(b"data", pcm16(tone(30)))], riff_size=5000),
        "truncated-11": pcm[:11],
        "truncated-20": pcm[:20],
        "truncated-36": pcm[:36],
        "truncated-44": pcm[:44],
        "truncated-45": pcm[:45],
        "empty": b"",
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name + ".wav"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "phone-sound-fuzz-seeds")

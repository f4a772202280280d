#!/usr/bin/python3
"""Writes the bitmaps of the EMS media tests with python3-pil, an encoder of
its own, so that the picture reader is tested on files it did not write.

    ems_bitmaps.py <path>:<width>x<height>:<mode>[:inverse] ...

mode "1" is a one-bit bitmap, "RGB" a 24-bit one, "L" an 8-bit grey one. A
pixel is white where (x + 2 y) % 3 == 0, black elsewhere ("inverse": the
other way round)."""
import sys

from PIL import Image

for spec in sys.argv[1:]:
    inverse = spec.endswith(":inverse")
    if inverse:
        spec = spec[:-len(":inverse")]
    path, size, mode = spec.rsplit(":", 2)
    width, height = (int(v) for v in size.split("x"))
    white = {"1": 1, "RGB": (255, 255, 255), "L": 255}[mode]
    black = {"1": 0, "RGB": (0, 0, 0), "L": 0}[mode]
    image = Image.new(mode, (width, height), black)
    for y in range(height):
        for x in range(width):
            if ((x + 2 * y) % 3 == 0) != inverse:
                image.putpixel((x, y), white)
    image.save(path, "BMP")

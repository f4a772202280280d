#!/usr/bin/python3
# Draws the file page's two 16 x 16 pictures: a connection profile (a
# document with an antenna) and a shortcut with connection (a document with
# an arrow). Run again after changing a shape.
from PIL import Image, ImageDraw


def document(draw):
    draw.polygon([(2, 1), (10, 1), (13, 4), (13, 14), (2, 14)], fill=(255, 255, 255, 255), outline=(64, 64, 64, 255))
    draw.line([(10, 1), (10, 4), (13, 4)], fill=(64, 64, 64, 255))


profile = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
d = ImageDraw.Draw(profile)
document(d)
d.line([(7, 5), (7, 12)], fill=(0, 64, 160, 255), width=2)
d.arc([3, 3, 11, 9], 200, 340, fill=(0, 96, 200, 255))
d.arc([5, 4, 9, 7], 200, 340, fill=(0, 96, 200, 255))
profile.save("profile.png")

shortcut = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
d = ImageDraw.Draw(shortcut)
document(d)
d.rectangle([2, 9, 7, 14], fill=(255, 255, 255, 255), outline=(64, 64, 64, 255))
d.line([(3, 13), (6, 10)], fill=(0, 128, 0, 255), width=1)
d.line([(4, 10), (6, 10), (6, 12)], fill=(0, 128, 0, 255), width=1)
shortcut.save("shortcut.png")

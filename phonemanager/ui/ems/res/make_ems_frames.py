# Draws the frames of the fifteen predefined EMS animations: four 16 x 16
# one-bit pictures each (black on white), written as frames/a<n>_<i>.bmp and
# listed in ../ems.strings as bitmaps 3200 + 4 n + i.
# Run from this folder with python3-pil: /usr/bin/python3 make_ems_frames.py
from PIL import Image, ImageDraw

NAMES = ["Ironic", "Glad", "Sceptic", "Sad", "Wow", "Crying", "Winking", "Laughing", "Indifferent",
         "In love kissing", "Confused", "Tongue hanging out", "Angry", "Wearing glasses", "Devil"]


def face(d, n, f):
    d.ellipse((1, 1, 14, 14), outline=0)
    blink = f == 2
    # eyes
    if n == 6 and f % 2 == 1:  # winking
        d.line((4, 6, 6, 6), fill=0); d.point((10, 5), fill=0); d.point((10, 6), fill=0)
    elif n == 13:  # glasses
        d.rectangle((3, 4, 7, 7), outline=0); d.rectangle((9, 4, 12, 7), outline=0); d.line((7, 5, 9, 5), fill=0)
    elif n == 12:  # angry brows
        d.line((3, 4, 6, 6), fill=0); d.line((12, 4, 9, 6), fill=0)
        d.point((5, 7), fill=0); d.point((10, 7), fill=0)
    elif blink:
        d.line((4, 6, 6, 6), fill=0); d.line((9, 6, 11, 6), fill=0)
    else:
        d.rectangle((5, 5, 5, 6), fill=0); d.rectangle((10, 5, 10, 6), fill=0)
    # mouths
    wide = f % 2
    if n in (1, 7):  # glad, laughing
        d.arc((4, 6, 11, 12 + wide), 20, 160, fill=0)
        if n == 7 and wide: d.line((5, 11, 10, 11), fill=0)
    elif n in (3, 5):  # sad, crying
        d.arc((4, 10, 11, 15), 200, 340, fill=0)
        if n == 5: d.point((4, 8 + f), fill=0); d.point((11, 8 + (f + 2) % 4), fill=0)
    elif n == 4:  # wow
        d.ellipse((6, 9, 9 + wide, 12 + wide), outline=0)
    elif n == 0:  # ironic
        d.line((5, 11, 10, 10 - wide), fill=0)
    elif n == 2:  # sceptic
        d.line((5, 10 + wide, 10, 11 - wide), fill=0)
    elif n == 8:  # indifferent
        d.line((5, 11, 10, 11), fill=0)
    elif n == 9:  # kissing, hearts go up
        d.ellipse((7, 10, 9, 12), outline=0); d.point((12, 11 - f * 2), fill=0); d.point((13, 10 - f * 2), fill=0)
    elif n == 10:  # confused
        d.line((5, 11, 7, 10), fill=0); d.line((7, 10, 10, 11 + wide), fill=0)
    elif n == 11:  # tongue
        d.line((5, 10, 10, 10), fill=0); d.rectangle((7, 11, 8, 11 + wide + 1), outline=0)
    elif n == 12:
        d.arc((4, 10, 11, 14), 200, 340, fill=0)
    elif n == 13:
        d.arc((4, 7, 11, 12), 30, 150, fill=0)
    elif n == 14:  # devil horns
        d.arc((4, 6, 11, 12), 20, 160, fill=0)
        d.line((2, 0, 4, 3), fill=0); d.line((13, 0, 11, 3), fill=0)
        if wide: d.point((3, 1), fill=0)
    else:
        d.line((5, 11, 10, 11), fill=0)


lines = []
for n in range(15):
    for i in range(4):
        img = Image.new("1", (16, 16), 1)
        face(ImageDraw.Draw(img), n, i)
        name = "frames/a%d_%d.bmp" % (n, i)
        img.save(name)
        lines.append('bitmap %d "res/%s"' % (3200 + 4 * n + i, name))
print("\n".join(lines))

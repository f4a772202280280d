# Draws the pictures of the profile dialogs, the add-device wizard and the
# phone status panel as palette PNGs with magenta as the transparent colour:
# bitmap 140 (the built-in phone picture), 142 (the SIM card), 174 (the
# profile wizard's picture), 138 (the add-device wizard's picture), 320 (the
# migration wizard's picture: data going from one phone to another) and the
# 32-pixel icons 130 (serial port), 131 (TAPI modem), 133 (infrared) and
# 136 (an empty device slot).
# Run from this folder: /usr/bin/python3 make_device_pictures.py (python3-pil)
from PIL import Image, ImageDraw

MAG = (255, 0, 255)


def save(img, name):
    img.convert("RGB").quantize(colors=32, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(name)


def phone(w=56, h=104):
    img = Image.new("RGB", (w, h), MAG)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((4, 2, w - 5, h - 3), radius=10, fill=(60, 60, 70), outline=(20, 20, 20))
    d.rectangle((10, 14, w - 11, 48), fill=(150, 200, 150), outline=(20, 40, 20))
    for row in range(4):
        for col in range(3):
            x = 12 + col * 12
            y = 56 + row * 11
            d.rounded_rectangle((x, y, x + 8, y + 7), radius=2, fill=(200, 200, 210))
    d.rectangle((w // 2 - 6, 6, w // 2 + 6, 8), fill=(30, 30, 30))
    save(img, "phone.png")


def sim(w=48, h=32):
    img = Image.new("RGB", (w, h), MAG)
    d = ImageDraw.Draw(img)
    d.polygon([(2, 2), (w - 10, 2), (w - 3, 9), (w - 3, h - 3), (2, h - 3)], fill=(40, 90, 170), outline=(10, 30, 80))
    d.rectangle((8, 9, 24, 23), fill=(220, 190, 60), outline=(120, 90, 0))
    d.line((8, 16, 24, 16), fill=(120, 90, 0))
    d.line((16, 9, 16, 23), fill=(120, 90, 0))
    save(img, "sim.png")


def wizard(name, colour, w=96, h=220):
    img = Image.new("RGB", (w, h), colour)
    d = ImageDraw.Draw(img)
    for y in range(h):
        shade = int(40 * y / h)
        d.line((0, y, w, y), fill=tuple(max(c - shade, 0) for c in colour))
    d.rounded_rectangle((26, 50, 70, 140), radius=8, fill=(60, 60, 70), outline=(20, 20, 20))
    d.rectangle((32, 60, 64, 88), fill=(150, 200, 150))
    save(img, name)


def migrate(name, colour=(150, 100, 60), w=96, h=220):
    img = Image.new("RGB", (w, h), colour)
    d = ImageDraw.Draw(img)
    for y in range(h):
        shade = int(40 * y / h)
        d.line((0, y, w, y), fill=tuple(max(c - shade, 0) for c in colour))
    # The old phone above, the new one below, an arrow between them.
    for top, screen in ((22, (170, 170, 150)), (128, (150, 200, 150))):
        d.rounded_rectangle((30, top, 66, top + 70), radius=7, fill=(60, 60, 70), outline=(20, 20, 20))
        d.rectangle((35, top + 8, 61, top + 30), fill=screen)
    d.rectangle((44, 96, 52, 114), fill=(240, 230, 200))
    d.polygon([(36, 114), (60, 114), (48, 126)], fill=(240, 230, 200))
    save(img, name)


def icon(name, draw):
    img = Image.new("RGB", (32, 32), MAG)
    draw(ImageDraw.Draw(img))
    save(img, name)


def serial(d):
    d.polygon([(3, 9), (28, 9), (24, 22), (7, 22)], fill=(170, 170, 180), outline=(40, 40, 40))
    for i in range(5):
        d.ellipse((7 + i * 4, 12, 9 + i * 4, 14), fill=(30, 30, 30))
    for i in range(4):
        d.ellipse((9 + i * 4, 17, 11 + i * 4, 19), fill=(30, 30, 30))


def tapi(d):
    d.rectangle((3, 12, 28, 24), fill=(210, 210, 200), outline=(40, 40, 40))
    d.rectangle((6, 15, 10, 17), fill=(0, 160, 0))
    d.rectangle((12, 15, 16, 17), fill=(200, 0, 0))
    d.arc((8, 2, 24, 16), 200, 340, fill=(40, 40, 40), width=2)


def infrared(d):
    d.rounded_rectangle((4, 10, 14, 22), radius=2, fill=(40, 40, 40))
    d.rectangle((12, 13, 15, 19), fill=(150, 0, 0))
    for r in (6, 10, 14):
        d.arc((15 - r, 16 - r, 15 + r, 16 + r), 300, 60, fill=(200, 0, 0), width=2)


def empty(d):
    d.rectangle((8, 8, 23, 23), outline=(150, 150, 150))


phone()
sim()
wizard("wizard_profile.png", (70, 110, 180))
wizard("wizard_device.png", (60, 140, 120))
migrate("wizard_migrate.png")
icon("icon_serial.png", serial)
icon("icon_tapi.png", tapi)
icon("icon_infrared.png", infrared)
icon("icon_empty.png", empty)

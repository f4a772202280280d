# Draws the operator selection's status pictures (bitmap 145): four 16-pixel
# cells on the mask colour RGB(128, 0, 128) - 0 unknown (grey), 1 available
# (green), 2 current (blue, ringed), 3 forbidden (red cross).
# Run from this folder: /usr/bin/python3 make_operator_status.py
from PIL import Image, ImageDraw

MASK = (128, 0, 128)
image = Image.new("RGB", (64, 16), MASK)
draw = ImageDraw.Draw(image)
draw.ellipse((3, 3, 12, 12), fill=(150, 150, 150))
draw.ellipse((19, 3, 28, 12), fill=(40, 170, 60))
draw.ellipse((33, 1, 46, 14), outline=(20, 60, 160))
draw.ellipse((35, 3, 44, 12), fill=(40, 90, 210))
draw.line((51, 3, 60, 12), fill=(210, 30, 30), width=3)
draw.line((60, 3, 51, 12), fill=(210, 30, 30), width=3)
image.save("operator_status.png")

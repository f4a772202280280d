# Draws the connections log's header sort arrows (bitmaps 166 up, 167 down),
# 9 x 9 on the mask colour RGB 128,0,128. Run from this folder:
# python3 make_sort_arrows.py
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../../app/application/res'))
from make_icons import png  # noqa: E402

MASK = (128, 0, 128, 255)
ARROW = (64, 64, 64, 255)


def arrow(up):
    img = [[MASK for _ in range(9)] for _ in range(9)]
    for row in range(5):
        y = 2 + row if up else 6 - row
        for x in range(4 - row, 5 + row):
            img[y][x] = ARROW
    return img


png('sort_up.png', 9, 9, arrow(True))
png('sort_down.png', 9, 9, arrow(False))

# Draws the pictures of the address book's list and its panel: the storage
# pictures of bitmap 131 (16 pixels each; 0 computer, 1 SIM card, 2 phone
# memory, 3 user without number, 4-13 the storages of numbers under review,
# 14 and 15 the storage orders SIM then phone and phone then SIM,
# 20 contact of the phone's contact memory, 21 contact on the computer) and
# the sort marks of bitmap 153 (7 pixels each; 0 and 1 ascending, 2 and 3
# variants, 4 and 6 descending), magenta transparent.
# Run from this folder: python3 make_images.py
import struct, zlib
MAG = (255, 0, 255)

def png(path, w, h, px):
    raw = b''.join(b'\x00' + b''.join(bytes(px[y][x]) for x in range(w)) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

N = 22
img = [[MAG for _ in range(16 * N)] for _ in range(16)]
def put(i, x, y, c):
    if 0 <= x < 16 and 0 <= y < 16: img[y][16 * i + x] = c
def rect(i, x0, y0, x1, y1, c, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1): put(i, x, y, c)
BLK = (0, 0, 0); GRY = (128, 128, 128); LGR = (192, 192, 192); BLU = (0, 70, 180); GRN = (0, 140, 0)
YEL = (230, 190, 0); WHT = (255, 255, 255); RED = (200, 0, 0); SKN = (240, 190, 150)
def computer(i, tint=BLU):
    rect(i, 1, 2, 14, 11, BLK, False); rect(i, 2, 3, 13, 10, tint); rect(i, 6, 12, 9, 12, GRY); rect(i, 3, 13, 12, 14, GRY)
def sim(i, tint=YEL):
    rect(i, 3, 1, 12, 14, BLK, False); rect(i, 4, 2, 11, 13, GRN)
    for y in range(1, 4): put(i, 12 - (3 - y), y, MAG)
    rect(i, 5, 7, 10, 12, tint); rect(i, 5, 7, 10, 12, BLK, False)
def phone(i, tint=(150, 200, 255)):
    rect(i, 4, 0, 11, 15, (60, 60, 60)); rect(i, 5, 2, 10, 7, tint)
    for r in range(3):
        for c in range(3): put(i, 5 + c * 2, 9 + r * 2, WHT)
def person(i, body, head=SKN):
    rect(i, 6, 2, 9, 5, head); rect(i, 4, 7, 11, 14, body); rect(i, 3, 9, 3, 13, body); rect(i, 12, 9, 12, 13, body)
def review(i, base):
    base(i); rect(i, 11, 11, 15, 15, RED); put(i, 13, 12, WHT); put(i, 13, 13, WHT); put(i, 13, 15, WHT)
computer(0); sim(1); phone(2)
rect(3, 3, 3, 12, 12, GRY, False); person(3, LGR, LGR)
computer(4, GRY)                      # computer fax
review(5, sim); review(6, phone)      # over the limits
sim(7, GRY); phone(8, GRY)            # fax numbers of the phone memories
phone(9, (255, 220, 120))             # number of a mobile contact
for i in (10, 11, 12, 14, 16, 17, 18, 19): pass
review(13, lambda i: phone(i, (255, 220, 120)))
# 14 and 15: the storage orders of dialog 193, SIM card then phone memory
# and phone memory then SIM card (the first memory large, the second small
# in the corner).
def badge(i, small):
    rect(i, 9, 8, 15, 15, WHT); rect(i, 9, 8, 15, 15, BLK, False)
    if small == 'phone': rect(i, 11, 9, 13, 14, (60, 60, 60)); put(i, 12, 10, (150, 200, 255))
    else: rect(i, 10, 9, 14, 14, GRN); rect(i, 11, 11, 13, 13, YEL)
sim(14); badge(14, 'phone')
phone(15); badge(15, 'sim')
person(20, BLU); rect(20, 11, 0, 15, 6, (60, 60, 60)); rect(20, 12, 1, 14, 3, (150, 200, 255))
person(21, GRN); rect(21, 10, 0, 15, 4, BLK, False); rect(21, 11, 1, 14, 3, BLU)
png('storage.png', 16 * N, 16, img)

M = 7
hdr = [[MAG for _ in range(7 * M)] for _ in range(7)]
def hput(i, x, y, c=GRY):
    if 0 <= x < 7 and 0 <= y < 7: hdr[y][7 * i + x] = c
def up(i, mark=None):
    for row in range(4):
        for x in range(3 - row, 4 + row): hput(i, x, 1 + row)
    if mark: hput(i, 3, 6, mark)
def down(i, mark=None):
    for row in range(4):
        for x in range(row, 7 - row): hput(i, x, 1 + row)
    if mark: hput(i, 3, 6, mark)
up(0); up(1); up(2, BLK); down(3); down(4, BLK); down(6)
png('sort.png', 7 * M, 7, hdr)

# Bitmap 168: the locations of the position conflict's rows and boxes (21
# pixels each; 0 computer, 1 SIM card, 2 phone memory): the storage
# pictures centred in the wider cell.
L = 3
loc = [[MAG for _ in range(21 * L)] for _ in range(16)]
for i in range(L):
    for y in range(16):
        for x in range(16):
            loc[y][21 * i + 2 + x] = img[y][16 * i + x]
png('locations.png', 21 * L, 16, loc)

# Icons 228 (few colours) and 246 (true colour) of the composers'
# insertion-field button: a sheet of text with a field in square brackets.
def field_icon(path, bracket, fill):
    ic = [[MAG for _ in range(16)] for _ in range(16)]
    def ip(x, y, c):
        if 0 <= x < 16 and 0 <= y < 16: ic[y][x] = c
    for y in range(1, 15):
        for x in range(2, 13): ip(x, y, WHT if 2 < x < 12 and 1 < y < 14 else BLK)
    for y in (4, 6, 11):
        for x in range(4, 11): ip(x, y, GRY)
    for y in range(7, 11):
        ip(4, y, bracket); ip(11, y, bracket)
    ip(5, 7, bracket); ip(5, 10, bracket); ip(10, 7, bracket); ip(10, 10, bracket)
    for y in range(8, 10):
        for x in range(6, 10): ip(x, y, fill)
    png(path, 16, 16, ic)
field_icon('field16.png', BLU, RED)
field_icon('field256.png', (30, 90, 200), (220, 120, 0))

# Bitmap 132: the message lists' pictures (16 pixels each): 0 computer,
# 1 SIM card, 2 phone memory (as bitmap 131), 4 to be stored in the phone,
# 7 not read, 8 read, 9 stored not sent, 10 sent, 11 to be sent and saved,
# 12 to be sent only, 13 to be stored and sent, 15 a status report,
# 16 an action pending, 17 an action with its result, 18 to be deleted,
# 26 delivered, 27 not delivered, 28 being transferred, 29 delivery pending.
MN = 30
msg = [[MAG for _ in range(16 * MN)] for _ in range(16)]
def mput(i, x, y, c):
    if 0 <= x < 16 and 0 <= y < 16: msg[y][16 * i + x] = c
def mrect(i, x0, y0, x1, y1, c, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1): mput(i, x, y, c)
def envelope(i, paper=WHT, flap=BLK, open_=False):
    mrect(i, 1, 4, 14, 13, paper); mrect(i, 1, 4, 14, 13, BLK, False)
    for k in range(7):
        if open_:
            mput(i, 1 + k, 4 - (k // 2) if k < 7 else 4, flap); mput(i, 14 - k, 4 - (k // 2), flap)
        else:
            mput(i, 1 + k, 4 + k // 1 if k < 5 else 9, flap); mput(i, 14 - k, 4 + k if k < 5 else 9, flap)
def arrow(i, c, right=True):
    for x in range(9, 16): mput(i, x, 12, c)
    for d in range(1, 3):
        mput(i, 15 - d if right else 9 + d, 12 - d, c); mput(i, 15 - d if right else 9 + d, 12 + d, c)
def dot(i, c):
    mrect(i, 10, 0, 15, 5, c); mrect(i, 10, 0, 15, 5, BLK, False)
for k in range(3):
    for y in range(16):
        for x in range(16): msg[y][16 * k + x] = img[y][16 * k + x]
for y in range(16):
    for x in range(16): msg[y][16 * 4 + x] = img[y][16 * 2 + x]
mrect(4, 9, 9, 15, 15, GRN); mrect(4, 12, 10, 12, 14, WHT); mrect(4, 10, 12, 14, 12, WHT)
envelope(7, (255, 245, 170))                      # not read: yellow
envelope(8, WHT, GRY, True)                       # read: open
envelope(9, LGR)                                  # stored, not sent
envelope(10, WHT); arrow(10, GRN)                 # sent
envelope(11, WHT); arrow(11, BLU); dot(11, BLU)   # send and save
envelope(12, WHT); arrow(12, BLU)                 # send only
envelope(13, WHT); arrow(13, BLU); dot(13, GRN)   # store and send
mrect(15, 2, 2, 13, 13, WHT); mrect(15, 2, 2, 13, 13, BLK, False)
for x in range(4, 12): mput(15, x, 5, GRY); mput(15, x, 8, GRY)
mput(15, 5, 11, GRN); mput(15, 6, 12, GRN); mput(15, 7, 11, GRN); mput(15, 8, 10, GRN)
def clock(i, hand):
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 49: mput(i, x, y, WHT)
            if 36 <= (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 49: mput(i, x, y, BLK)
    for y in range(3, 8): mput(i, 7, y, hand)
    for x in range(8, 12): mput(i, x, 8, hand)
clock(16, BLK)
clock(17, BLK); mrect(17, 11, 11, 15, 15, RED); mput(17, 13, 12, WHT); mput(17, 13, 14, WHT)
for k in range(12):
    mput(18, 2 + k, 2 + k, RED); mput(18, 3 + k, 2 + k, RED); mput(18, 13 - k, 2 + k, RED); mput(18, 14 - k, 2 + k, RED)
envelope(26, WHT); dot(26, GRN)                   # delivered
envelope(27, WHT); dot(27, RED)                   # not delivered
envelope(28, WHT); dot(28, YEL)                   # being transferred
envelope(29, WHT); dot(29, LGR)                   # delivery pending
png('messages.png', 16 * MN, 16, msg)

# Icons 220 (Text), 221 (calculated field) and 222 (list of choices) of the
# insertion fields' dialogs: a sheet with lines of text, a sheet with a
# field in square brackets, and a list with its bullets.
def kind_icon(path, draw):
    ic = [[MAG for _ in range(16)] for _ in range(16)]
    def ip(x, y, c):
        if 0 <= x < 16 and 0 <= y < 16: ic[y][x] = c
    draw(ip)
    png(path, 16, 16, ic)
def sheet(ip):
    for y in range(1, 15):
        for x in range(2, 14): ip(x, y, WHT if 2 < x < 13 and 1 < y < 14 else BLK)
def text_kind(ip):
    sheet(ip)
    for y in (4, 6, 8, 10, 12):
        for x in range(4, 12 if y != 12 else 9): ip(x, y, BLU)
def calc_kind(ip):
    sheet(ip)
    for y in range(5, 11):
        ip(4, y, RED); ip(11, y, RED)
    for x in (5, 10):
        ip(x, 5, RED); ip(x, 10, RED)
    for y in range(7, 9):
        for x in range(6, 10): ip(x, y, GRN)
def list_kind(ip):
    for row in range(4):
        y = 2 + 3 * row
        for dy in range(2):
            for dx in range(2): ip(2 + dx, y + dy, RED)
        for x in range(6, 14): ip(x, y, BLK); ip(x, y + 1, GRY)
kind_icon('fieldtext.png', text_kind)
kind_icon('fieldcalc.png', calc_kind)
kind_icon('fieldlist.png', list_kind)

# Bitmap 3300: the melody icon the EMS viewer draws where a sound stands
# (a note on a white ground, 16 x 16).
mel = [[WHT for _ in range(16)] for _ in range(16)]
def mp(x, y, c=BLK):
    if 0 <= x < 16 and 0 <= y < 16: mel[y][x] = c
for y in range(2, 12): mp(9, y); mp(10, y) if y < 4 else None
for x in range(10, 14): mp(x, 2); mp(x, 3)
mp(13, 4); mp(13, 5)
for y in range(10, 14):
    for x in range(5, 10):
        if (x - 7) ** 2 + (y - 12) ** 2 <= 5: mp(x, y)
png('melody.png', 16, 16, mel)

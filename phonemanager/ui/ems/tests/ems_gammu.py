#!/usr/bin/python3
"""Reads the parts of one EMS message with python3-gammu and prints its
elements, one line each, for the EMS media tests:

    ems_gammu.py <pdu hex> ...

    Text:<text>            a text run
    Anim:<n> / Sound:<n>   a predefined animation or sound
    Bitmap:<frames>:<w>x<h>:<rows>   a picture or animation; rows are the
                           frames' pixels, '#' black and '.' white, '/' between rows
    Melody:<iMelody text, CR LF written as |>
                           a user-defined sound element (gammu's EMS reader
                           leaves these out, so they are read from the user-data
                           header gammu decoded)"""
import binascii
import sys

import gammu


def xpm(bitmap):
    return [line.decode("ascii") if isinstance(line, bytes) else line for line in bitmap["XPM"]]


def size(bitmap):
    width, height = xpm(bitmap)[0].split()[:2]
    return int(width), int(height)


def pixels(bitmap):
    lines = xpm(bitmap)
    # "<w> <h> <colours> 1", the colours, then the rows
    colours = int(lines[0].split()[2])
    black = [line[0] for line in lines[1:1 + colours] if line.lower().endswith("black")]
    return "/".join("".join("#" if c in black else "." for c in row) for row in lines[1 + colours:])


def describe(entry):
    ident = entry["ID"]
    if ident in ("EMSPredefinedAnimation", "EMSPredefinedSound"):
        return "%s:%d" % ("Anim" if ident == "EMSPredefinedAnimation" else "Sound", entry["Number"])
    if entry.get("Bitmap"):
        frames = entry["Bitmap"]
        first = frames[0]
        width, height = size(first)
        return "Bitmap:%d:%dx%d:%s" % (len(frames), width, height, "|".join(pixels(f) for f in frames))
    if entry.get("Buffer") is not None:
        return "Text:" + entry["Buffer"]
    return ident


messages = [gammu.DecodePDU(binascii.unhexlify(p), True) for p in sys.argv[1:]]
for group in gammu.LinkSMS([[m] for m in messages], True):
    info = gammu.DecodeSMS(group, True)
    if info is None:
        print("Plain:" + "".join(m["Text"] for m in group))
        continue
    for entry in info["Entries"]:
        print(describe(entry))

for message in messages:
    udh = message["UDH"]["Text"]
    at = 1
    while at + 2 <= len(udh):
        ident, length = udh[at], udh[at + 1]
        if ident == 0x0C:
            print("Melody:" + udh[at + 3:at + 2 + length].decode("ascii").replace("\r\n", "|"))
        at += 2 + length

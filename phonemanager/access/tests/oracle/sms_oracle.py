#!/usr/bin/python3
"""Independent SMS oracle for the PDU and codec tests, built on python3-gammu.

Run as a separate process by the tests. Reads one request per line on stdin
and answers one line per request on stdout:

    <op> key=value key=value ...
    ok key=value ...        or        err <message>

Every value is hexadecimal (UTF-8 bytes for texts, raw octets for PDUs and
8-bit data), so that no value ever contains a blank or a line end. Lists are
comma-separated hexadecimal items.

Operations:
  decode pdu=H                   an SMS-DELIVER, SMS-SUBMIT or status report
                                 (with its service-centre part) -> its fields
  encode layout=Submit|Deliver number=H text=H coding=Default|Unicode|8bit
         [smsc=H] [validity=H] [class=H] [report=1] [udh=H] [date=H]
                                 -> pdu=H
  encodelong text=H [unicode=1] [entries=...] [number=H]
                                 a long or EMS message made by gammu, each
                                 part as an SMS-DELIVER -> pdus=H,H,...
                                 entries: items "Text:<hex>", "Anim:<n>",
                                 "Sound:<n>", "Melody:<hex iMelody>"
  link pdus=H,H,...              joins parts -> entries=...
"""

import binascii
import datetime
import sys

import gammu


def h(data):
    if isinstance(data, str):
        # gammu's 7-bit decoder can read past a text that holds escape pairs
        # and hand back whatever followed, lone surrogates included: those
        # go back as bytes for the test to judge, not as a failed answer.
        data = data.encode("utf-8", "surrogatepass")
    return binascii.hexlify(data).decode("ascii")


def uh(value):
    return binascii.unhexlify(value)


def ut(value):
    return uh(value).decode("utf-8")


def base_sms(number, text, coding):
    return {
        "Number": number, "Text": text, "Coding": coding, "Class": -1,
        "SMSC": {"Location": 0, "Number": "", "Validity": "NA"},
        "Folder": 0, "Location": 0, "Type": "Submit", "DeliveryStatus": 0,
        "ReplyViaSameSMSC": 0, "InboxFolder": 0, "State": "UnSent",
        "MessageReference": 0, "ReplaceMessage": 0, "RejectDuplicates": 0,
        "Memory": "", "Name": "", "UDH": {"Type": "NoUDH", "Text": b""},
        "DateTime": datetime.datetime(2024, 3, 5, 10, 20, 30),
        "SMSCDateTime": datetime.datetime(2024, 3, 5, 10, 20, 30),
    }


def stamp(value):
    if not value:
        return ""
    return value.strftime("%Y%m%d%H%M%S")


def op_decode(args):
    sms = gammu.DecodePDU(uh(args["pdu"]), True)
    text = sms["Text"]
    udh = sms["UDH"]
    return {
        "type": h(sms["Type"]),
        "number": h(sms["Number"]),
        "text": h(text),
        "coding": h(sms["Coding"]),
        "class": h(str(sms["Class"])),
        "udhtype": h(udh["Type"]),
        "udh": h(udh["Text"]),
        "ref8": h(str(udh["ID8bit"])),
        "ref16": h(str(udh["ID16bit"])),
        "part": h(str(udh["PartNumber"])),
        "parts": h(str(udh["AllParts"])),
        "date": h(stamp(sms["DateTime"])),
        "smscdate": h(stamp(sms["SMSCDateTime"])),
        "status": h(str(sms["DeliveryStatus"])),
        "reference": h(str(sms["MessageReference"])),
        "smsc": h(sms["SMSC"]["Number"]),
        "validity": h(str(sms["SMSC"]["Validity"])),
    }


def op_encode(args):
    coding = ut(args["coding"])
    text = uh(args["text"]) if coding == "8bit" else ut(args["text"])
    sms = base_sms(ut(args["number"]), text, coding)
    layout = ut(args["layout"])
    sms["Type"] = layout
    if "smsc" in args:
        sms["SMSC"]["Number"] = ut(args["smsc"])
    if "validity" in args:
        sms["SMSC"]["Validity"] = ut(args["validity"])
    if "class" in args:
        sms["Class"] = int(ut(args["class"]))
    if args.get("report") == "1":
        sms["DeliveryReport"] = "Default"
    if "udh" in args:
        sms["UDH"] = {"Type": "UserUDH", "Text": uh(args["udh"])}
    if "date" in args:
        sms["DateTime"] = datetime.datetime.strptime(ut(args["date"]), "%Y%m%d%H%M%S")
    return {"pdu": h(gammu.EncodePDU(sms, layout))}


def parse_entries(value):
    entries = []
    for item in value.split(","):
        kind, _, data = item.partition(":")
        if kind == "Text":
            entries.append({"ID": "ConcatenatedTextLong", "Buffer": ut(data)})
        elif kind == "Anim":
            entries.append({"ID": "EMSPredefinedAnimation", "Number": int(data)})
        elif kind == "Sound":
            entries.append({"ID": "EMSPredefinedSound", "Number": int(data)})
        elif kind == "Melody":
            entries.append({"ID": "EMSiMelody", "Buffer": ut(data)})
    return entries


def op_encodelong(args):
    unicode = args.get("unicode") == "1"
    if "entries" in args:
        entries = parse_entries(args["entries"])
    else:
        kind = "ConcatenatedTextLong16bit" if args.get("wide") == "1" else "ConcatenatedTextLong"
        entries = [{"ID": kind, "Buffer": ut(args["text"])}]
    parts = gammu.EncodeSMS({"Class": -1, "Unicode": unicode, "Entries": entries})
    number = ut(args.get("number", h("+4912345")))
    pdus = []
    for part in parts:
        part["Number"] = number
        part["SMSC"] = {"Location": 0, "Number": "+4917000", "Validity": "NA"}
        part["Type"] = "Deliver"
        part["DateTime"] = datetime.datetime(2024, 3, 5, 10, 20, 30)
        pdus.append(h(gammu.EncodePDU(part, "Deliver")))
    return {"pdus": ",".join(pdus)}


def describe(entry):
    ident = entry["ID"]
    if ident in ("EMSPredefinedAnimation", "EMSPredefinedSound"):
        return "%s:%d" % ("Anim" if ident == "EMSPredefinedAnimation" else "Sound", entry["Number"])
    if entry.get("Buffer") is not None:
        return "Text:" + h(entry["Buffer"])
    if entry.get("Ringtone") is not None:
        return "Melody"
    if entry.get("Bitmap") is not None:
        bitmaps = entry["Bitmap"]
        return "Bitmap:%d:%dx%d" % (len(bitmaps), bitmaps[0]["Width"], bitmaps[0]["Height"])
    return ident


def op_link(args):
    messages = [gammu.DecodePDU(uh(p), True) for p in args["pdus"].split(",")]
    linked = gammu.LinkSMS([[m] for m in messages], True)
    out = []
    for group in linked:
        info = gammu.DecodeSMS(group, True)
        if info is None:
            out.append("Plain:" + h("".join(m["Text"] for m in group)))
            continue
        out.extend(describe(e) for e in info["Entries"])
    return {"entries": ",".join(out), "groups": h(str(len(linked)))}


OPS = {"decode": op_decode, "encode": op_encode, "encodelong": op_encodelong, "link": op_link}


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            args = dict(w.split("=", 1) for w in words[1:])
            result = OPS[words[0]](args)
            print("ok " + " ".join("%s=%s" % kv for kv in result.items()), flush=True)
        except Exception as error:  # every failure is an answer, never a dead pipe
            print("err " + repr(error).replace("\n", " "), flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Independent description of the connection profile and shortcut records.

Builds the records with Python's struct module from the layout tables below
(written from the format description, not from the C++ header), so that the
tests compare our byte images with a second reading of the format.

  profile_golden.py stored DIR     old records of every stored length
                                   (<len>.bin) and, for each, the current
                                   record it must convert to (<len>.expected)
  profile_golden.py new FILE       a new record with its defaults
  profile_golden.py fields FILE    prints every field of a 4752-byte record
                                   as "name=value" lines
  profile_golden.py shortcut FILE  prints every field of a 604-byte record
  profile_golden.py files DIR      profile files of every length
                                   (<length>-<kind>.nuvgprs), the record each
                                   must read as (.expected) and, for the
                                   dial-up kinds, its trailer (.trailer)
  profile_golden.py readfile FILE  prints the fields of a profile file
                                   (signature, record, trailer) or of a
                                   shortcut file
"""
import os
import random
import struct
import sys

SIZE = 4752

# name, offset, kind: 'u' 32-bit word, ('t', n) text of n bytes
CURRENT = [
    ("dwType", 0, "u"), ("szName", 4, ("t", 64)), ("szComment", 68, ("t", 252)),
    ("dwReserved1", 320, "u"), ("szUserName", 324, ("t", 64)), ("szPassword", 388, ("t", 64)),
    ("szDomain", 452, ("t", 64)), ("szInitCommands", 516, ("t", 256)), ("bReadOnly", 772, "u"),
    ("szFallback", 776, ("t", 64)), ("szProxyAddress", 840, ("t", 256)), ("dwProxyPort", 1096, "u"),
    ("szReserved2", 1100, ("t", 256)), ("dwReserved3", 1356, "u"), ("szReserved3", 1360, ("t", 256)),
    ("dwReserved4", 1616, "u"), ("szReserved4", 1620, ("t", 256)), ("dwReserved5", 1876, "u"),
    ("szReserved5", 1880, ("t", 256)), ("dwReserved6", 2136, "u"), ("bAskCredentials", 2140, "u"),
    ("dwModemAuth", 2144, "u"), ("szAPN", 2148, ("t", 32)),
]
GPRS_QOS = ["dwQosMinMean", "dwQosMinDelay", "dwQosReqMean", "dwQosReqDelay", "dwQosMinPrecedence",
            "dwQosMinReliability", "dwQosReqPrecedence", "dwQosReqReliability", "dwQosMinPeak", "dwQosReqPeak"]
CURRENT += [(n, 2180 + 4 * i, "u") for i, n in enumerate(GPRS_QOS)]
WLAN = [
    ("dwNetAttr1", 2180, "u"), ("dwNetAttr2", 2184, "u"), ("dwLinkSpeed", 2188, "u"), ("dwChannel", 2192, "u"),
    ("bWepEnabled", 2196, "u"), ("dwWepKeyLength", 2200, "u"), ("szWepKey1", 2204, ("t", 32)),
    ("szWepKey2", 2236, ("t", 32)), ("szWepKey3", 2268, ("t", 32)), ("szWepKey4", 2300, ("t", 32)),
    ("dwWepKeyIndex", 2332, "u"), ("bIpSettings", 2336, "u"), ("bDhcp", 2340, "u"),
    ("szIpAddress", 2344, ("t", 32)), ("szSubnetMask", 2376, ("t", 32)), ("szDns", 2408, ("t", 36)),
    ("szGateway", 2444, ("t", 36)), ("bUserDefined", 2480, "u"),
]
UMTS = [
    ("TrafficClass", 4196, 4200, "u"), ("MaxBitrateUl", 4204, 4208, "u"), ("MaxBitrateDl", 4212, 4216, "u"),
    ("GuaranteedBitrateUl", 4220, 4224, "u"), ("GuaranteedBitrateDl", 4228, 4232, "u"),
    ("DeliveryOrder", 4236, 4240, "u"), ("MaxSduSize", 4244, 4248, "u"), ("SduErrorRatio", 4252, 4262, ("t", 10)),
    ("ResidualBer", 4272, 4282, ("t", 10)), ("DeliveryErroneousSdu", 4292, 4296, "u"),
    ("TransferDelay", 4300, 4304, "u"), ("TrafficHandlingPriority", 4308, 4312, "u"),
]
SECURITY = ["bCustomAuth", "bRequireDataEncryption", "dwEncryptionType", "bRequireEAP", "bRequirePAP",
            "bRequireSPAP", "bRequireCHAP", "bRequireMsCHAP", "bRequireMsCHAP2", "bRequireW95MSCHAP",
            "bNegotiateMultilink"]
SECURITY_FIELDS = [(n, 4708 + 4 * i, "u") for i, n in enumerate(SECURITY)]

SHORTCUT = [("dwType", 0, "u"), ("szName", 4, ("t", 260)), ("szTarget", 264, ("t", 260)),
            ("szProfile", 524, ("t", 64)), ("bUseProfile", 588, "u"), ("nIconId", 592, "i"),
            ("bBuiltIn", 596, "u"), ("nSortKey", 600, "i")]


def put_word(buf, offset, value):
    struct.pack_into("<I", buf, offset, value & 0xFFFFFFFF)


def put_text(buf, offset, size, text):
    data = text.encode("cp1252")[: size - 1]
    struct.pack_into("%ds" % size, buf, offset, data)


def new_record():
    buf = bytearray(SIZE)
    for name, offset, _ in SECURITY_FIELDS:
        put_word(buf, offset, {"dwEncryptionType": 3, "bRequirePAP": 1, "bRequireSPAP": 1, "bRequireCHAP": 1,
                               "bRequireMsCHAP": 1, "bRequireMsCHAP2": 1}.get(name, 0))
    defaults = {"TrafficClass": (3, 4), "DeliveryOrder": (0, 2), "DeliveryErroneousSdu": (2, 3)}
    for name, low, high, kind in UMTS:
        if kind == "u":
            a, b = defaults.get(name, (0, 0))
            put_word(buf, low, a)
            put_word(buf, high, b)
        else:
            put_text(buf, low, 10, "0E0")
            put_text(buf, high, 10, "0E0")
    return buf


def text_at(buf, offset, size):
    raw = bytes(buf[offset:offset + size])
    return raw.split(b"\0", 1)[0][: size - 1]


# The older layouts: where each field sat, and from which length on.
def old_fields(length):
    fields = [("dwType", 0, "u"), ("szName", 4, ("t", 64)), ("szComment", 68, ("t", 252)), ("dwReserved1", 320, "u"),
              ("szUserName", 324, ("t", 64)), ("szPassword", 388, ("t", 64)), ("szDomain", 452, ("t", 64))]
    if length >= 912:
        fields += [("szInitCommands", 588, ("t", 256)), ("bReadOnly", 844, "u"), ("szFallback", 848, ("t", 64))]
    if length >= 2212:
        fields += [("szProxyAddress", 912, ("t", 256)), ("dwProxyPort", 1168, "u"), ("szReserved2", 1172, ("t", 256)),
                   ("dwReserved3", 1428, "u"), ("szReserved3", 1432, ("t", 256)), ("dwReserved4", 1688, "u"),
                   ("szReserved4", 1692, ("t", 256)), ("bAskCredentials", 1948, "u"),
                   ("szReserved5", 1952, ("t", 256)), ("dwReserved6", 2208, "u")]
    if length >= 2220:
        fields += [("dwReserved5", 2212, "u"), ("dwModemAuth", 2216, "u")]
    return fields


def sample_value(name, kind, salt):
    if kind in ("u", "i"):
        return (sum(map(ord, name)) * 7919 + salt) & 0x7FFFFFFF
    size = kind[1]
    text = "%s-%d" % (name, salt)
    if name == "szComment":
        text = "caf\u00e9 " + "x" * 300  # longer than the field: cut at its last byte
    return text[: size + 8]


def current_offset(name):
    for n, offset, kind in CURRENT:
        if n == name:
            return offset, kind
    raise KeyError(name)


def write_stored(folder):
    for kind_of_record in (0, 1, 3):
        for length in (588, 912, 2212, 2220):
            old = bytearray(length)
            expected = new_record()
            for name, offset, kind in old_fields(length):
                value = kind_of_record if name == "dwType" else sample_value(name, kind, length)
                cur, _ = current_offset(name)
                if kind == "u":
                    put_word(old, offset, value)
                    put_word(expected, cur, value)
                else:
                    # stored without a terminator when the text is long
                    raw = value.encode("cp1252")[: kind[1]]
                    old[offset:offset + len(raw)] = raw
                    put_text(expected, cur, kind[1], value)
            if kind_of_record == 0:
                put_text(old, 516, 32, "apn.for.%d" % length)
                put_text(expected, 2148, 32, "apn.for.%d" % length)
                for i in range(10):
                    put_word(old, 548 + 4 * i, 100 + i)
                    put_word(expected, 2180 + 4 * i, 100 + i)
            elif kind_of_record == 1:
                put_word(old, 516, 1)
                put_word(expected, 2148, 1)
            else:
                # a wireless record of an old length takes nothing from 516 on
                put_text(old, 516, 32, "ignored")
                for i in range(10):
                    put_word(old, 548 + 4 * i, 900 + i)
            save(folder, "%d-%d" % (length, kind_of_record), old, expected)
        for length in (4196, 4708, 4752):
            stored = bytearray(random.Random(length * 10 + kind_of_record).randbytes(length))
            put_word(stored, 0, kind_of_record)
            expected = new_record()
            expected[:length] = stored
            save(folder, "%d-%d" % (length, kind_of_record), stored, expected)


def save(folder, stem, stored, expected):
    with open(os.path.join(folder, stem + ".bin"), "wb") as f:
        f.write(stored)
    with open(os.path.join(folder, stem + ".expected"), "wb") as f:
        f.write(expected)


def describe(buf, layout):
    for name, offset, kind in layout:
        if kind == "u":
            print("%s=%d" % (name, struct.unpack_from("<I", buf, offset)[0]))
        elif kind == "i":
            print("%s=%d" % (name, struct.unpack_from("<i", buf, offset)[0]))
        else:
            print("%s=%s" % (name, text_at(buf, offset, kind[1]).decode("cp1252")))


def print_fields(path):
    buf = open(path, "rb").read()
    assert len(buf) == SIZE, len(buf)
    kind = struct.unpack_from("<I", buf, 0)[0]
    layout = list(CURRENT)
    if kind == 3:
        layout = [f for f in layout if not f[0].startswith("dwQos") and f[0] != "szAPN"]
        layout.insert(22, ("szSSID", 2148, ("t", 32)))
        layout += WLAN
    elif kind == 1:
        layout = [f for f in layout if not f[0].startswith("dwQos") and f[0] != "szAPN"]
        layout.append(("dwDataCallType", 2148, "u"))
    for name, low, high, k in UMTS:
        layout += [("umts.%s.min" % name, low, k), ("umts.%s.req" % name, high, k)]
    layout += SECURITY_FIELDS
    describe(buf, layout)


def dialup_trailer(length):
    number = ("+33%09d" % (length * 7))
    buf = bytearray(280)
    put_text(buf, 0, 256, number)
    put_word(buf, 256, 0x00100000 | length)
    addresses = [(10, 0, length % 256, 1), (192, 168, 1, 53), (192, 168, 1, 54), (10, 9, 8, 7), (10, 9, 8, 6)]
    for i, a in enumerate(addresses):
        buf[260 + 4 * i:264 + 4 * i] = bytes(a)
    lines = ["number=" + number, "options=%d" % (0x00100000 | length)]
    lines += ["address%d=%s" % (i, ".".join(map(str, a))) for i, a in enumerate(addresses)]
    return buf, lines


def write_files(folder):
    for length in (588, 912, 2212, 2220, 4196, 4708, 4752):
        for kind in (1, 3):
            if length < 4196:
                stored = bytearray(length)
                expected = new_record()
                for name, offset, k in old_fields(length):
                    value = kind if name == "dwType" else sample_value(name, k, length)
                    cur, _ = current_offset(name)
                    if k == "u":
                        put_word(stored, offset, value)
                        put_word(expected, cur, value)
                    else:
                        put_text(stored, offset, k[1], value)
                        put_text(expected, cur, k[1], value)
                if kind == 1:
                    put_word(stored, 516, 1)
                    put_word(expected, 2148, 1)
            else:
                stored = bytearray(random.Random(length + kind).randbytes(length))
                put_word(stored, 0, kind)
                expected = new_record()
                expected[:length] = stored
            if kind == 3:
                trailer = bytearray(random.Random(length * 3).randbytes(280))
                expected[2200:2480] = trailer
                lines = []
            else:
                trailer, lines = dialup_trailer(length)
            file_length = 4 + length + 280
            data = b"NUVG" + bytes(stored) + bytes(trailer)
            stem = os.path.join(folder, "%d-%d" % (file_length, kind))
            open(stem + ".nuvgprs", "wb").write(data)
            open(stem + ".expected", "wb").write(expected)
            if lines:
                open(stem + ".trailer", "w").write("\n".join(lines) + "\n")
            if length == 4752:
                # 5032 bytes: the trailer four bytes short
                short = data[:-4]
                stem = os.path.join(folder, "5032-%d" % kind)
                open(stem + ".nuvgprs", "wb").write(short)
                if kind == 3:
                    expected[2476:2480] = b"\0\0\0\0"
                open(stem + ".expected", "wb").write(expected)
                if lines:
                    open(stem + ".trailer", "w").write("\n".join(lines[:-1]) + "\n")


def read_file(path):
    data = open(path, "rb").read()
    print("signature=%s" % data[:4].decode("latin-1"))
    print("length=%d" % len(data))
    if data[:4] == b"NUVL":
        describe(data[4:], SHORTCUT)
        return
    record = data[4:4 + SIZE]
    tmp = path + ".record"
    open(tmp, "wb").write(record)
    print_fields(tmp)
    os.remove(tmp)
    trailer = data[4 + SIZE:]
    if struct.unpack_from("<I", record, 0)[0] == 3:
        print("trailer.keyLength=%d" % struct.unpack_from("<I", trailer, 0)[0])
        for i in range(4):
            print("trailer.key%d=%s" % (i + 1, text_at(trailer, 4 + 32 * i, 32).decode("cp1252")))
        print("trailer.keyIndex=%d" % struct.unpack_from("<I", trailer, 132)[0])
        print("trailer.ipAddress=%s" % text_at(trailer, 136 + 8, 32).decode("cp1252"))
    else:
        print("trailer.number=%s" % text_at(trailer, 0, 256).decode("cp1252"))
        print("trailer.options=%d" % struct.unpack_from("<I", trailer, 256)[0])
        for i in range(5):
            print("trailer.address%d=%s" % (i, ".".join(map(str, trailer[260 + 4 * i:264 + 4 * i]))))


def main():
    mode, target = sys.argv[1], sys.argv[2]
    if mode == "stored":
        write_stored(target)
    elif mode == "new":
        with open(target, "wb") as f:
            f.write(new_record())
    elif mode == "fields":
        print_fields(target)
    elif mode == "shortcut":
        buf = open(target, "rb").read()
        assert len(buf) == 604, len(buf)
        describe(buf, SHORTCUT)
    elif mode == "files":
        write_files(target)
    elif mode == "readfile":
        read_file(target)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()

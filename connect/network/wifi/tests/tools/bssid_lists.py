#!/usr/bin/env python3
"""Network lists as an adapter answers OID_802_11_BSSID_LIST, built from the
published NDIS layouts with struct (independently of the C++ records).

    bssid_lists.py CASE   -> the list's bytes as hex on standard output

A list is a 32-bit count, then the entries, each with its own length field:
NDIS_WLAN_BSSID (104 bytes) or NDIS_WLAN_BSSID_EX (120 bytes and more, with
information elements behind IELength). Everything is little-endian."""
import struct
import sys

LIST_SIZE = 8196


def ssid(text, length=None):
    data = text.encode("latin-1")
    return struct.pack("<I32s", len(data) if length is None else length, data[:32])


def configuration(khz):
    # Length, BeaconPeriod, ATIMWindow, DSConfig, FH (Length, HopPattern, HopSet, DwellTime)
    return struct.pack("<IIII4I", 32, 100, 0, khz, 16, 0, 0, 0)


def entry(mac, name, privacy=0, rssi=-50, mode=1, khz=2437000, ex=False, ies=b"", length=None, ssid_length=None):
    body = bytes(mac) + b"\0\0" + ssid(name, ssid_length)
    body += struct.pack("<IiI", privacy, rssi, 1) + configuration(khz) + struct.pack("<I", mode)
    if ex:
        body += bytes([0x82, 0x84, 0x8B, 0x96] + [0] * 12) + struct.pack("<I", len(ies))
        body += ies + b"\0" * max(0, 4 - len(ies))
        size = 4 + len(body)
    else:
        body += bytes([0x82, 0x84, 0x8B, 0x96, 0, 0, 0, 0])
        size = 4 + len(body)
    return struct.pack("<I", size if length is None else length) + body


def fixed(privacy):
    # NDIS_802_11_FIXED_IEs: time stamp, beacon interval, capabilities (ESS, privacy)
    return struct.pack("<QHH", 0, 100, 0x01 | (0x10 if privacy else 0))


def element(kind, body):
    return bytes([kind, len(body)]) + body


WPA_IE = element(0xDD, bytes([0x00, 0x50, 0xF2, 0x01, 0x01, 0x00]) + bytes([0x00, 0x50, 0xF2, 0x02]) +
                 struct.pack("<H", 1) + bytes([0x00, 0x50, 0xF2, 0x02]) + struct.pack("<H", 1) + bytes([0x00, 0x50, 0xF2, 0x02]))
RSN_IE = element(0x30, struct.pack("<H", 1) + bytes([0x00, 0x0F, 0xAC, 0x04]) + struct.pack("<H", 1) +
                 bytes([0x00, 0x0F, 0xAC, 0x04]) + struct.pack("<H", 1) + bytes([0x00, 0x0F, 0xAC, 0x02]) + b"\0\0")
# Another vendor's element (WMM) before the WPA one, and a last element cut short.
WMM_IE = element(0xDD, bytes([0x00, 0x50, 0xF2, 0x02, 0x00, 0x01, 0x00]))


def build(entries, count=None):
    data = struct.pack("<I", len(entries) if count is None else count) + b"".join(entries)
    if len(data) > LIST_SIZE:
        raise SystemExit("list larger than the adapter's buffer")
    return data + b"\0" * (LIST_SIZE - len(data))


MAC_A = [0x00, 0x11, 0x22, 0x33, 0x44, 0x55]
MAC_B = [0x00, 0x0F, 0xB5, 0x01, 0x02, 0x03]
MAC_C = [0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE]


def cases():
    many = lambda n: [entry([0, 1, 2, 3, i // 256, i % 256], "Net%03d" % i, ex=True) for i in range(n)]
    return {
        # Two access points (one with WEP, a positive RSSI the driver gives unsigned) and an ad hoc cell.
        "mixed": build([entry(MAC_A, "HomeNet", rssi=-48), entry(MAC_B, "Office", privacy=1, rssi=60),
                        entry(MAC_C, "Cell", mode=0)]),
        "ex_three": build([entry(MAC_A, "HomeNet", ex=True, ies=bytes([0, 7]) + b"HomeNet"),
                           entry(MAC_B, "Office", privacy=1, ex=True), entry(MAC_C, "Blank ", mode=2, ex=True)]),
        "adhoc_only": build([entry(MAC_A, "Cell1", mode=0), entry(MAC_B, "Cell2", mode=0)]),
        "ssid32": build([entry(MAC_A, "A" * 32, privacy=1)]),
        "ssid_over": build([entry(MAC_A, "B" * 32, ssid_length=33), entry(MAC_B, "Fine")]),
        "blank_ssid": build([entry(MAC_A, "   "), entry(MAC_B, "Visible")]),
        "zero_length": build([entry(MAC_A, "First"), entry(MAC_B, "Second", length=0)]),
        "past_end": build([entry(MAC_A, "First"), entry(MAC_B, "Second", length=LIST_SIZE)]),
        "short_length": build([entry(MAC_A, "First", length=60), entry(MAC_B, "Second")]),
        "count_above": build([entry(MAC_A, "Only")], count=3),
        # Security as drivers announce it in the information elements.
        "ex_security": build([
            entry(MAC_A, "Open", ex=True, ies=fixed(False) + element(0, b"Open")),
            entry(MAC_B, "Wep", privacy=1, ex=True, ies=fixed(True) + element(0, b"Wep")),
            entry(MAC_C, "Wpa", privacy=1, ex=True, ies=fixed(True) + element(0, b"Wpa") + WMM_IE + WPA_IE),
            entry([0, 1, 2, 3, 4, 5], "Wpa2", privacy=1, ex=True,
                  ies=fixed(True) + element(0, b"Wpa2") + WPA_IE + RSN_IE),
            entry([0, 1, 2, 3, 4, 6], "Cut", privacy=1, ex=True,
                  ies=fixed(True) + element(0, b"Cut") + bytes([0x30, 40, 1, 0])),
        ]),
        "ex_68": build(many(68)),
        # 69 entries of 120 bytes do not fit: the count claims them, the buffer holds 68.
        "ex_69": build(many(68), count=69),
    }


if __name__ == "__main__":
    print(cases()[sys.argv[1]].hex())

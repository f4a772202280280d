#!/usr/bin/python3
# An independent description of the connections log "NUVGPRSLog.dat", with
# the struct module and FILETIMEs from datetime, for the log file tests.
#
#   connlog_golden.py write <file> <records.json> [--signature S] [--record-size N]
#                     [--count N] [--extra N]
#       writes a log of the records (a JSON list); the options make the
#       header lie or leave bytes past the counted records
#   connlog_golden.py dump <file>
#       prints the header, then one line per record, fields tab-separated:
#       header <signature> <version bytes> <count> <record size> <length>
#       record <type> <UTC time> <name> <name bytes> <duration> <received>
#              <sent> <avg in> <avg out> <best in> <best out>
import datetime
import json
import struct
import sys

HEADER = struct.Struct('<4sIII')
RECORD = struct.Struct('<hQ64sIIIIIII')
EPOCH = datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)
assert HEADER.size == 16 and RECORD.size == 102


def filetime(text):
    moment = datetime.datetime.fromisoformat(text).replace(tzinfo=datetime.timezone.utc)
    delta = moment - EPOCH
    return (delta.days * 86400 + delta.seconds) * 10_000_000 + delta.microseconds * 10


def iso(ft):
    return (EPOCH + datetime.timedelta(microseconds=ft // 10)).replace(tzinfo=None).isoformat()


def pack(r):
    name = r['name'].encode('cp1252')[:63]
    return RECORD.pack(r.get('type', 0), filetime(r['time']), name, r.get('duration', 0), r.get('received', 0),
                       r.get('sent', 0), r.get('avg_in', 0), r.get('avg_out', 0), r.get('best_in', 0),
                       r.get('best_out', 0))


def write(path, records, signature='GPLG', record_size=102, count=None, extra=0):
    body = b''.join(pack(r) for r in records)
    header = HEADER.pack(signature.encode('ascii'), 0x01000000, len(records) if count is None else count, record_size)
    # The version's bytes are 00 00 00 01: big-endian 1, as the program writes it.
    header = header[:4] + bytes([0, 0, 0, 1]) + header[8:]
    with open(path, 'wb') as f:
        f.write(header + body + b'\x5a' * extra)


def dump(path):
    data = open(path, 'rb').read()
    signature, _, count, size = HEADER.unpack_from(data, 0)
    print('\t'.join(['header', signature.decode('latin-1'), data[4:8].hex(), str(count), str(size), str(len(data))]))
    for i in range(count):
        t, ft, name, *numbers = RECORD.unpack_from(data, 16 + i * 102)
        text = name.split(b'\0')[0]
        print('\t'.join(['record', str(t), iso(ft), text.decode('cp1252'), str(len(text))] + [str(n) for n in numbers]))


def main(argv):
    if argv[1] == 'write':
        options = {'--signature': 'signature', '--record-size': 'record_size', '--count': 'count', '--extra': 'extra'}
        kwargs = {}
        rest = argv[4:]
        for flag, value in zip(rest[::2], rest[1::2]):
            kwargs[options[flag]] = value if flag == '--signature' else int(value)
        write(argv[2], json.load(open(argv[3])), **kwargs)
    elif argv[1] == 'dump':
        dump(argv[2])
    else:
        sys.exit('unknown mode ' + argv[1])


main(sys.argv)

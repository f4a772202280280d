"""Decodes capability records (24 656 bytes each, little-endian) given as
files, one text line for the header and one per sound and format entry,
for the driver tests to compare with the model table."""
import struct
import sys


def text(raw):
    return raw.split(b"\0", 1)[0].decode("utf-8")


def decode(data):
    assert len(data) == 24656, len(data)
    out = []
    cats, = struct.unpack_from("<I", data, 20)
    picture = text(data[24:280])
    rect = struct.unpack_from("<4i", data, 280)
    count, = struct.unpack_from("<I", data, 296)
    heights = struct.unpack_from("<16I", data, 300)
    widths = struct.unpack_from("<16I", data, 364)
    indexes = struct.unpack_from("<4I", data, 428)
    sounds, = struct.unpack_from("<I", data, 444)
    model, formats = struct.unpack_from("<II", data, 1248)
    sizes = ",".join("%dx%d" % (widths[i], heights[i]) for i in range(count))
    out.append("%s cats=%d rect=%d,%d,%d,%d sizes=%s idx=%s model=%d sounds=%d formats=%d" % (
        picture, cats, rect[0], rect[1], rect[2], rect[3], sizes, ",".join(map(str, indexes)), model, sounds, formats))
    out.append("S " + " ".join("%d.%d.%d.%d" % struct.unpack_from("<4I", data, 448 + 16 * i) for i in range(sounds)))
    # Entries beyond the counts must be zero.
    tail = data[448 + 16 * sounds:1248] + data[1256 + 468 * formats:]
    out.append("zero-tail=%s" % (tail == b"\0" * len(tail)))
    for i in range(formats):
        base = 1256 + 468 * i
        fid, = struct.unpack_from("<I", data, base)
        images = struct.unpack_from("<10I", data, base + 4)
        nimages, = struct.unpack_from("<I", data, base + 44)
        audios = struct.unpack_from("<10I", data, base + 48)
        naudios, = struct.unpack_from("<I", data, base + 88)
        ext = text(data[base + 92:base + 220])
        own, cat, default, maxbytes, r1, width, height, r2 = struct.unpack_from("<8I", data, base + 220)
        fw = struct.unpack_from("<10I", data, base + 252)
        fh = struct.unpack_from("<10I", data, base + 292)
        nframes, = struct.unpack_from("<I", data, base + 332)
        vmaj = struct.unpack_from("<10I", data, base + 336)
        vmin = struct.unpack_from("<10I", data, base + 376)
        nvers, = struct.unpack_from("<I", data, base + 416)
        midi = struct.unpack_from("<10I", data, base + 420)
        nmidi, conv = struct.unpack_from("<II", data, base + 460)
        assert width == height and r1 == 0 and r2 == 0
        parts = [ext, str(fid), str(cat)]
        if nimages:
            parts.append("i" + ".".join(map(str, images[:nimages])))
        if naudios:
            parts.append("a" + ".".join(map(str, audios[:naudios])))
        if own:
            parts.append("o")
        if nframes:
            parts.append("f" + ".".join("%dx%d" % (fw[j], fh[j]) for j in range(nframes)))
        if nvers:
            parts.append("v" + ".".join("%d.%d" % (vmaj[j], vmin[j]) for j in range(nvers)))
        if nmidi:
            parts.append("m" + ".".join(map(str, midi[:nmidi])))
        cell = str(maxbytes // 1024) + ("/%d" % width if width else "")
        cell += ("d" if default else "") + ("c" if conv else "")
        assert maxbytes % 1024 == 0
        parts.append(cell)
        out.append(":".join(parts))
    return out


for path in sys.argv[1:]:
    with open(path, "rb") as f:
        print("\n".join(decode(f.read())))
    print("END")

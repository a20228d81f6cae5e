#!/usr/bin/env python3
"""An ImageDisk (.IMD) reader of the tests' own, written from the format's
description alone, to judge the files zelut writes.

  imdread.py FILE --summary      the header, comment and each track, as text
                                 (sector numbers, states, compressed records)
  imdread.py FILE --raw OUT      the diskette as a raw image: the sectors of
                                 each track numbered 1 up, in the track 0/0
                                 sector count, F6h where a sector is missing

Exit status 0, or 1 with the reason on stderr for a file that is no valid
ImageDisk file (every count is checked against the bytes left).
"""
import sys

SIZES = [128 << n for n in range(7)]
STATES = {1: "normal", 3: "deleted", 5: "error", 7: "deleted-error"}


class Bad(Exception):
    pass


def parse(data):
    if not data.startswith(b"IMD "):
        raise Bad("no IMD signature")
    end = data.find(b"\x1a")
    if end < 0:
        raise Bad("no 1Ah after the comment")
    text = data[:end].decode("latin-1")
    header, _, comment = text.partition("\n")
    tracks = []
    pos = end + 1

    def take(count):
        nonlocal pos
        if pos + count > len(data):
            raise Bad("file ends at %d, %d bytes wanted" % (len(data), count))
        chunk = data[pos:pos + count]
        pos += count
        return chunk

    seen = set()
    while pos < len(data):
        mode, cyl, headbyte, count, sizecode = take(5)
        if mode > 5:
            raise Bad("mode %d" % mode)
        if headbyte & 0x3E:
            raise Bad("head byte %02x" % headbyte)
        head = headbyte & 1
        if (cyl, head) in seen:
            raise Bad("track %d/%d twice" % (cyl, head))
        seen.add((cyl, head))
        numbers = take(count)
        cyls = take(count) if headbyte & 0x80 else bytes([cyl]) * count
        heads = take(count) if headbyte & 0x40 else bytes([head]) * count
        if sizecode == 0xFF:
            table = take(2 * count)
            sizes = [table[2 * i] | table[2 * i + 1] << 8 for i in range(count)]
        elif sizecode < len(SIZES):
            sizes = [SIZES[sizecode]] * count
        else:
            raise Bad("size code %d" % sizecode)
        sectors = []
        for i in range(count):
            kind = take(1)[0]
            if kind == 0:
                sectors.append((cyls[i], heads[i], numbers[i], sizes[i], "unavailable", None, False))
                continue
            if kind > 8:
                raise Bad("record type %d" % kind)
            compressed = kind % 2 == 0
            payload = take(1) * sizes[i] if compressed else take(sizes[i])
            state = STATES[kind - 1 if compressed else kind]
            sectors.append((cyls[i], heads[i], numbers[i], sizes[i], state, payload, compressed))
        tracks.append({"mode": mode, "cyl": cyl, "head": head, "sectors": sectors})
    return header, comment, tracks


def raw(tracks):
    byplace = {(t["cyl"], t["head"]): t for t in tracks}
    first = byplace.get((0, 0)) or (tracks[0] if tracks else None)
    if first is None or not first["sectors"]:
        return b""
    spt = len(first["sectors"])
    heads = 2 if any(t["head"] == 1 for t in tracks) else 1
    used = max(t["cyl"] for t in tracks) + 1
    cylinders = 40 if used <= 40 else 80 if used <= 80 else used
    out = bytearray(b"\xf6" * (spt * heads * cylinders * 512))
    for (cyl, head), track in byplace.items():
        if cyl >= cylinders:
            continue
        for c, h, r, size, state, payload, _ in track["sectors"]:
            if (c, h) == (cyl, head) and size == 512 and 1 <= r <= spt and payload is not None:
                at = ((cyl * heads + head) * spt + r - 1) * 512
                out[at:at + 512] = payload
    return bytes(out)


def summary(header, comment, tracks):
    lines = ["header " + header.rstrip("\r"), "comment " + repr(comment)]
    for t in tracks:
        states = {}
        for s in t["sectors"]:
            states[s[4]] = states.get(s[4], 0) + 1
        numbers = ",".join(str(s[2]) for s in t["sectors"])
        kinds = " ".join("%s=%d" % kv for kv in sorted(states.items()))
        packed = sum(1 for s in t["sectors"] if s[6])
        lines.append("track %d %d mode %d sectors %s %s packed=%d" % (t["cyl"], t["head"], t["mode"], numbers, kinds,
                                                                       packed))
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        header, comment, tracks = parse(data)
    except Bad as bad:
        sys.stderr.write("%s: not a valid ImageDisk file: %s\n" % (argv[1], bad))
        return 1
    if argv[2] == "--summary":
        sys.stdout.write(summary(header, comment, tracks))
    elif argv[2] == "--raw" and len(argv) == 4:
        with open(argv[3], "wb") as f:
            f.write(raw(tracks))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

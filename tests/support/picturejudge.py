#!/usr/bin/env python3
"""The judge of the PC's pictures by their glyphs, with nothing of ours.

picturejudge.py PNG SCREEN ATTRS FONT [--aspect square|4:3] [--lacking U+XXXX,...]

Decodes the PNG (zlib and the PNG filters, Python's own), reads the PSF
console font FONT (gzip, Python's own) and its Unicode table, and checks the
picture cell by cell against the text dump SCREEN (25 lines of 80 UTF-8
characters) and the attribute dump ATTRS (25 lines of 80 hex pairs): in each
9x16 cell the foreground pixels of the first eight columns are those of the
glyph the font's table gives the cell's character; the ninth column repeats
the eighth for the line characters C0h-DFh of code page 437 and is the
background otherwise; the background is the attribute's high nibble (bright
backgrounds, as while a program runs). A character the font has no glyph for
must be drawn as a hollow box, and must be among --lacking (the characters
the test took out of the font, or knows it lacks).

At 4:3 the picture is 720x540: each of its rows is the row of the 720x400
picture under the middle of it, so rows that share a source row are equal
and together they are that picture, which is then judged as above. Both
pictures carry a pHYs chunk of square pixels.

Prints "ok" and exits 0, or prints the disagreements and exits 1.
"""
import gzip
import struct
import sys
import zlib

CGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]
        if zlib.crc32(kind + body) != crc:
            raise ValueError("chunk %r has a bad CRC" % kind)
        chunks.append((kind, body))
        at += 12 + length
    header = dict(chunks)[b"IHDR"]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if interlace or colour not in (2, 3) or (colour == 2 and depth != 8):
        raise ValueError("a PNG kind this judge does not read: colour %d depth %d" % (colour, depth))
    palette = [int.from_bytes(p[i:i + 3], "big") for p in [dict(chunks).get(b"PLTE", b"")]
               for i in range(0, len(p), 3)]
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    channels = 3 if colour == 2 else 1
    stride = (width * channels * depth + 7) // 8
    step = max(1, channels * depth // 8)
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        if colour == 2:
            rows.append([int.from_bytes(line[x * 3:x * 3 + 3], "big") for x in range(width)])
        else:
            per = 8 // depth
            rows.append([palette[(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)]
                         for x in range(width)])
        previous = line
    return width, height, rows, dict(chunks).get(b"pHYs")


def read_psf(path):
    opener = gzip.open if open(path, "rb").read(2) == b"\x1f\x8b" else open
    data = opener(path, "rb").read()
    glyph_of = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count, size, start = (512 if mode & 1 else 256), height, 4
        glyphs = [data[start + g * size:start + (g + 1) * size] for g in range(count)]
        at, glyph, sequence = start + count * size, 0, False
        while mode & 2 and glyph < count and at + 1 < len(data):
            value = data[at] | data[at + 1] << 8
            at += 2
            if value == 0xFFFF:
                glyph, sequence = glyph + 1, False
            elif value == 0xFFFE:
                sequence = True
            elif not sequence:
                glyph_of.setdefault(chr(value), glyph)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, start, flags, count, size, height, width = struct.unpack("<7I", data[4:32])
        if width != 8:
            raise ValueError("the font is %d pixels wide" % width)
        glyphs = [data[start + g * size:start + (g + 1) * size] for g in range(count)]
        table = data[start + count * size:]
        for glyph, entry in enumerate(table.split(b"\xff")[:count] if flags & 1 else []):
            for character in entry.split(b"\xfe")[0].decode("utf-8"):
                glyph_of.setdefault(character, glyph)
    else:
        raise ValueError("not a PSF font")
    return glyphs, glyph_of


def is_box(cell):
    """Foreground pixels that are exactly the outline of a rectangle."""
    points = {(x, y) for y in range(16) for x in range(8) if cell[y][x]}
    if not points:
        return False
    xs, ys = [x for x, _ in points], [y for _, y in points]
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    if right - left < 2 or bottom - top < 2:
        return False
    outline = {(x, y) for y in range(top, bottom + 1) for x in range(left, right + 1)
               if x in (left, right) or y in (top, bottom)}
    return points == outline


def line_character(character):
    try:
        return 0xC0 <= character.encode("cp437")[0] <= 0xDF
    except UnicodeEncodeError:
        return False


def judge_cell(rows, row, column, character, attribute, glyphs, glyph_of, lacking):
    foreground, background = CGA[attribute & 0x0F], CGA[attribute >> 4]
    x0, y0 = column * 9, row * 16
    cell = [rows[y0 + y][x0:x0 + 9] for y in range(16)]
    where = "cell %d,%d %r attribute %02X" % (row, column, character, attribute)
    if foreground == background:
        return [] if all(p == background for line in cell for p in line) else [where + ": not all one colour"]
    if any(p not in (foreground, background) for line in cell for p in line):
        return [where + ": a pixel of neither colour"]
    bits = [[p == foreground for p in line] for line in cell]
    problems = []
    if character in glyph_of:
        glyph = glyphs[glyph_of[character]]
        wanted = [[bool(glyph[y] & 0x80 >> x) for x in range(8)] for y in range(16)]
        if [line[:8] for line in bits] != wanted:
            problems.append(where + ": not the font's glyph")
    elif character not in lacking:
        problems.append(where + ": the font has no glyph for U+%04X, and the test did not say so" % ord(character))
    elif not is_box([line[:8] for line in bits]):
        problems.append(where + ": the font lacks it, but it is not drawn as a box")
    ninth = [line[8] for line in bits]
    if ninth != ([line[7] for line in bits] if line_character(character) else [False] * 16):
        problems.append(where + ": the ninth column is wrong")
    return problems


def unstretch(rows, height):
    """The 400 rows of a 4:3 picture's rows, or the problems found."""
    sources = [(2 * y + 1) * 400 // (2 * height) for y in range(height)]
    square = {}
    for y, source in enumerate(sources):
        if source in square and square[source] != rows[y]:
            return None, ["rows %d and others of VGA row %d differ" % (y, source)]
        square[source] = rows[y]
    if sorted(square) != list(range(400)):
        return None, ["the 4:3 picture leaves VGA rows out"]
    return [square[y] for y in range(400)], []


def main(argv):
    png, screen, attrs, font = argv[1:5]
    aspect, lacking = "square", set()
    options = argv[5:]
    while options:
        name, value, options = options[0], options[1], options[2:]
        if name == "--aspect":
            aspect = value
        elif name == "--lacking":
            lacking = {chr(int(code[2:], 16)) for code in value.split(",")}
    width, height, rows, phys = read_png(png)
    problems = []
    across, down, _ = struct.unpack(">IIB", phys) if phys and len(phys) == 9 else (0, 1, 0)
    if across != down:
        problems.append("no pHYs chunk of square pixels: %r" % phys)
    wanted = (720, 540) if aspect == "4:3" else (720, 400)
    if (width, height) != wanted:
        print("the picture is %dx%d, not %dx%d" % (width, height, *wanted))
        return 1
    if aspect == "4:3":
        rows, found = unstretch(rows, height)
        problems += found
    if rows is not None:
        glyphs, glyph_of = read_psf(font)
        text = open(screen, encoding="utf-8").read().split("\n")
        colours = open(attrs).read().split("\n")
        for row in range(25):
            for column in range(80):
                attribute = int(colours[row][column * 2:column * 2 + 2], 16)
                problems += judge_cell(rows, row, column, text[row][column], attribute, glyphs, glyph_of, lacking)
    for problem in problems[:20]:
        print(problem)
    if problems:
        print("%d disagreements" % len(problems))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

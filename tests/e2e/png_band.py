#!/usr/bin/env python3
"""Pixels of a PNG's row band near a colour: png_band.py PNG Y0 Y1 R G B prints how many
pixels of rows Y0..Y1-1 lie within 60 of (R, G, B) in each channel. 8-bit RGB or RGBA only,
which is what the game's capture tool writes."""
import struct
import sys
import zlib


def rows(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w, h, bpp = 8, b"", 0, 0, 3
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, _depth, ctype = struct.unpack(">IIBB", body[:10])
            bpp = {2: 3, 6: 4}[ctype]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * bpp
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + up) & 255
            elif f == 3:
                line[i] = (line[i] + (a + up) // 2) & 255
            elif f == 4:
                p = a + up - c
                pa, pb, pc = abs(p - a), abs(p - up), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else up if pb <= pc else c)) & 255
        prev = line
        yield y, w, bpp, line


def main():
    path, y0, y1, r, g, b = sys.argv[1], *map(int, sys.argv[2:7])
    hits = 0
    for y, w, bpp, line in rows(path):
        if y0 <= y < y1:
            for x in range(w):
                px = line[x * bpp:x * bpp + 3]
                hits += abs(px[0] - r) < 60 and abs(px[1] - g) < 60 and abs(px[2] - b) < 60
    print(hits)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the program's icon (packaging/icons/zorvan.svg) into a Windows icon file, so that the
one drawing serves Linux and Windows alike. Only what that drawing uses is understood: rect
(with rx), circle, ellipse, and paths of straight lines stroked with round caps, all in opaque
colours; anything else is refused rather than drawn wrong. Small sizes are 32-bit bitmaps with
their mask, the large one a PNG, as Windows expects.

Usage: svg-to-ico.py zorvan.svg zorvan.ico
"""
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
SAMPLES = 4  # per pixel and axis


def colour(text):
    m = re.fullmatch(r"#([0-9a-fA-F]{6})", text.strip())
    if not m:
        raise SystemExit(f"svg-to-ico: colour {text!r} is not #rrggbb")
    v = int(m.group(1), 16)
    return (v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF)


def num(element, name, default=None):
    value = element.get(name)
    if value is None:
        if default is None:
            raise SystemExit(f"svg-to-ico: <{element.tag}> lacks {name}")
        return default
    return float(value)


def shapes_of(svg):
    """(inside(x, y), bounding box, colour) for every shape, in painting order."""
    shapes = []
    for e in svg:
        tag = e.tag.split("}")[-1]
        if tag == "rect":
            x, y, w, h = num(e, "x", 0.0), num(e, "y", 0.0), num(e, "width"), num(e, "height")
            r = min(num(e, "rx", 0.0), w / 2, h / 2)

            def inside(px, py, x=x, y=y, w=w, h=h, r=r):
                if px < x or px > x + w or py < y or py > y + h:
                    return False
                cx = min(max(px, x + r), x + w - r)
                cy = min(max(py, y + r), y + h - r)
                return (px - cx) ** 2 + (py - cy) ** 2 <= r * r

            shapes.append((inside, (x, y, x + w, y + h), colour(e.get("fill"))))
        elif tag in ("circle", "ellipse"):
            cx, cy = num(e, "cx"), num(e, "cy")
            rx = num(e, "r") if tag == "circle" else num(e, "rx")
            ry = num(e, "r") if tag == "circle" else num(e, "ry")

            def inside(px, py, cx=cx, cy=cy, rx=rx, ry=ry):
                return ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1.0

            shapes.append((inside, (cx - rx, cy - ry, cx + rx, cy + ry), colour(e.get("fill"))))
        elif tag == "path":
            if e.get("fill", "none") != "none" or e.get("stroke-linecap") != "round":
                raise SystemExit("svg-to-ico: only unfilled paths with round caps are drawn")
            half = num(e, "stroke-width") / 2
            ink = colour(e.get("stroke"))
            tokens = re.findall(r"[ML]|-?[0-9.]+", e.get("d"))
            points, segments, i = None, [], 0
            while i < len(tokens):
                command = tokens[i]
                if command not in ("M", "L"):
                    raise SystemExit(f"svg-to-ico: path command {command!r} is not drawn")
                p = (float(tokens[i + 1]), float(tokens[i + 2]))
                if command == "L":
                    segments.append((points, p))
                points, i = p, i + 3
            for (ax, ay), (bx, by) in segments:
                def inside(px, py, ax=ax, ay=ay, bx=bx, by=by):
                    dx, dy = bx - ax, by - ay
                    length = dx * dx + dy * dy
                    t = 0.0 if length == 0 else min(max(((px - ax) * dx + (py - ay) * dy) / length, 0.0), 1.0)
                    return (px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2 <= half * half

                box = (min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half)
                shapes.append((inside, box, ink))
        else:
            raise SystemExit(f"svg-to-ico: <{tag}> is not drawn")
    return shapes


def render(shapes, view, size):
    """RGBA rows, top first, straight (not premultiplied) alpha."""
    n = size * SAMPLES
    scale = view / n
    ink = [None] * (n * n)  # the colour on top at each sample
    for inside, (x0, y0, x1, y1), rgb in shapes:
        i0, i1 = max(int(x0 / scale), 0), min(int(x1 / scale) + 1, n)
        j0, j1 = max(int(y0 / scale), 0), min(int(y1 / scale) + 1, n)
        for j in range(j0, j1):
            py = (j + 0.5) * scale
            row = j * n
            for i in range(i0, i1):
                if inside((i + 0.5) * scale, py):
                    ink[row + i] = rgb
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = g = b = a = 0
            for j in range(y * SAMPLES, (y + 1) * SAMPLES):
                for i in range(x * SAMPLES, (x + 1) * SAMPLES):
                    c = ink[j * n + i]
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            row += bytes((r // a, g // a, b // a, 255 * a // (SAMPLES * SAMPLES))) if a else bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows, size):
    pixels = bytearray()
    mask = bytearray()
    stride = (size + 31) // 32 * 4
    for row in reversed(rows):  # bottom-up
        bits = bytearray(stride)
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__.strip().splitlines()[-1])
    svg = ET.parse(sys.argv[1]).getroot()
    view = [float(v) for v in svg.get("viewBox").split()]
    if view[0] != 0 or view[1] != 0 or view[2] != view[3]:
        raise SystemExit("svg-to-ico: the drawing must be square, from 0 0")
    shapes = shapes_of(svg)
    images = []
    for size in SIZES:
        rows = render(shapes, view[2], size)
        images.append(png(rows, size) if size >= 256 else dib(rows, size))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        side = size if size < 256 else 0
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[2], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()

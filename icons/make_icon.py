#!/usr/bin/env python3
"""Writes icons/icon.ico: the 16 x 16 default window icon of src/config/shell_context.cpp
(a blue ring with the Q's stroke) as a one-image 32-bit icon file."""
import math
import struct
import sys

SIZE = 16


def pixels():
    c = (SIZE - 1) / 2.0
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = math.hypot(x - c, y - c)
            ring = 4.0 <= d <= 7.5
            tail = x >= 10 and y >= 10 and -1 <= x - y <= 1
            row.append((0x2B, 0x6C, 0xD8, 0xFF) if ring or tail else (0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_file():
    rows = pixels()
    # The image is a BMP without file header, height doubled for the AND mask, rows bottom-up.
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = 4  # 16 bits padded to 32
    mask = bytearray()
    for row in reversed(rows):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (15 - x)
        mask += struct.pack(">H", bits) + bytes(mask_row - 2)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    image = header + xor + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "icon.ico", "wb") as out:
        out.write(icon_file())

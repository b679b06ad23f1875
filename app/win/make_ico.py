#!/usr/bin/env python3
"""Packs PNG images into one Windows icon (.ico), each image as it is.

    make_ico.py OUTPUT.ico IMAGE.png...

Every image must be a square PNG of at most 256 pixels a side; the icon
holds them in the order given, as PNG entries (Windows Vista and later).
"""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    """The width and height from a PNG's IHDR chunk."""
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"make_ico.py: {name} is not a PNG image")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"make_ico.py: {name} is {width}x{height}; an icon image is square, at most 256")
    return width


def main(args):
    if len(args) < 2:
        sys.exit(__doc__)
    output, images = args[0], args[1:]
    entries = []
    for name in images:
        with open(name, "rb") as image:
            data = image.read()
        entries.append((png_size(data, name), data))

    header = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(header) + 16 * len(entries)
    directory = b""
    for side, data in entries:
        # 256 is written as 0 in the one-byte fields.
        directory += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(output, "wb") as icon:
        icon.write(header + directory + b"".join(data for _, data in entries))


if __name__ == "__main__":
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Writes the archives of the names benchmark, as a plain tar and as a backup
(zlib-compressed, not encrypted) holding the same tar:

  meeting   COUNT different names that give one path ("n" and fifteen
            characters, each ':' or '_', then ".txt": Windows' rules make
            every ':' a '_'), one small file each
  repeated  one name written COUNT times

Usage: names_tar.py meeting|repeated COUNT TAR BACKUP

The headers are made here, byte by byte, with Python's zlib for the backup.
"""
import itertools
import sys
import zlib

BLOCK = 512


def header(name: bytes, size: int) -> bytes:
    h = bytearray(BLOCK)
    h[0:len(name)] = name
    h[100:108] = b"0000644\0"
    h[108:116] = b"0001750\0"
    h[116:124] = b"0001750\0"
    h[124:136] = b"%011o\0" % size
    h[136:148] = b"%011o\0" % 1600000000
    h[156:157] = b"0"
    h[257:263] = b"ustar\0"
    h[263:265] = b"00"
    h[148:156] = b" " * 8
    h[148:156] = b"%06o\0 " % sum(h)
    return bytes(h)


def member(name: bytes, data: bytes) -> bytes:
    padding = (BLOCK - len(data) % BLOCK) % BLOCK
    return header(name, len(data)) + data + b"\0" * padding


def members(kind: str, count: int):
    if kind == "meeting":
        for i in range(count):
            name = b"d/n" + bytes(ord(":") if (i >> bit) & 1 else ord("_") for bit in range(15)) + b".txt"
            yield member(name, b"%d\n" % i)
    else:
        unit = member(b"d/same.txt", b"the same file\n")
        left = count
        while left > 0:
            batch = min(left, 4096)
            yield unit * batch
            left -= batch


def main() -> None:
    kind, count, tar_path, backup_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    if kind not in ("meeting", "repeated"):
        sys.exit("usage: names_tar.py meeting|repeated COUNT TAR BACKUP")
    packer = zlib.compressobj(1)
    with open(tar_path, "wb") as tar, open(backup_path, "wb") as backup:
        backup.write(b"ANDROID BACKUP\n5\n1\nnone\n")
        for piece in itertools.chain(members(kind, count), [b"\0" * (2 * BLOCK)]):
            tar.write(piece)
            backup.write(packer.compress(piece))
        backup.write(packer.flush())


if __name__ == "__main__":
    main()

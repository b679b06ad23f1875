"""Backups made and read back by Python alone, to hold the extractor to.

  make BACKUP FLIP [TRAILING]
                        a compressed backup of a few files (tarfile, zlib),
                        64 bytes flipped FLIP of the way into the compressed
                        stream (0: none), and TRAILING random bytes after it
                        (0 by default); prints nothing
  recover BACKUP OUT    what zlib and tarfile get out of BACKUP: the stream
                        fed a byte at a time until the inflater fails, then
                        every member tarfile can read, the last one as far
                        as its data came; prints "whole", "cut" or "broken"
                        for how the compressed data ended
"""

import io
import os
import random
import sys
import tarfile
import zlib

HEADER = b"ANDROID BACKUP\n5\n1\nnone\n"


def text(size, seed):
    rng = random.Random(seed)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"photo", b"contact", b"note", b"\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def make(path, flip, trailing):
    files = [
        ("apps/com.example/_manifest", text(300, 1)),
        ("apps/com.example/f/first.txt", text(2_000_000, 2)),
        ("apps/com.example/f/second.txt", text(2_000_000, 3)),
        ("shared/0/DCIM/last.txt", text(1_500_000, 4)),
    ]
    tar = io.BytesIO()
    with tarfile.open(fileobj=tar, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, data in files:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 1_600_000_000
            archive.addfile(info, io.BytesIO(data))
    packed = bytearray(zlib.compress(tar.getvalue(), 6))
    if flip > 0:
        at = int(len(packed) * flip)
        for i in range(at, at + 64):
            packed[i] ^= 0x5A
    after = random.Random(5).randbytes(trailing)
    with open(path, "wb") as out:
        out.write(HEADER + bytes(packed) + after)


def recover(path, outdir):
    data = open(path, "rb").read()[len(HEADER):]
    inflater = zlib.decompressobj()
    plain = bytearray()
    ending = "whole"
    try:
        for i in range(0, len(data)):
            plain += inflater.decompress(data[i:i + 1])
        if not inflater.eof:
            ending = "cut"
    except zlib.error:
        ending = "broken"
    stream = io.BytesIO(bytes(plain))
    archive = tarfile.open(fileobj=stream, mode="r|")
    try:
        for member in archive:
            if not member.isfile():
                continue
            target = os.path.join(outdir, member.name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            source = archive.extractfile(member)
            with open(target, "wb") as out:
                while True:
                    try:
                        piece = source.read(65536)
                    except (tarfile.ReadError, OSError):
                        # What the data holds of the member is kept.
                        start = member.offset_data
                        out.seek(0)
                        out.truncate()
                        out.write(bytes(plain[start:start + member.size]))
                        raise
                    if not piece:
                        break
                    out.write(piece)
    except (tarfile.ReadError, OSError):
        pass
    print(ending)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 0)
    else:
        recover(sys.argv[2], sys.argv[3])

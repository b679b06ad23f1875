#!/usr/bin/env python3
"""Writes the trees and backups that compare-trees.sh unpacks on both systems.

    make_trees.py WORKDIR

In WORKDIR:
  tree/            app and shared files: Chinese names, nested folders, an
                   empty file, set modification times (some with fractions)
  tarfile.ab       tree/ as a pax tar by Python's tarfile, zlib-compressed
  gnutar.ab        tree/ as a GNU tar (`tar --format=gnu`), zlib-compressed
  many.ab          20000 small files, long enough to unpack for a Ctrl-C
  names.ab         hand-made headers whose names are spelled every way:
                   absolute, UNC-like and drive names, NFD, bytes
                   that are not UTF-8 (pax and ustar), names that meet
  names.paths      the relative path each entry of names.ab is printed as
The encrypted backup is made by tests/desktop/make_backup.py.
"""

import io
import os
import random
import subprocess
import sys
import tarfile
import zlib

FILES = {
    "apps/com.example.notes/_manifest": b"1\ncom.example.notes\n42\n33\n0\n",
    "apps/com.example.notes/f/notes.txt": b"Shopping: milk, eggs\n" * 40,
    "apps/com.example.notes/f/照片/相册 说明.txt": "春节的照片\n".encode(),
    "apps/com.example.notes/f/照片/二〇二六/一月/深处/文件.bin": None,  # random bytes
    "apps/com.example.notes/f/empty": b"",
    "apps/com.example.notes/db/notes.db": None,
    "apps/com.example.notes/sp/设置.xml": b'<?xml version="1.0"?>\n<map/>\n',
    "apps/com.example.chat/_manifest": b"1\ncom.example.chat\n7\n33\n0\n",
    "apps/com.example.chat/r/日本語のファイル名.txt": "テキスト\n".encode(),
    "apps/com.example.chat/r/한국어.txt": "안녕하세요\n".encode(),
    "shared/0/DCIM/Camera/IMG_0001.jpg": None,
    "shared/0/Download/报告 (最终版).pdf": None,
}


def write_tree(root):
    noise = random.Random(20261217)
    for index, (relative, data) in enumerate(sorted(FILES.items())):
        if data is None:
            data = noise.randbytes(noise.randrange(1, 400 * 1024))
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        # Whole seconds for most, a fraction for some (pax keeps it).
        seconds = 1_600_000_000 + index * 86_401
        fraction = 250_000_000 if index % 3 == 0 else 0
        os.utime(path, ns=(seconds * 1_000_000_000 + fraction,) * 2)


def wrap(tar_bytes, backup):
    with open(backup, "wb") as out:
        out.write(b"ANDROID BACKUP\n5\n1\nnone\n")
        out.write(zlib.compress(tar_bytes, 6))


def python_tar(root):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for relative in sorted(FILES):
            info = tar.gettarinfo(os.path.join(root, relative), arcname=relative)
            info.uid = info.gid = 10042
            info.uname = info.gname = ""
            with open(os.path.join(root, relative), "rb") as data:
                tar.addfile(info, data)
    return buffer.getvalue()


def gnu_tar(root):
    return subprocess.run(
        ["tar", "--format=gnu", "--owner=0", "--group=0", "--sort=name", "-C", root, "-cf", "-",
         "apps", "shared"], stdout=subprocess.PIPE, check=True).stdout


def many_files():
    noise = random.Random(7)
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for index in range(20000):
            data = noise.randbytes(1000)
            info = tarfile.TarInfo(f"apps/com.example.many/f/{index % 100}/文件{index}.bin")
            info.size = len(data)
            info.mtime = 1_600_000_000
            tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


NFD = "cafe\u0301.txt".encode()
# Name as stored (ustar or in a pax header), and the path it is printed as.
NAMES = [
    (b"//srv/x/abs2.txt", False, "srv/x/abs2.txt"),
    (b"/abs.txt", False, "abs.txt"),
    (b"\\\\server\\share\\u1.txt", False, "server/share/u1.txt"),
    (b"C:\\x\\d.txt", False, "C_/x/d.txt"),
    (b"./a//b/./c.txt", False, "a/b/c.txt"),
    # NFD alone: Wine's file system takes NFC and NFD for one name, the
    # Linux folder two.
    (NFD, True, NFD.decode()),
    (NFD, False, NFD.decode()),
    (b"pax-bad\xff.txt", True, "pax-bad\ufffd.txt"),
    (b"ustar-bad\xff.txt", False, "ustar-bad\ufffd.txt"),
    (b"m:n.txt", False, "m_n.txt"),
    (b"m_n.txt", False, "m_n (2).txt"),
    (b"m*n.txt", False, "m_n (3).txt"),
]


def ustar_header(name, size, typeflag=b"0"):
    header = bytearray(512)
    header[0:len(name)] = name
    header[100:108] = b"0000644\0"
    header[108:116] = b"0000000\0"
    header[116:124] = b"0000000\0"
    header[124:136] = b"%011o\0" % size
    header[136:148] = b"%011o\0" % 1_600_000_000
    header[156:157] = typeflag
    header[257:265] = b"ustar\x0000"
    header[148:156] = b" " * 8
    header[148:156] = b"%06o\0 " % sum(header)
    return bytes(header)


def padded(data):
    return data + b"\0" * (-len(data) % 512)


def pax_record(key, value):
    record = key + b"=" + value + b"\n"
    length = len(record) + 2
    while len(b"%d " % length) + len(record) != length:
        length += 1
    return b"%d " % length + record


def names_tar():
    tar = b""
    for index, (name, in_pax, _) in enumerate(NAMES):
        data = b"%d\n" % index
        if in_pax:
            body = pax_record(b"path", name)
            tar += ustar_header(b"PaxHeaders/%d" % index, len(body), b"x") + padded(body)
            name = b"placeholder%d" % index
        tar += ustar_header(name, len(data)) + padded(data)
    return tar + b"\0" * 1024


def main():
    work = sys.argv[1]
    root = os.path.join(work, "tree")
    write_tree(root)
    wrap(python_tar(root), os.path.join(work, "tarfile.ab"))
    wrap(gnu_tar(root), os.path.join(work, "gnutar.ab"))
    wrap(many_files(), os.path.join(work, "many.ab"))
    wrap(names_tar(), os.path.join(work, "names.ab"))
    with open(os.path.join(work, "names.paths"), "w", encoding="utf-8") as paths:
        paths.writelines(path + "\n" for _, _, path in NAMES)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the trees and backups that compare-trees.sh unpacks on both systems.

    make_trees.py WORKDIR

In WORKDIR:
  tree/            app and shared files: Chinese names, nested folders, an
                   empty file, set modification times (some with fractions)
  tarfile.ab       tree/ as a pax tar by Python's tarfile, zlib-compressed
  gnutar.ab        tree/ as a GNU tar (`tar --format=gnu`), zlib-compressed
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


def main():
    work = sys.argv[1]
    root = os.path.join(work, "tree")
    write_tree(root)
    wrap(python_tar(root), os.path.join(work, "tarfile.ab"))
    wrap(gnu_tar(root), os.path.join(work, "gnutar.ab"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

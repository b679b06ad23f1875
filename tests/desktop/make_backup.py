#!/usr/bin/env python3
"""Writes a small tree of files and an Android backup holding it.

    make_backup.py --tree DIR --backup FILE [--password-file FILE] [--rounds N]

The tree (DIR must not exist yet) is a few app files and shared files, with a
Chinese name, an empty file and files of several hundred KiB and a few MiB.
The backup is version 5, compressed: the files in a pax tar (Python's tarfile),
deflated as a zlib stream (zlib). With --password-file it is also encrypted
with AES-256: the keys come from hashlib.pbkdf2_hmac and every AES step is
done by the `openssl enc -aes-256-cbc` command.
"""

import argparse
import hashlib
import io
import os
import random
import subprocess
import sys
import tarfile
import zlib

ROUNDS = 10000


def write_tree(root):
    """The files of the backup: path relative to root -> bytes."""
    noise = random.Random(20261216)
    files = {
        "apps/com.example.notes/_manifest": b"1\ncom.example.notes\n42\n33\n0\n",
        "apps/com.example.notes/f/notes.txt": "Shopping: milk, eggs\n".encode() * 40,
        "apps/com.example.notes/f/照片/相册 说明.txt": "春节的照片\n".encode("utf-8"),
        "apps/com.example.notes/f/empty": b"",
        "apps/com.example.notes/db/notes.db": noise.randbytes(300 * 1024),
        "apps/com.example.notes/sp/prefs.xml": b'<?xml version="1.0"?>\n<map><int name="n" value="7"/></map>\n',
        "apps/com.example.notes/f/video.bin": noise.randbytes(3 * 1024 * 1024 + 123),
        "shared/0/DCIM/Camera/IMG_0001.jpg": noise.randbytes(64 * 1024),
    }
    os.makedirs(root)
    for relative, data in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
    return sorted(files)


def tar_of(root, names):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name in names:
            info = tar.gettarinfo(os.path.join(root, name), arcname=name)
            info.uid = info.gid = 10042
            info.uname = info.gname = ""
            with open(os.path.join(root, name), "rb") as data:
                tar.addfile(info, data)
    return buffer.getvalue()


def aes_256_cbc(key, iv, plain):
    """AES-256-CBC with PKCS#7 padding, by the openssl command."""
    return subprocess.run(
        ["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()],
        input=plain, stdout=subprocess.PIPE, check=True).stdout


def encryption_lines(password, master_key, master_iv, rounds):
    """The five key lines after "AES-256"."""
    user_salt = os.urandom(64)
    checksum_salt = os.urandom(64)
    user_iv = os.urandom(16)
    user_key = hashlib.pbkdf2_hmac("sha1", password, user_salt, rounds, 32)
    # The checksum over the key's raw bytes, as phones before Android 4.4
    # write it (the reader accepts it and the UTF-8 form of later phones).
    checksum = hashlib.pbkdf2_hmac("sha1", master_key, checksum_salt, rounds, 32)
    blob_plain = (bytes([len(master_iv)]) + master_iv + bytes([len(master_key)]) + master_key +
                  bytes([len(checksum)]) + checksum)
    blob = aes_256_cbc(user_key, user_iv, blob_plain)
    return [user_salt.hex().upper(), checksum_salt.hex().upper(), str(rounds),
            user_iv.hex().upper(), blob.hex().upper()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", required=True)
    parser.add_argument("--backup", required=True)
    parser.add_argument("--password-file")
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    args = parser.parse_args()

    names = write_tree(args.tree)
    payload = zlib.compress(tar_of(args.tree, names), 9)
    lines = ["ANDROID BACKUP", "5", "1"]
    if args.password_file:
        with open(args.password_file, "rb") as source:
            password = source.read().split(b"\n")[0]
        master_key = os.urandom(32)
        master_iv = os.urandom(16)
        lines += ["AES-256"] + encryption_lines(password, master_key, master_iv, args.rounds)
        payload = aes_256_cbc(master_key, master_iv, payload)
    else:
        lines.append("none")
    with open(args.backup, "wb") as out:
        out.write("".join(line + "\n" for line in lines).encode("ascii"))
        out.write(payload)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Backups that end in every way a backup can end, made by Python (tarfile,
zlib, hashlib), bsdtar and the openssl command, never by the program under
test.

  endings.py CASE BACKUP   writes the backup of CASE to BACKUP
  endings.py --list        prints the names of the cases, one a line

The archive holds two files, apps/p/f/a.txt and apps/p/f/b.txt. Encrypted
backups take the password "s3cret".
"""

import hashlib
import io
import os
import random
import subprocess
import sys
import tarfile
import tempfile
import zlib

PASSWORD = b"s3cret"
FILES = [("apps/p/f/a.txt", b"alpha\n" * 700), ("apps/p/f/b.txt", b"beta\n" * 300)]


def noise(size, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(1, 256) for _ in range(size))


def tar_parts(files=FILES):
    """The tar stream as tarfile writes it (end marker, then zeros up to the
    record size) and where the last entry ends."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for name, data in files:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 1_600_000_000
            archive.addfile(info, io.BytesIO(data))
        entries_end = archive.offset
    return out.getvalue(), entries_end


def cpio(trailer):
    """A newc cpio archive of FILES made by bsdtar; without its TRAILER!!!
    entry when `trailer` is false."""
    with tempfile.TemporaryDirectory() as folder:
        for name, data in FILES:
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as file:
                file.write(data)
        made = subprocess.run(["bsdtar", "-c", "-f", "-", "--format", "newc", "-C", folder] +
                              [name for name, _ in FILES],
                              stdout=subprocess.PIPE, check=True).stdout
    if trailer:
        return made
    return made[:made.rindex(b"070701")]


def unfinished_zlib(data):
    """A zlib stream flushed after `data` and never finished."""
    packer = zlib.compressobj()
    return packer.compress(data) + packer.flush(zlib.Z_SYNC_FLUSH)


def aes(key, iv, plain, pad=True):
    command = ["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()]
    if not pad:
        command.append("-nopad")
    return subprocess.run(command, input=plain, stdout=subprocess.PIPE, check=True).stdout


def header(compressed, encryption="none"):
    return f"ANDROID BACKUP\n5\n{1 if compressed else 0}\n{encryption}\n".encode()


class Encrypted:
    """The key lines of an encrypted backup, and its cipher."""

    rounds = 2000
    user_salt, checksum_salt, user_iv = bytes(range(64)), bytes(range(64, 128)), bytes(range(16))
    master_key = bytes((i * 37 + 0x80) % 256 for i in range(32))
    master_iv = bytes(range(100, 116))

    def header(self, compressed=True):
        text = "".join(chr(b if b < 0x80 else 0xFF00 | b) for b in self.master_key).encode()
        checksum = hashlib.pbkdf2_hmac("sha1", text, self.checksum_salt, self.rounds, 32)
        user_key = hashlib.pbkdf2_hmac("sha1", PASSWORD, self.user_salt, self.rounds, 32)
        blob = aes(user_key, self.user_iv, bytes([16]) + self.master_iv + bytes([32]) +
                   self.master_key + bytes([32]) + checksum)
        lines = [self.user_salt.hex().upper(), self.checksum_salt.hex().upper(), str(self.rounds),
                 self.user_iv.hex().upper(), blob.hex().upper()]
        return header(compressed, "AES-256") + "".join(l + "\n" for l in lines).encode()

    def encrypt(self, plain, pad=True):
        return aes(self.master_key, self.master_iv, plain, pad)

    def decrypt_block(self, block):
        """The raw decryption of one cipher block (before CBC's chaining)."""
        return subprocess.run(["openssl", "enc", "-d", "-aes-256-ecb", "-nopad", "-K",
                               self.master_key.hex()], input=block, stdout=subprocess.PIPE,
                              check=True).stdout


def bad_padding(plain):
    """`plain`, its last block padded with bytes that are no valid padding."""
    fill = 16 - len(plain) % 16
    return plain + bytes([0x11] * fill) if fill > 1 else plain + b"\x00"


def extra_block(crypt, cipher):
    """One more cipher block after `cipher`, chosen so that it decrypts to a
    last block whose padding is bad."""
    for seed in range(1, 100):
        block = noise(16, seed)
        last = bytes(a ^ b for a, b in zip(crypt.decrypt_block(block), cipher[-16:]))
        pad = last[-1]
        if not 1 <= pad <= 16 or last[-pad:] != bytes([pad]) * pad:
            return cipher + block
    raise SystemExit("no block with bad padding found")


def make(case):
    tar, entries_end = tar_parts()
    marker_end = entries_end + 1024
    crypt = Encrypted()
    z = zlib.compress
    cases = {
        # Whole backups, for the statuses that must stay 0.
        "whole": lambda: header(True) + z(tar),
        "whole-plain": lambda: header(False) + tar,
        "whole-encrypted": lambda: crypt.header() + crypt.encrypt(z(tar)),
        "end-marker-unpadded": lambda: header(True) + z(tar[:marker_end]),
        "lone-zero-block": lambda: header(True) + z(tar[:entries_end + 512]),
        "empty-archive": lambda: header(True) + z(tar_parts([])[0]),
        # A tar that stops at an entry boundary.
        "no-end-marker": lambda: header(True) + z(tar[:entries_end]),
        "no-end-marker-plain": lambda: header(False) + tar[:entries_end],
        "no-end-marker-encrypted": lambda: crypt.header() + crypt.encrypt(z(tar[:entries_end])),
        "no-end-marker-gzip-inside": lambda: header(False) + gzip_of(tar[:entries_end]),
        # A header and nothing after it, or a payload that holds nothing.
        "header-only": lambda: header(True),
        "header-only-plain": lambda: header(False),
        "header-only-encrypted": lambda: crypt.header(),
        "header-only-unended": lambda: header(False)[:-1],
        "payload-empty-stream": lambda: header(True) + z(b""),
        # After the compressed stream.
        "second-zlib-stream": lambda: header(True) + z(tar) + z(tar),
        "second-gzip-stream": lambda: header(True) + z(tar) + gzip_of(tar),
        "bytes-after-stream": lambda: header(True) + z(tar) + noise(3000, 7),
        "second-stream-encrypted": lambda: crypt.header() + crypt.encrypt(z(tar) + z(b"more")),
        # Damage after the archive's end.
        "unfinished-stream-after-end": lambda: header(True) + unfinished_zlib(tar),
        "bad-padding-after-end": lambda: crypt.header() + crypt.encrypt(bad_padding(z(tar)),
                                                                        pad=False),
        "extra-cipher-block": lambda: crypt.header() + extra_block(crypt, crypt.encrypt(z(tar))),
        "cipher-cut-after-end": lambda: crypt.header() + crypt.encrypt(z(tar))[:-5],
        "data-after-end-marker": lambda: header(True) + z(tar[:marker_end] + noise(3000, 8)),
        "data-after-end-marker-plain": lambda: header(False) + tar[:marker_end] + noise(700, 9),
        "second-archive-after-end": lambda: header(True) + z(tar + tar_parts(
            [("apps/p/f/c.txt", b"gamma\n")])[0]),
        # Other formats inside.
        "cpio": lambda: header(True) + z(cpio(True)),
        "cpio-no-trailer": lambda: header(True) + z(cpio(False)),
    }
    if case == "--list":
        return "".join(name + "\n" for name in cases).encode()
    return cases[case]()


def gzip_of(data):
    packer = zlib.compressobj(wbits=31)
    return packer.compress(data) + packer.flush()


if __name__ == "__main__":
    if sys.argv[1] == "--list":
        sys.stdout.buffer.write(make("--list"))
    else:
        with open(sys.argv[2], "wb") as out:
            out.write(make(sys.argv[1]))

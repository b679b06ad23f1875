"""An unencrypted, compressed backup made with hashlib, tarfile and zlib, on
standard output: folders of files of many sizes (some past 1 MiB), each
file's bytes drawn from SEED and its name, so that two seeds give two
versions of the same names.

  plain_backup.py SEED [TREE]

With TREE, the same files are also written below that folder, as the backup
should unpack to.
"""
import hashlib, io, os, sys, tarfile, zlib

seed = sys.argv[1].encode()
tree = sys.argv[2] if len(sys.argv) > 2 else None

def data(name, size):
    return hashlib.shake_128(seed + b"/" + name.encode()).digest(size)

files = []
for folder in range(6):
    for number in range(30):
        size = 1300000 + number * 777 if number % 15 == 0 else 50 + (number * 4099) % 60000
        # The sizes differ between seeds, so that a mixture would show.
        size += len(seed)
        files.append(("apps/p%d/f/n%02d.bin" % (folder, number), size))
files.append(("top.bin", 3 * 1024 * 1024 + 5))

tar = io.BytesIO()
with tarfile.open(fileobj=tar, mode="w", format=tarfile.PAX_FORMAT) as archive:
    for name, size in files:
        bytes_ = data(name, size)
        info = tarfile.TarInfo(name)
        info.size = size
        info.mtime = 1600000000
        archive.addfile(info, io.BytesIO(bytes_))
        if tree:
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(bytes_)
sys.stdout.buffer.write(b"ANDROID BACKUP\n5\n1\nnone\n" + zlib.compress(tar.getvalue(), 1))

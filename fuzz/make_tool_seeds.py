#!/usr/bin/env python3
"""Seeds for the backup fuzz targets made by other tools than ours.

  make_tool_seeds.py FOLDER

Adds backups to FOLDER/ExtractFuzzer/, FOLDER/ListFuzzer/ and
FOLDER/PlantedFolderFuzzer/ (after make_seeds), each under 64 KiB, whose
archives come from:
  bsdtar      cpio (newc, odc, binary), zip (stored and deflated), ar (BSD and
              GNU), 7-Zip and mtree, from a small tree with hard and symbolic
              links, a FIFO and an empty folder
  GNU tar     sparse files in each of its forms: GNU, pax 0.0, 0.1 and 1.0
  tarfile     hard links (to files before and after them, to missing files,
              to themselves, to folders, to links), names that meet (sanitised
              to one path, case variants, NFC and NFD, a file then a folder of
              its name and back, doubled slashes, "./", a trailing slash,
              "..") and long names in every header form (GNU long name and
              long link, pax path and linkpath, the ustar prefix)
Each archive goes into a plain backup; some also into a compressed one
(zlib) and an encrypted one (AES-256 with the openssl command, one PBKDF2
round, the password "secret", as the seeds of make_seeds).
"""
import hashlib
import io
import os
import subprocess
import sys
import tarfile
import tempfile
import zlib

MAX_SEED = 64 * 1024
PASSWORD = b"secret"
MTIME = 1600000000
TARGETS = ("ExtractFuzzer", "ListFuzzer", "PlantedFolderFuzzer")


# ---- backups -----------------------------------------------------------------

def aes(key, iv, plain):
    return subprocess.run(["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()],
                          input=plain, stdout=subprocess.PIPE, check=True).stdout


def plain_backup(payload):
    return b"ANDROID BACKUP\n5\n0\nnone\n" + payload


def zlib_backup(payload):
    return b"ANDROID BACKUP\n5\n1\nnone\n" + zlib.compress(payload, 9)


def encrypted_backup(payload):
    rounds = 1
    user_salt, checksum_salt, user_iv = bytes(range(64)), bytes(range(64, 128)), bytes(range(16))
    master_key = bytes((i * 37 + 0x80) % 256 for i in range(32))
    master_iv = bytes(range(100, 116))
    # The checksum is made from the key's bytes, each sign-extended to a
    # 16-bit character, in UTF-8.
    key_text = "".join(chr(b if b < 0x80 else 0xFF00 | b) for b in master_key).encode("utf-8")
    checksum = hashlib.pbkdf2_hmac("sha1", key_text, checksum_salt, rounds, 32)
    user_key = hashlib.pbkdf2_hmac("sha1", PASSWORD, user_salt, rounds, 32)
    blob = aes(user_key, user_iv,
               bytes([16]) + master_iv + bytes([32]) + master_key + bytes([32]) + checksum)
    lines = ["ANDROID BACKUP", "5", "1", "AES-256", user_salt.hex().upper(),
             checksum_salt.hex().upper(), str(rounds), user_iv.hex().upper(), blob.hex().upper()]
    header = "".join(line + "\n" for line in lines).encode()
    return header + aes(master_key, master_iv, zlib.compress(payload, 9))


# ---- bsdtar ------------------------------------------------------------------

def make_tree(root):
    """A small app backup tree with the shapes cpio and zip store."""
    app = os.path.join(root, "apps", "com.example.tools")
    os.makedirs(os.path.join(app, "f"))
    os.makedirs(os.path.join(root, "shared", "0"))
    os.makedirs(os.path.join(root, "empty"))
    files = {
        os.path.join(app, "_manifest"): b"1\ncom.example.tools\n1\n33\n\n0\n0\n",
        os.path.join(app, "f", "a.txt"): b"the first file\n",
        os.path.join(root, "shared", "0", "b.bin"): bytes(range(256)) * 4,
    }
    for path, data in files.items():
        with open(path, "wb") as f:
            f.write(data)
    os.link(os.path.join(app, "f", "a.txt"), os.path.join(app, "f", "hard"))
    os.symlink("a.txt", os.path.join(app, "f", "sym"))
    os.symlink("../../../../outside", os.path.join(app, "f", "up"))
    os.mkfifo(os.path.join(app, "f", "fifo"))
    for folder, _, names in os.walk(root):
        for name in names:
            os.utime(os.path.join(folder, name), (MTIME, MTIME), follow_symlinks=False)


def bsdtar(root, fmt, names, *options):
    # Records of one block (-b 1): no padding to 10 KiB for the fuzzer to wade through.
    return subprocess.run(["bsdtar", "-b", "1", "--format", fmt, *options, "-cf", "-", *names],
                          cwd=root,
                          stdout=subprocess.PIPE, check=True).stdout


def bsdtar_archives(work):
    tree = os.path.join(work, "tree")
    make_tree(tree)
    everything = ["apps", "shared", "empty"]
    archives = {
        "cpio-newc": bsdtar(tree, "newc", everything),
        "cpio-odc": bsdtar(tree, "odc", everything),
        "cpio-bin": bsdtar(tree, "bin", everything, "--exclude", "fifo"),
        "zip-deflate": bsdtar(tree, "zip", everything, "--exclude", "fifo"),
        "zip-store": bsdtar(tree, "zip", everything, "--exclude", "fifo", "--options",
                            "zip:compression=store"),
        "7zip": bsdtar(tree, "7zip", everything, "--exclude", "fifo"),
        "mtree": bsdtar(tree, "mtree", everything),
    }
    # ar holds plain files only, by their bare names; the GNU form's long
    # names need a string table, which bsdtar does not write.
    flat = os.path.join(work, "flat")
    os.makedirs(flat)
    for name, data in {"a.txt": b"one\n", "b-longer-than-sixteen.txt": b"two\n", "c": b""}.items():
        with open(os.path.join(flat, name), "wb") as f:
            f.write(data)
    # An ar archive ends with its last member: the block's padding would read
    # as a damaged header.
    archives["ar-bsd"] = bsdtar(flat, "arbsd", ["a.txt", "b-longer-than-sixteen.txt",
                                                "c"]).rstrip(b"\0")
    archives["ar-gnu"] = bsdtar(flat, "argnu", ["a.txt", "c"]).rstrip(b"\0")
    # A manifest that names a file of the machine it is read on, by an
    # absolute path and by a path up out of the working folder.
    archives["mtree-local-files"] = (
        b"#mtree\n"
        b"./apps/x/f/hosts type=file mode=0644 contents=/etc/hosts\n"
        b"./apps/x/f/passwd type=file mode=0644 contents=../../../../../../etc/passwd\n"
        b"./etc/hostname type=file mode=0644\n")
    return archives


# ---- GNU tar: sparse files -----------------------------------------------------

def sparse_archives(work):
    folder = os.path.join(work, "sparse")
    os.makedirs(folder)
    path = os.path.join(folder, "holes.bin")
    with open(path, "wb") as f:
        for offset in (0, 300000, 700000):
            f.seek(offset)
            f.write(b"data at %d\n" % offset)
        f.truncate(1 << 20)
    leading = os.path.join(folder, "leading-hole.bin")
    with open(leading, "wb") as f:
        f.seek(500000)
        f.write(b"end")
    for name in ("holes.bin", "leading-hole.bin"):
        os.utime(os.path.join(folder, name), (MTIME, MTIME))
    forms = {"gnu": ["--format=gnu"]}
    for version in ("0.0", "0.1", "1.0"):
        forms["pax-" + version] = ["--format=posix", "--sparse-version=" + version]
    archives = {}
    for form, options in forms.items():
        archives["sparse-" + form] = subprocess.run(
            ["tar", "-b", "1", "--sparse", *options, "--owner=0", "--group=0", "-cf", "-",
             "holes.bin", "leading-hole.bin"],
            cwd=folder, stdout=subprocess.PIPE, check=True).stdout
    return archives


# ---- tarfile: links, names that meet, long names ------------------------------

def member(name, data=None, kind=tarfile.REGTYPE, link=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.mtime = MTIME
    info.mode = 0o755 if kind == tarfile.DIRTYPE else 0o644
    if data is not None:
        info.size = len(data)
    return info, (io.BytesIO(data) if data is not None else None)


def file(name, text="x"):
    return member(name, text.encode())


def folder(name):
    return member(name, kind=tarfile.DIRTYPE)


def hard(name, target):
    return member(name, kind=tarfile.LNKTYPE, link=target)


def symbolic(name, target):
    return member(name, kind=tarfile.SYMTYPE, link=target)


def tar(members, fmt=tarfile.PAX_FORMAT):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=fmt, encoding="utf-8",
                      errors="surrogateescape") as archive:
        for info, data in members:
            archive.addfile(info, data)
    # The archive ends with two zero blocks; tarfile pads it to 10 KiB.
    archive = out.getvalue().rstrip(b"\0")
    return archive + bytes(-len(archive) % 512 + 1024)


def link_members():
    return [
        hard("apps/a/f/early", "apps/a/f/one"),  # before its file
        file("apps/a/f/one", "one"),
        hard("apps/a/f/after", "apps/a/f/one"),  # after it
        hard("apps/a/f/spelled", "./apps//a/f/one"),
        hard("apps/a/f/missing", "apps/a/f/nonesuch"),
        hard("apps/a/f/self", "apps/a/f/self"),
        folder("apps/a/d/"),
        hard("apps/a/f/to-folder", "apps/a/d"),
        symbolic("apps/a/f/sym", "one"),
        hard("apps/a/f/to-symlink", "apps/a/f/sym"),
        hard("apps/a/f/chain", "apps/a/f/after"),
        hard("apps/a/f/up", "../apps/a/f/one"),
        hard("apps/a/f/absolute", "/apps/a/f/one"),
        hard("apps/a/f/empty-target", ""),
        file("apps/a/f/one", "replaced"),
        hard("apps/a/f/after-replaced", "apps/a/f/one"),
    ]


def meeting_members():
    return [
        file("meet/a:b", "colon"),  # sanitised to the next one's path
        file("meet/a_b", "underscore"),
        file("meet/a?b", "question mark"),
        file("meet/Case", "upper"),
        file("meet/case", "lower"),
        file("meet/CASE/x", "folder of the upper name"),
        file("meet/caf\u00e9", "NFC"),
        file("meet/cafe\u0301", "NFD"),
        file("meet/node", "a file"),
        file("meet/node/below", "then a folder of its name"),
        file("meet/tree/leaf", "a folder first"),
        file("meet/tree", "then a file of its name"),
        file("meet//doubled//slashes", "doubled"),
        file("meet/doubled/slashes", "single"),
        file("./meet/dot", "dot slash"),
        file("meet/./dot", "inner dot"),
        file("meet/trailing/", "a file with a trailing slash"),
        folder("meet/trailing"),
        file("meet/x/../y", "up inside"),
        file("meet/..", "parent"),
        file("/meet/absolute", "absolute"),
        file("meet\\back\\slash", "backslashes"),
        file("meet/back/slash", "slashes"),
        folder("meet/folder-then-file"),
        file("meet/folder-then-file", "file"),
    ]


def long_name(leaf, length):
    name = "apps/com.example.long/"
    while len(name) + len(leaf) < length:
        name += "a-rather-long-folder-name/"
    return name + leaf


def long_members(fmt):
    # Under 256 bytes, the ustar form splits a name into its prefix and name;
    # a link's target has no prefix there.
    length = 200 if fmt == tarfile.USTAR_FORMAT else 400
    target = long_name("target.txt", 0 if fmt == tarfile.USTAR_FORMAT else length)
    return [
        file(target, "long"),
        hard(long_name("hard.txt", length), target),
        symbolic(long_name("sym.txt", length), target),
        folder(long_name("folder", length) + "/"),
        file(long_name("b" * 99, length), "a leaf of 99 bytes"),
    ]


def tarfile_archives():
    archives = {}
    for fmt, label in ((tarfile.GNU_FORMAT, "gnu"), (tarfile.PAX_FORMAT, "pax")):
        archives["links-" + label] = tar(link_members(), fmt)
        archives["meet-" + label] = tar(meeting_members(), fmt)
    for fmt, label in ((tarfile.GNU_FORMAT, "gnu"), (tarfile.PAX_FORMAT, "pax"),
                       (tarfile.USTAR_FORMAT, "ustar")):
        archives["long-" + label] = tar(long_members(fmt), fmt)
    return archives


# ---- seeds --------------------------------------------------------------------

# These also go in a compressed and an encrypted backup.
WRAPPED = ("cpio-newc", "zip-deflate", "ar-gnu", "sparse-pax-1.0", "links-pax", "meet-gnu",
           "long-gnu")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_tool_seeds.py FOLDER")
    with tempfile.TemporaryDirectory() as work:
        archives = {**bsdtar_archives(work), **sparse_archives(work), **tarfile_archives()}
    seeds = {}
    for name, payload in archives.items():
        seeds[name + ".ab"] = plain_backup(payload)
        if name in WRAPPED:
            seeds[name + ".zlib.ab"] = zlib_backup(payload)
            seeds[name + ".aes.ab"] = encrypted_backup(payload)
    for target in TARGETS:
        folder_path = os.path.join(sys.argv[1], target)
        os.makedirs(folder_path, exist_ok=True)
        for name, data in seeds.items():
            if len(data) >= MAX_SEED:
                sys.exit("make_tool_seeds.py: seed %s has %d bytes" % (name, len(data)))
            with open(os.path.join(folder_path, "tool-" + name), "wb") as f:
                f.write(data)
    print("tool seeds: %d for each of %s" % (len(seeds), ", ".join(TARGETS)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints what a folder holds, one line a file or folder, sorted:

    <relative path>\t<folder|size>\t<sha256>\t<modification time in ns>

so that two extractions can be compared with diff. Folder times are left
out (writing into a folder changes its time)."""

import hashlib
import os
import sys


def main():
    root = sys.argv[1]
    lines = []
    for folder, folders, files in os.walk(root):
        for name in folders:
            lines.append(os.path.relpath(os.path.join(folder, name), root) + "/\tfolder")
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as data:
                digest = hashlib.sha256(data.read()).hexdigest()
            info = os.lstat(path)
            lines.append("\t".join([os.path.relpath(path, root), str(info.st_size), digest,
                                    str(info.st_mtime_ns)]))
    sys.stdout.write("".join(line + "\n" for line in sorted(lines)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

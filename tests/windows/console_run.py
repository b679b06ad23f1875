#!/usr/bin/env python3
"""Runs a program on a terminal of its own (under Wine: a console), as a
person at the keyboard would, and tells what showed.

    console_run.py [--type TEXT --after PROMPT] [--interrupt-after LINES] [--time-to-end]
                   -- PROGRAM ARGS...

--type TEXT    typed, then Enter, once PROMPT has shown
--interrupt-after LINES
               Ctrl-C once that many lines have shown
--time-to-end  the milliseconds from the Ctrl-C to the program's end, on
               standard error
Prints what showed, without terminal controls, and exits with the program's
status; 124 when it has not ended within a minute.
"""

import argparse
import os
import pty
import re
import select
import sys
import time

CONTROLS = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--type")
    parser.add_argument("--after", default="")
    parser.add_argument("--interrupt-after", type=int)
    parser.add_argument("--time-to-end", action="store_true")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp(args.command[0], args.command)
    shown = b""
    typed = interrupted = False
    deadline = time.time() + 60
    while time.time() < deadline:
        ready, _, _ = select.select([terminal], [], [], 0.1)
        if ready:
            try:
                data = os.read(terminal, 65536)
            except OSError:
                break
            if not data:
                break
            shown += data
        plain = CONTROLS.sub(b"", shown)
        if args.type is not None and not typed and args.after.encode() in plain:
            time.sleep(0.3)
            os.write(terminal, args.type.encode() + b"\r")
            typed = True
        if (args.interrupt_after is not None and not interrupted and
                plain.count(b"\n") >= args.interrupt_after):
            os.write(terminal, b"\x03")
            interrupted = time.monotonic()
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.stdout.write(CONTROLS.sub(b"", shown).decode(errors="replace"))
        return 124
    _, status = os.waitpid(pid, 0)
    if args.time_to_end and interrupted:
        sys.stderr.write("%d\n" % ((time.monotonic() - interrupted) * 1000))
    sys.stdout.write(CONTROLS.sub(b"", shown).decode(errors="replace").replace("\r", ""))
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())

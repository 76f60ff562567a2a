#!/usr/bin/env python3
"""Types keys into a program running in a pseudo-terminal, as a user would,
and prints the CPU time the program used and the bytes it wrote.

    terminal_keys.py [--size 80x25] [--env NAME=VALUE ...] --keys KEYS -- PROGRAM [ARG ...]

KEYS is a list of steps separated by blanks: "esc" types Esc alone, "N*C"
types the character C N times in one go (1000*x), anything else is typed as
it stands. The next step is typed once the program has used no CPU for a
moment (it has taken in every key); output is read all the time, so the
program never waits on a full terminal. The figures are the program's own
user and system time (not this script's), so the CPU of one key is
(cpu of N keys - cpu of none) / N. The last step should end the program.
"""

import argparse
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time


def steps_of(keys):
    for step in keys.split():
        if step == "esc":
            yield b"\x1b"
        elif "*" in step and step.split("*", 1)[0].isdigit():
            count, text = step.split("*", 1)
            yield text.encode() * int(count)
        else:
            yield step.encode()


def cpu_ticks(pid):
    """The program's user and system time so far, in clock ticks."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError, ValueError):
        return None


def settle(fd, pid, quiet):
    """Reads what the program writes until it has used no CPU for `quiet`
    seconds (it has taken in every key); the bytes read, or None at its end."""
    total = 0
    last = cpu_ticks(pid)
    still_since = time.monotonic()
    while True:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if not data:
                return None if total == 0 else total
            total += len(data)
        now = cpu_ticks(pid)
        if now != last or ready:
            last = now
            still_since = time.monotonic()
        elif time.monotonic() - still_since >= quiet:
            return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="80x25")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--keys", required=True)
    parser.add_argument("--quiet", type=float, default=0.3,
                        help="seconds without CPU that end a step")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    columns, rows = (int(v) for v in args.size.split("x"))
    environment = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    for setting in args.env:
        name, value = setting.split("=", 1)
        environment[name] = value

    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        os.execvpe(command[0], command, environment)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    written = settle(fd, pid, args.quiet) or 0
    for step in steps_of(args.keys):
        os.write(fd, step)
        more = settle(fd, pid, args.quiet)
        if more is None:
            break
        written += more
    _, status, usage = os.wait4(pid, 0)
    cpu = usage.ru_utime + usage.ru_stime
    print(f"cpu_ms={cpu * 1000:.1f} user_ms={usage.ru_utime * 1000:.1f} "
          f"sys_ms={usage.ru_stime * 1000:.1f} bytes={written} status={status}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

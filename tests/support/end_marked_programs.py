"""Ends what a test program started, once that test program has gone.

Standard input is the other end of a socket pair that the test program holds: it reads as ended
when the test program has gone, however it went. Every process that then carries the mark given
as the argument in its environment is killed: the programs the test program started and the
programs those started in turn.
"""

import os
import signal
import sys


def marked_processes(mark):
    me = os.getpid()
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == me:
            continue
        try:
            with open("/proc/" + name + "/environ", "rb") as environ:
                entries = environ.read().split(b"\0")
        except OSError:
            continue
        if mark in entries:
            yield int(name)


def main():
    mark = b"RIDIDOD_TEST_PROGRAM=" + sys.argv[1].encode()
    while os.read(0, 4096):
        pass
    # A program may start another while a sweep runs: sweeps go on until one finds none.
    for _ in range(20):
        found = False
        for pid in marked_processes(mark):
            try:
                os.kill(pid, signal.SIGKILL)
                found = True
            except OSError:
                pass
        if not found:
            return


main()

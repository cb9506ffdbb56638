#!/usr/bin/python3
"""MC protocol 3E binary test server on 127.0.0.1 with D, W (words) and M, X, Y, B, L (bits).

Prints "READY <port>" once it listens (port 0 = any free port), then "ACCEPT" for every
connection, "RX <hex>" for every frame it takes and "BAD <reason>" for every request byte that breaks the protocol (the answer is then
end code 0xC059). Connections are served one after the other until SIGTERM.
  --mode normal          answer every request
  --mode wrong-station   answer with another station number
  --mode long            answer with two data bytes more than asked for
  --mode short           announce 4 bytes more than sent, then close
  --mode close           close the connection instead of answering
  --mode silent          never answer
  --mode endcode=N       answer every request with end code N (decimal)
  --any-timer            accept any monitoring timer (for clients that send their own)
  --quiet                print no frames (for benchmarks, which read no output)
Word i of D and W starts as 0x2000 + i; bit i of M, X, Y, B, L as i % 2; writes change them.
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tcp_peer import out, recv_exact, run_server  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, default=0)
ap.add_argument("--mode", default="normal")
ap.add_argument("--quiet", action="store_true")
ap.add_argument("--any-timer", action="store_true")
a = ap.parse_args()

WORDS = {0xA8: "D", 0xB4: "W"}
BITS = {0x90: "M", 0x9C: "X", 0x9D: "Y", 0xA0: "B", 0x92: "L"}
SIZE = 1 << 16
words = {code: [(0x2000 + i) & 0xFFFF for i in range(SIZE)] for code in WORDS}
bits = {code: [i % 2 for i in range(SIZE)] for code in BITS}


def execute(body, problems):
    """End code and data of one batch read or write."""
    if len(body) < 12:
        problems.append(f"body of {len(body)} bytes")
        return 0xC059, b""
    timer, command, sub = struct.unpack("<HHH", body[:6])
    if timer != 10 and not a.any_timer:
        problems.append(f"monitoring timer {timer}")
    head = int.from_bytes(body[6:9], "little")
    code, points = body[9], struct.unpack("<H", body[10:12])[0]
    data = body[12:]
    if code not in WORDS and code not in BITS:
        problems.append(f"device code {code:02x}")
        return 0xC056, b""
    if points < 1:
        problems.append("no points")
    if head + points > SIZE:
        return 0xC056, b""
    if command == 0x0401 and sub in (0, 1):
        if data:
            problems.append("read with data")
        if sub == 1:
            if code not in BITS:
                problems.append("bit units on a word device")
                return 0xC059, b""
            cells = bits[code][head:head + points] + [0]
            return 0, bytes(cells[i] << 4 | cells[i + 1] for i in range(0, points, 2))
        if code in BITS:
            problems.append("word units on a bit device")
            return 0xC059, b""
        return 0, b"".join(struct.pack("<H", w) for w in words[code][head:head + points])
    if command == 0x1401 and sub == 1:
        if code not in BITS or len(data) != (points + 1) // 2:
            problems.append(f"bit write of {len(data)} bytes for {points} points")
            return 0xC059, b""
        for i in range(points):
            nibble = data[i // 2] >> 4 if i % 2 == 0 else data[i // 2] & 0x0F
            if nibble not in (0, 1):
                problems.append(f"bit nibble {nibble}")
            bits[code][head + i] = nibble & 1
        if points % 2 == 1 and data[-1] & 0x0F:
            problems.append("fill nibble not zero")
        return 0, b""
    if command == 0x1401 and sub == 0:
        if code not in WORDS or len(data) != 2 * points:
            problems.append(f"word write of {len(data)} bytes for {points} points")
            return 0xC059, b""
        for i in range(points):
            words[code][head + i] = struct.unpack("<H", data[2 * i:2 * i + 2])[0]
        return 0, b""
    problems.append(f"command {command:04x} subcommand {sub:04x}")
    return 0xC059, b""


def serve(conn):
    while True:
        head = recv_exact(conn, 9)
        sub, net, pc, io, station, length = struct.unpack("<HBBHBH", head)
        body = recv_exact(conn, length)
        if not a.quiet:
            out("RX " + (head + body).hex(" "))
        problems = []
        if (sub, pc, io) != (0x0050, 0xFF, 0x03FF):
            problems.append(f"header {head[:7].hex(' ')}")
        end, data = execute(body, problems)
        for p in problems:
            out("BAD " + p)
        if problems:
            end, data = 0xC059, b""
        if a.mode == "silent":
            continue
        if a.mode == "close":
            return
        if a.mode.startswith("endcode="):
            end, data = int(a.mode[8:]), b""
        if a.mode == "long":
            data += bytes(2)
        if a.mode == "wrong-station":
            station ^= 1
        reply = struct.pack("<HBBHBHH", 0x00D0, net, pc, io, station, 2 + len(data), end) + data
        if a.mode == "short":
            conn.sendall(reply[:7] + struct.pack("<H", 2 + len(data) + 4) + reply[9:])
            return
        conn.sendall(reply)


run_server(a.port, serve, announce_accept=True)

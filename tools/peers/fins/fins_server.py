#!/usr/bin/python3
"""FINS/TCP test server on 127.0.0.1 for a CS/CJ-series memory map (DM, CIO, W, H, A).

Prints "READY <port>" once it listens (port 0 = any free port), then for every frame it takes
"RX <hex>" and, for every request byte that breaks the protocol, "BAD <reason>" (the answer is
then end code 0x1104). Connections are served one after the other until SIGTERM.
  --mode normal          answer every command
  --mode wrong-sid       answer with the SID plus one
  --mode short           announce a response 4 bytes longer than sent, then close
  --mode close           close the connection instead of answering a command
  --mode silent          never answer a command (the handshake is answered)
  --mode endcode=XXXX    answer every command with that end code (hex: MRES SRES)
  --mode handshake=XX    answer the node address request with that FINS/TCP error code
  --quiet                print no frames (for benchmarks, which read no output)
Word i of every area starts as 0x1000 + i; writes change it.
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
ap.add_argument("--client-node", type=int, default=10)
ap.add_argument("--server-node", type=int, default=1)
a = ap.parse_args()

WORD_AREAS = {0x82: ("DM", 32768), 0xB0: ("CIO", 6144), 0xB1: ("W", 512), 0xB2: ("H", 512), 0xB3: ("A", 960)}
BIT_AREAS = {0x02: 0x82, 0x30: 0xB0, 0x31: 0xB1, 0x32: 0xB2, 0x33: 0xB3}
memory = {code: [(0x1000 + i) & 0xFFFF for i in range(size)] for code, (_, size) in WORD_AREAS.items()}


def tcp_frame(command, body, error=0):
    return b"FINS" + struct.pack(">III", 8 + len(body), command, error) + body


def execute(frame, problems):
    """The end code and data of one memory area read or write."""
    mrc, src = frame[10], frame[11]
    params = frame[12:]
    if (mrc, src) not in ((1, 1), (1, 2)) or len(params) < 6:
        problems.append(f"command {mrc:02x}{src:02x} with {len(params)} parameter bytes")
        return 0x0401, b""
    area, word, bit, count = params[0], struct.unpack(">H", params[1:3])[0], params[3], struct.unpack(">H", params[4:6])[0]
    bits = area in BIT_AREAS
    code = BIT_AREAS.get(area, area)
    if code not in WORD_AREAS:
        problems.append(f"area code {area:02x}")
        return 0x1101, b""
    size = WORD_AREAS[code][1]
    limit = 269 if src == 1 else 267
    if count < 1 or count > limit:
        problems.append(f"count {count}")
    if bits and bit > 15 or not bits and bit != 0:
        problems.append(f"bit {bit} for area {area:02x}")
    first, last = word * 16 + bit, word * 16 + bit + (count if bits else count * 16) - 1
    if last // 16 >= size:
        return 0x1103, b""
    cells = memory[code]
    if src == 1:
        if len(params) != 6:
            problems.append("read with data")
        if bits:
            return 0, bytes((cells[p // 16] >> (p % 16)) & 1 for p in range(first, first + count))
        return 0, b"".join(struct.pack(">H", cells[word + i]) for i in range(count))
    data = params[6:]
    if len(data) != (count if bits else 2 * count):
        problems.append(f"{len(data)} data bytes for {count} items")
        return 0x1104, b""
    if bits:
        for i, value in enumerate(data):
            if value not in (0, 1):
                problems.append(f"bit value {value}")
            p = first + i
            cells[p // 16] = cells[p // 16] & ~(1 << (p % 16)) | ((value & 1) << (p % 16))
    else:
        for i in range(count):
            cells[word + i] = struct.unpack(">H", data[2 * i:2 * i + 2])[0]
    return 0, b""


def serve(conn):
    head = recv_exact(conn, 16)
    magic, length, command, error = struct.unpack(">4sIII", head)
    body = recv_exact(conn, length - 8)
    if not a.quiet:
        out("RX " + (head + body).hex(" "))
    if (magic, length, command, error, body) != (b"FINS", 12, 0, 0, bytes(4)):
        out("BAD node address request")
    if a.mode.startswith("handshake="):
        conn.sendall(tcp_frame(1, struct.pack(">II", a.client_node, a.server_node), int(a.mode[10:], 16)))
        return
    conn.sendall(tcp_frame(1, struct.pack(">II", a.client_node, a.server_node)))
    while True:
        head = recv_exact(conn, 16)
        magic, length, command, error = struct.unpack(">4sIII", head)
        frame = recv_exact(conn, length - 8)
        if not a.quiet:
            out("RX " + (head + frame).hex(" "))
        problems = []
        if magic != b"FINS" or command != 2 or error != 0 or length < 20:
            problems.append("FINS/TCP header")
        icf, rsv, gct, dna, da1, da2, sna, sa1, sa2, sid = frame[:10]
        if (icf, rsv, gct) != (0x80, 0, 2):
            problems.append(f"ICF/RSV/GCT {icf:02x} {rsv:02x} {gct:02x}")
        if da1 != a.server_node or sa1 != a.client_node:
            problems.append(f"nodes DA1 {da1} SA1 {sa1}")
        end, data = execute(frame, problems)
        for p in problems:
            out("BAD " + p)
        if problems:
            end, data = 0x1104, b""
        if a.mode == "silent":
            continue
        if a.mode == "close":
            return
        if a.mode.startswith("endcode="):
            end, data = int(a.mode[8:], 16), b""
        reply_sid = (sid + 1) & 0xFF if a.mode == "wrong-sid" else sid
        reply = bytes([0xC0, 0, 2, sna, sa1, sa2, dna, da1, da2, reply_sid, frame[10], frame[11]])
        reply += struct.pack(">H", end) + data
        if a.mode == "short":
            conn.sendall(b"FINS" + struct.pack(">III", 8 + len(reply) + 4, 2, 0) + reply)
            return
        conn.sendall(tcp_frame(2, reply))


run_server(a.port, serve)

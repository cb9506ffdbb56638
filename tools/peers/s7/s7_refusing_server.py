#!/usr/bin/python3
"""S7 (ISO on TCP) test server on 127.0.0.1 that refuses or garbles what a CPU would confirm.

Prints "READY <port>" once it listens (port 0 = any free port), then "RX <hex>" for every frame
it takes. Connections are served one after the other until SIGTERM.
  --mode iso-refused     answer the ISO connection request with a disconnect request
  --mode setup-refused   confirm the ISO connection, answer the set-up with error class 81 code 04
  --mode invalid-answer  confirm both, then answer every job with an acknowledgement of another job
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tcp_peer import out, recv_exact, run_server  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, default=0)
ap.add_argument("--mode", default="iso-refused")
a = ap.parse_args()


def read_frame(conn):
    head = recv_exact(conn, 4)
    frame = head + recv_exact(conn, (head[2] << 8 | head[3]) - 4)
    out("RX " + frame.hex(" "))
    return frame


def tpkt(payload):
    return bytes([3, 0, (len(payload) + 4) >> 8, (len(payload) + 4) & 0xFF]) + payload


def ack(reference, error_class, error_code, parameters):
    header = bytes([0x32, 0x03, 0, 0]) + reference + len(parameters).to_bytes(2, "big") + bytes([0, 0])
    return tpkt(bytes([0x02, 0xF0, 0x80]) + header + bytes([error_class, error_code]) + parameters)


def serve(conn):
    read_frame(conn)
    if a.mode == "iso-refused":
        # DR TPDU: destination and source references, reason 0x80 (normal disconnect by the peer).
        conn.sendall(tpkt(bytes([0x06, 0x80, 0x00, 0x01, 0x00, 0x01, 0x80])))
        return
    conn.sendall(tpkt(bytes([0x11, 0xD0, 0x00, 0x01, 0x00, 0x01, 0x00, 0xC0, 0x01, 0x0A,
                             0xC1, 0x02, 0x01, 0x00, 0xC2, 0x02, 0x01, 0x02])))
    setup = read_frame(conn)
    if a.mode == "setup-refused":
        conn.sendall(ack(setup[11:13], 0x81, 0x04, bytes([0xF0, 0x00])))
        return
    conn.sendall(ack(setup[11:13], 0, 0, bytes([0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0xE0])))
    while True:
        job = read_frame(conn)
        other = bytes([job[11], (job[12] + 1) & 0xFF])
        conn.sendall(ack(other, 0, 0, bytes([job[17], 0x01])))


run_server(a.port, serve)

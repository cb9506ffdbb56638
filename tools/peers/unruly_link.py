#!/usr/bin/python3
"""A relay on 127.0.0.1 in front of a test peer that does what a poor link or device does
between and around the peer's answers.

Prints "READY <port>" once it listens, then "ACCEPT" for every client connection; each gets
its own connection to the peer. With --line it relays a serial line instead, between two
pseudo-terminal ends, and prints "READY 0".
  --upstream PORT     the peer's port on 127.0.0.1
  --line CLIENT PEER  the ends of the client's line and of the peer's line
  --handshakes N      answers of the connection's set-up, passed on as they are (default 0)
  --mode normal       relay only
  --mode stray        one byte 20 ms after an answer while the link is idle
  --mode garbage      a few bytes of garbage 20 ms after an answer while the link is idle
  --mode partial      the first half of the answer again 20 ms after it while the link is idle
  --mode duplicate    every answer twice
  --mode old          the answer before this one again 20 ms after it while the link is idle
  --mode old-ahead    the answer before this one again right ahead of every answer
  --mode stray-before    one byte right ahead of every answer
  --mode garbage-before  (a line) a few bytes of garbage right ahead of every answer
  --mode close-idle   close the connection after 30 ms without a request
  --mode close-after  close the connection with every answer
  --mode random=SEED  one of the above, chosen at random for each answer (seeded)
"""
import argparse
import os
import random
import select
import socket
import sys
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tcp_peer import out  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--upstream", type=int)
ap.add_argument("--line", nargs=2)
ap.add_argument("--handshakes", type=int, default=0)
ap.add_argument("--mode", default="normal")
a = ap.parse_args()

IDLE_DELAY = 0.02
IDLE_CLOSE = 0.03
CONNECTION_BEHAVIOURS = ["close-idle", "close-after"]
BEHAVIOURS = ["normal", "stray", "garbage", "partial", "duplicate", "old", "stray-before"] + (
    [] if a.line else CONNECTION_BEHAVIOURS)
GARBAGE = b"\r\nERR\x00\xff\x07"
chooser = random.Random(int(a.mode[7:])) if a.mode.startswith("random=") else None


def serve(client):
    upstream = socket.create_connection(("127.0.0.1", a.upstream))
    upstream.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    answers = 0
    requests = 0
    previous = b""
    pending = None  # (when, bytes, requests seen when it was planned)
    last_request = time.monotonic()
    behaviour = a.mode
    try:
        while True:
            ready, _, _ = select.select([client, upstream], [], [], 0.002)
            now = time.monotonic()
            if client in ready:
                data = client.recv(65536)
                if not data:
                    return
                upstream.sendall(data)
                requests += 1
                last_request = now
            if upstream in ready:
                answer = upstream.recv(65536)
                if not answer:
                    return
                answers += 1
                if answers <= a.handshakes:
                    client.sendall(answer)
                    previous = answer
                    continue
                if chooser:
                    behaviour = chooser.choice(BEHAVIOURS)
                if behaviour == "close-after":
                    # The close rides on the answer's segment, as a device that closes at once.
                    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
                    client.sendall(answer)
                    client.shutdown(socket.SHUT_WR)
                    return
                # The set-up's answers are no answers to the requests a client repeats.
                ahead = previous if behaviour == "old-ahead" and answers > a.handshakes + 1 else b""
                if behaviour == "stray-before":
                    ahead = b"\x5a"
                client.sendall(ahead + (answer + answer if behaviour == "duplicate" else answer))
                later = {"stray": b"\x5a", "garbage": GARBAGE, "partial": answer[: len(answer) // 2],
                         "old": previous}.get(behaviour)
                if later:
                    pending = (now + IDLE_DELAY, later, requests)
                previous = answer
            if pending and now >= pending[0]:
                # Only onto an idle link: input that comes after a request is that request's.
                if pending[2] == requests:
                    client.sendall(pending[1])
                pending = None
            idle_close = behaviour == "close-idle" and answers >= a.handshakes
            if idle_close and now - last_request > IDLE_CLOSE and answers > 0:
                return
    except OSError:
        pass
    finally:
        upstream.close()


def relay_line(client_end, peer_end):
    """The serial line has no connection: an answer is what the peer writes until 5 ms of silence."""
    client = os.open(client_end, os.O_RDWR | os.O_NOCTTY)
    peer = os.open(peer_end, os.O_RDWR | os.O_NOCTTY)
    for fd in (client, peer):
        tty.setraw(fd)
    out("READY 0")
    requests = 0
    previous = b""
    pending = None
    behaviour = a.mode
    while True:
        ready, _, _ = select.select([client, peer], [], [], 0.002)
        now = time.monotonic()
        if client in ready:
            os.write(peer, os.read(client, 4096))
            requests += 1
        if peer in ready:
            answer = os.read(peer, 4096)
            while select.select([peer], [], [], 0.005)[0]:
                answer += os.read(peer, 4096)
            if chooser:
                behaviour = chooser.choice(BEHAVIOURS + ["garbage-before"])
            ahead = {"stray-before": b"\x5a", "garbage-before": GARBAGE}.get(behaviour, b"")
            os.write(client, ahead + (answer + answer if behaviour == "duplicate" else answer))
            later = {"stray": b"\x5a", "garbage": GARBAGE, "partial": answer[: len(answer) // 2],
                     "old": previous}.get(behaviour)
            if later:
                pending = (now + IDLE_DELAY, later, requests)
            previous = answer
        if pending and now >= pending[0]:
            if pending[2] == requests:
                os.write(client, pending[1])
            pending = None


def main():
    if a.line:
        relay_line(*a.line)
        return
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    out(f"READY {listener.getsockname()[1]}")
    while True:
        client, _ = listener.accept()
        out("ACCEPT")
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            serve(client)
        finally:
            client.close()


main()

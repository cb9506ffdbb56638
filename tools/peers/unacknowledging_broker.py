#!/usr/bin/env python3
"""An MQTT 3.1.1 broker that takes connections and subscriptions but never acknowledges a
published message: prints "READY <port>" once it listens on 127.0.0.1."""
import socket
import sys
import threading


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise ConnectionError
        data += chunk
    return data


def read_packet(connection):
    first = read_exactly(connection, 1)[0]
    length, shift = 0, 0
    while True:
        byte = read_exactly(connection, 1)[0]
        length |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            break
    return first >> 4, read_exactly(connection, length)


def serve(connection):
    try:
        while True:
            kind, body = read_packet(connection)
            if kind == 1:  # CONNECT
                connection.sendall(bytes([0x20, 2, 0, 0]))
            elif kind == 8:  # SUBSCRIBE: granted QoS 1 for each filter
                filters = 0
                at = 2
                while at < len(body):
                    at += 2 + int.from_bytes(body[at:at + 2], "big") + 1
                    filters += 1
                connection.sendall(bytes([0x90, 2 + filters]) + body[:2] + bytes([1] * filters))
            elif kind == 12:  # PINGREQ
                connection.sendall(bytes([0xD0, 0]))
            elif kind == 14:  # DISCONNECT
                break
            # PUBLISH (3) is taken and never acknowledged.
    except (ConnectionError, OSError):
        pass
    finally:
        connection.close()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen()
    print("READY", server.getsockname()[1], flush=True)
    while True:
        connection, _ = server.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())

"""What the fake PLC servers share: line output, exact reads and the listening loop."""
import signal
import socket
import struct
import sys


def out(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def run_server(port, serve, announce_accept=False):
    """Prints "READY <port>" once it listens on 127.0.0.1, then serves one connection after the
    other with serve(conn) until SIGTERM; a broken frame or connection ends only that connection."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", port))
    listener.listen(4)
    out(f"READY {listener.getsockname()[1]}")
    while True:
        conn, _ = listener.accept()
        if announce_accept:
            out("ACCEPT")
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            serve(conn)
        except (ConnectionError, OSError, struct.error, ValueError):
            pass
        finally:
            conn.close()


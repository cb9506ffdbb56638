# A stand-in for the local log receiver: binds 127.0.0.1:12345, prints "ready", then prints one
# line per datagram of the process named by its id (source port and the payload in hex) until it
# has the expected count or nothing arrives for two seconds. Datagrams of other processes (another
# producer on the machine logging to the same receiver) are not counted.
import re
import socket
import sys

expected = int(sys.argv[1])
own = re.compile(rb"ProcessName:[^(\r\n]*\(" + sys.argv[2].encode() + rb"\)")
receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
receiver.bind(("127.0.0.1", 12345))
receiver.settimeout(2.0)
print("ready", flush=True)
received = 0
try:
    while received < expected:
        payload, (_, port) = receiver.recvfrom(65536)
        if own.search(payload):
            print("%d %s" % (port, payload.hex()), flush=True)
            received += 1
    # Anything beyond the expected count is an extra datagram.
    receiver.settimeout(0.5)
    while True:
        payload, (_, port) = receiver.recvfrom(65536)
        if own.search(payload):
            print("%d %s" % (port, payload.hex()), flush=True)
except socket.timeout:
    pass
print("end", flush=True)

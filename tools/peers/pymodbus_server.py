#!/usr/bin/python3
"""Modbus test server on 127.0.0.1 (TCP or UDP) or on a serial device, with a known data image.

Prints "READY <port>" on standard output once it serves (port 0 for a serial device).
Data image, zero-based addresses:
  holding register i = 1000 + i, input register i = 2000 + i,
  coil i = 1 when i % 3 == 0, discrete input i = 1 when i % 2 == 0.
"""
import argparse
import asyncio
import ctypes
import os
import signal
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import (ModbusSerialServer, ModbusTcpServer,
                                      ModbusUdpServer)

FRAMERS = {"socket": ModbusSocketFramer, "rtu": ModbusRtuFramer, "ascii": ModbusAsciiFramer}
SIZE = 3000


def make_context(unit):
    store = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [int(i % 2 == 0) for i in range(SIZE)]),
        co=ModbusSequentialDataBlock(0, [int(i % 3 == 0) for i in range(SIZE)]),
        hr=ModbusSequentialDataBlock(0, [(1000 + i) & 0xFFFF for i in range(SIZE)]),
        ir=ModbusSequentialDataBlock(0, [(2000 + i) & 0xFFFF for i in range(SIZE)]),
        zero_mode=True)
    return ModbusServerContext(slaves={unit: store}, single=False)


def make_identity():
    identity = ModbusDeviceIdentification()
    identity.VendorName = "Rididod Test"
    identity.ProductCode = "RT-1"
    identity.MajorMinorRevision = "1.0"
    return identity


async def run(args):
    context = make_context(args.unit)
    framer = FRAMERS[args.framer]
    if args.transport == "tcp":
        server = ModbusTcpServer(context, framer, make_identity(), ("127.0.0.1", args.port))
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.server.sockets[0].getsockname()[1]
    elif args.transport == "udp":
        server = ModbusUdpServer(context, framer, make_identity(), ("127.0.0.1", args.port))
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.protocol.get_extra_info("sockname")[1]
    else:
        server = ModbusSerialServer(context, framer, make_identity(), port=args.device,
                                    baudrate=args.baudrate, bytesize=8, parity="N",
                                    stopbits=1, timeout=0.05)
        await server.start()
        if server.transport is None:
            print("FAILED to open " + args.device, flush=True)
            return 1
        task = asyncio.create_task(server.serve_forever())
        port = 0
    print(f"READY {port}", flush=True)
    await task
    return 0


def end_with_parent():
    """Ends this server with the test that started it, even when that test is killed."""
    parent = os.getppid()
    pr_set_pdeathsig = 1
    ctypes.CDLL(None).prctl(pr_set_pdeathsig, signal.SIGTERM)
    if os.getppid() != parent:
        sys.exit(1)


def main():
    end_with_parent()
    parser = argparse.ArgumentParser()
    parser.add_argument("--transport", choices=["tcp", "udp", "serial"], required=True)
    parser.add_argument("--framer", choices=sorted(FRAMERS), required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--device", default="")
    parser.add_argument("--baudrate", type=int, default=115200)
    parser.add_argument("--unit", type=int, default=1)
    args = parser.parse_args()
    sys.exit(asyncio.run(run(args)))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Modbus test server on 127.0.0.1 (TCP or UDP) or on a serial device, with a known data image.

Prints "READY <port>" on standard output once it serves (port 0 for a serial device).
With --log-requests every request that reaches the data image is printed as one line in the
order served: "REQ <unit> <function> <address> <count>" for reads (functions 1-4) and
"REQ <unit> <function> <address> <value> ..." for writes (5, 6, 15, 16; a coil as 0 or 1).
--delay-ms holds every reply back that long.
--alter-writes N makes every written holding register read back as the written value + N
(modulo 65536), like a device that corrects a setpoint on its own; the write itself is answered
as sent.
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
import time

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


class LoggingSlaveContext(ModbusSlaveContext):
    """The data image of one unit that tells the test what each request did."""

    READ_FUNCTIONS = {1, 2, 3, 4}

    def __init__(self, unit, log_requests, alter_writes, **kwargs):
        super().__init__(**kwargs)
        self.unit = unit
        self.log_requests = log_requests
        self.alter_writes = alter_writes
        self.altered = set()

    def getValues(self, fc_as_hex, address, count=1):
        if fc_as_hex in self.READ_FUNCTIONS:
            self.report(f"REQ {self.unit} {fc_as_hex} {address} {count}")
        values = super().getValues(fc_as_hex, address, count)
        if fc_as_hex == 3 and self.altered:
            values = [(v + self.alter_writes) & 0xFFFF if address + i in self.altered else v
                      for i, v in enumerate(values)]
        return values

    def setValues(self, fc_as_hex, address, values):
        self.report(f"REQ {self.unit} {fc_as_hex} {address} " + " ".join(str(int(v)) for v in values))
        if self.alter_writes and fc_as_hex in (6, 16):
            self.altered.update(range(address, address + len(values)))
        super().setValues(fc_as_hex, address, values)

    def report(self, line):
        if self.log_requests:
            print(line, flush=True)


def make_context(units, log_requests=False, alter_writes=0):
    slaves = {unit: make_unit(unit, log_requests, alter_writes) for unit in units}
    return ModbusServerContext(slaves=slaves, single=False)


def make_unit(unit, log_requests, alter_writes=0):
    return LoggingSlaveContext(
        unit, log_requests, alter_writes,
        di=ModbusSequentialDataBlock(0, [int(i % 2 == 0) for i in range(SIZE)]),
        co=ModbusSequentialDataBlock(0, [int(i % 3 == 0) for i in range(SIZE)]),
        hr=ModbusSequentialDataBlock(0, [(1000 + i) & 0xFFFF for i in range(SIZE)]),
        ir=ModbusSequentialDataBlock(0, [(2000 + i) & 0xFFFF for i in range(SIZE)]),
        zero_mode=True)


def make_identity():
    identity = ModbusDeviceIdentification()
    identity.VendorName = "Rididod Test"
    identity.ProductCode = "RT-1"
    identity.MajorMinorRevision = "1.0"
    return identity


def held_back(seconds):
    """A reply hook that sends each reply `seconds` late."""
    def hold(response):
        time.sleep(seconds)
        return response, False
    return hold


async def run(args):
    context = make_context(args.unit or [1], args.log_requests, args.alter_writes)
    framer = FRAMERS[args.framer]
    # Every reply is held back, whatever its function: diagnostics and identity answers included.
    late = {"response_manipulator": held_back(args.delay_ms / 1000.0)} if args.delay_ms > 0 else {}
    if args.transport == "tcp":
        # A server started again on its port, as a PLC comes back, binds beside the closed
        # connections its predecessor left waiting.
        server = ModbusTcpServer(context, framer, make_identity(), ("127.0.0.1", args.port),
                                 allow_reuse_address=True, **late)
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.server.sockets[0].getsockname()[1]
    elif args.transport == "udp":
        server = ModbusUdpServer(context, framer, make_identity(), ("127.0.0.1", args.port), **late)
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.protocol.get_extra_info("sockname")[1]
    else:
        server = ModbusSerialServer(context, framer, make_identity(), port=args.device,
                                    baudrate=args.baudrate, bytesize=8, parity="N",
                                    stopbits=1, timeout=0.05, **late)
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
    parser.add_argument("--unit", type=int, action="append", help="a unit served; repeatable, default 1")
    parser.add_argument("--log-requests", action="store_true")
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--alter-writes", type=int, default=0)
    args = parser.parse_args()
    sys.exit(asyncio.run(run(args)))


if __name__ == "__main__":
    main()

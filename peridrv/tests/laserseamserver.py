"""Modbus TCP servers that stand in for the laser seam sensors of protocols
102 to 105, each holding a seam in its registers the way that sensor lays
it out.

One server per protocol listens on a free loopback port; the script prints
one line "PROTOCOL PORT" per server, then "ready", and serves until its
standard input closes. Each server has 400 holding registers, addressed as
on the wire, so the write requests land in them and the reads see them.
"""

import asyncio
import logging
import os
import struct
import sys
import threading

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server.async_io import ModbusTcpServer

# The seam each server holds, in millimetres.
SEAMS = {
    102: {"x": -12.3, "z": 4.5},
    103: {"y": -7.25, "z": 3.1},
    104: {"x": 12.5, "z": -4.25},
    105: {"y": 1.5, "z": -123.456},
}


def word(value):
    return value & 0xFFFF


def float_dcba(value):
    """Two registers in DCBA order: the high half of the float's bits first."""
    return list(struct.unpack(">HH", struct.pack(">f", value)))


def seam_registers(protocol):
    """(first register, values) of the seam block a protocol reads."""
    seam = SEAMS[protocol]
    if protocol == 102:
        # x and z in tenths; the high byte of register 4 is 0xFF when found.
        return 0, [word(round(seam["x"] * 10)), word(round(seam["z"] * 10)), 0, 0, 0xFF00]
    if protocol == 103:
        # Register 2 not 0 when found, then y and z in hundredths.
        return 2, [1, word(round(seam["y"] * 100)), word(round(seam["z"] * 100)), 0, 0]
    if protocol == 104:
        # x, y, z as floats; registers 6 and 7 are 0 when found.
        return 0x88, float_dcba(seam["x"]) + [0, 0] + float_dcba(seam["z"]) + [0, 0]
    # 105: 0x00FF when found, then y and z in thousandths, 32 bits, low register first.
    y = round(seam["y"] * 1000) & 0xFFFFFFFF
    z = round(seam["z"] * 1000) & 0xFFFFFFFF
    return 30, [0x00FF, 0, 0, y & 0xFFFF, y >> 16, z & 0xFFFF, z >> 16]


def make_server(protocol):
    registers = [0] * 400
    first, values = seam_registers(protocol)
    registers[first:first + len(values)] = values
    slave = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, registers), zero_mode=True)
    return ModbusTcpServer(ModbusServerContext(slaves=slave, single=True), address=("127.0.0.1", 0))


def end_when_stdin_closes():
    sys.stdin.read()
    os._exit(0)


async def main():
    # pymodbus logs every client's disconnection as an error; the test judges the replies.
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    servers = {protocol: make_server(protocol) for protocol in SEAMS}
    tasks = [asyncio.ensure_future(server.serve_forever()) for server in servers.values()]
    for server in servers.values():
        await server.serving
    for protocol, server in servers.items():
        print(protocol, server.server.sockets[0].getsockname()[1])
    print("ready", flush=True)
    threading.Thread(target=end_when_stdin_closes, daemon=True).start()
    await asyncio.gather(*tasks)


if __name__ == "__main__":
    asyncio.run(main())

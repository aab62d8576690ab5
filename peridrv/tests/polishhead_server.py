"""A Modbus TCP server that stands in for the polishing head: holding
registers 0 to 0x60FF, addressed as on the wire, so the driver's writes land
in them and its reads see what the test put there.

It listens on a free loopback port, prints "1 PORT" and "ready", and serves
until its standard input closes (the test then plays an unplugged head).
"""

import asyncio
import logging
import os
import sys
import threading

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server.async_io import ModbusTcpServer


def end_when_stdin_closes():
    sys.stdin.read()
    os._exit(0)


async def main():
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    slave = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0] * 0x6100), zero_mode=True)
    server = ModbusTcpServer(ModbusServerContext(slaves=slave, single=True), address=("127.0.0.1", 0))
    task = asyncio.ensure_future(server.serve_forever())
    await server.serving
    print(1, server.server.sockets[0].getsockname()[1])
    print("ready", flush=True)
    threading.Thread(target=end_when_stdin_closes, daemon=True).start()
    await task


if __name__ == "__main__":
    asyncio.run(main())

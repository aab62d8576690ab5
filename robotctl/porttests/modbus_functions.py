#!/usr/bin/env python3
"""Every request to the controller's Modbus TCP slave on port 502 gets an
answer: robotctl starts on a temporary root with its default settings, and
pymodbus and raw frames send functions the slave serves and functions it
does not serve, some with data after the function code. A function that is
not served gets exception 1 (illegal function) under its own code with the
top bit set, whatever the code; the connection then still serves reads.
Runs under /usr/bin/python3, which has pymodbus.
"""

import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import Controller, check, run_script, wait_until  # noqa: E402

from pymodbus.client import ModbusTcpClient  # noqa: E402
from pymodbus.pdu import ExceptionResponse  # noqa: E402

SLAVE_PORT = 502
UNIT = 1
ILLEGAL_FUNCTION = 1
# Functions the slave does not serve, each with the data a client may send
# after the code: none, a plain function's request body, device-id bytes.
NOT_SERVED = (
    (0x07, b""),                    # read exception status
    (0x08, b"\x00\x00\x12\x34"),   # diagnostics, return query data
    (0x2B, b"\x0e\x01\x00"),       # read device identification
    (0x41, b""),
    (0x7F, b"\x01\x02"),
    (0x80, b""),
    (0x83, b"\x00\x00\x00\x01"),   # the request of read holding registers, top bit set
    (0x87, b""),
    (0xFF, b"\x00\x00\x00\x01\x02\x03"),
)
# A request of a served function: read holding register 0.
READ_HOLDING = (0x03, b"\x00\x00\x00\x01")
ANSWER_WAIT_S = 3.0


def request(tid, function, data, unit=UNIT):
    pdu = bytes([function]) + data
    return struct.pack(">HHHB", tid, 0, len(pdu) + 1, unit) + pdu


def answer(sock):
    """One answer frame: (transaction id, unit, function, data)."""
    got = b""
    deadline = time.monotonic() + ANSWER_WAIT_S
    while len(got) < 7 or len(got) < 6 + struct.unpack(">H", got[4:6])[0]:
        left = deadline - time.monotonic()
        check(left > 0, "no whole answer within %.0f s (have %r)" % (ANSWER_WAIT_S, got))
        sock.settimeout(left)
        try:
            chunk = sock.recv(260)
        except socket.timeout:
            continue
        check(chunk, "the slave closed the connection (have %r)" % got)
        got += chunk
    tid, proto, length, unit = struct.unpack(">HHHB", got[:7])
    check(proto == 0 and len(got) == 6 + length, "malformed answer %r" % got)
    return tid, unit, got[7], got[8:]


def connect_raw():
    def attempt():
        try:
            return socket.create_connection(("127.0.0.1", SLAVE_PORT), timeout=2.0)
        except OSError:
            return None
    return wait_until(attempt, 30.0, "the Modbus slave does not accept on port %d" % SLAVE_PORT)


def raw_frames():
    sock = connect_raw()
    try:
        for tid, (function, data) in enumerate(NOT_SERVED, start=0x100):
            sock.sendall(request(tid, function, data))
            got = answer(sock)
            check(got == (tid, UNIT, function | 0x80, bytes([ILLEGAL_FUNCTION])),
                  "function 0x%02X answered %r" % (function, got))
            # The same connection still reads, from the start of the next request.
            sock.sendall(request(tid + 0x1000, *READ_HOLDING))
            got = answer(sock)
            check(got[:3] == (tid + 0x1000, UNIT, READ_HOLDING[0]) and len(got[3]) == 3,
                  "the read after function 0x%02X answered %r" % (function, got))
        print("raw frames: %d functions not served answered with exception %d"
              % (len(NOT_SERVED), ILLEGAL_FUNCTION))
    finally:
        sock.close()


def pymodbus_client():
    client = ModbusTcpClient("127.0.0.1", port=SLAVE_PORT, timeout=ANSWER_WAIT_S)
    try:
        check(client.connect(), "pymodbus could not connect")
        for name, call in (("read_exception_status", lambda: client.read_exception_status(slave=UNIT)),
                           ("diag_query_data", lambda: client.diag_query_data(0x1234, slave=UNIT))):
            got = call()
            check(isinstance(got, ExceptionResponse) and got.exception_code == ILLEGAL_FUNCTION,
                  "%s answered %r" % (name, got))
            read = client.read_holding_registers(0, 1, slave=UNIT)
            check(not read.isError(), "the read after %s answered %r" % (name, read))
        print("pymodbus: read exception status and diagnostics answered with exception %d" % ILLEGAL_FUNCTION)
    finally:
        client.close()


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        ctl.wait_port(8080)
        raw_frames()
        pymodbus_client()
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))

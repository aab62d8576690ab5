#!/usr/bin/env python3
"""Golden telegram bytes for the byte-order codec test.

Packs known values into the wire form of a few payloads and headers with
Python's struct module, written from the payload tables of the telegram
description (not from the record table the C++ layouts are generated
from), and prints one line per record: its name and its bytes in hex.
Multi-byte numbers are big-endian ('>'); the time stamp is not converted
and travels as it is held in memory, least significant byte first ('<').
Regenerate with:  python3 golden_payloads.py > golden_payloads.txt
"""
import struct


def cmd_header(cmd_type, mode, prio_seq):
    return struct.pack(">HBB", cmd_type, mode, prio_seq)


def rsp_header(state, severity, code):
    return struct.pack(">BBH", state, severity, code)


def short_cartesian(x, y, z, rx, ry, rz, config, turns, e1):
    return struct.pack(">6fBB4Bf", x, y, z, rx, ry, rz, config, 0, *turns, e1)


def move_lin_abs():
    b = cmd_header(2103, 0x02, 0x35)
    b += struct.pack(">4bBB", 1, 2, -1, 4, 7, 0)             # emitters, listener, reserved
    b += struct.pack(">4H", 100, 80, 60, 40)                  # dynamics
    b += struct.pack(">BB", 3, 5)                             # tool, frame
    b += struct.pack(">BB", 1, 2)                             # blending mode, orientation mode
    b += struct.pack(">2f", 0.5, 10.0)                        # blending parameters
    b += short_cartesian(1.0, -2.5, 300.25, 180.0, -0.125, 90.0, 0x05, (1, 0, 2, 0), 12.5)
    b += struct.pack(">BB2BBB", 0x81, 1, 0x11, 0x22, 0, 0)    # flags, turn mode, config mode
    b += struct.pack(">H", 0x0102)                            # time
    b += struct.pack(">5f", 1.5, 2.5, 3.5, 4.5, 5.5)          # extended position
    return b


def enable_robot():
    return cmd_header(1000, 0x01, 0x12) + struct.pack(">BBBB", 1, 2, 0x03, 0)


def exchange_configuration():
    b = cmd_header(9000, 0x00, 0x21)
    b += struct.pack(">BB", 4, 0x0B)                          # log level, flags
    b += struct.pack(">4H", 250, 3, 2000, 1500)               # delay, wait, lifesign, sync delay
    b += struct.pack(">BB", 2, 0)                             # sync reaction, spare
    b += struct.pack(">BB", 0x7F, 0x00)                       # sync state of the PLC
    b += struct.pack(">BB", 0x15, 0x80)                       # sync enable
    return b


def read_actual_position_response():
    b = rsp_header(0x32, 20, 0x7123)
    b += struct.pack(">BBh", 9, 1, -300)                      # trigger sub-header
    b += struct.pack(">BB", 2, 4)                             # coordinate system
    b += short_cartesian(-100.5, 250.0, 0.75, 45.0, -90.0, 179.5, 0x03, (0, 1, 0, 1), -7.25)
    b += struct.pack(">7f", 10.0, -20.0, 30.0, -40.0, 50.0, -60.0, 0.0625)
    b += struct.pack(">BB", 0, 0)
    b += struct.pack(">5f", 1.0, 2.0, 3.0, 4.0, 5.0)          # Cartesian extended
    b += struct.pack(">5f", -1.0, -2.0, -3.0, -4.0, -5.0)     # joint extended
    return b


def exchange_configuration_response():
    b = rsp_header(0x13, 0, 0)
    b += struct.pack(">BBH", 1, 0, 51)                        # enabled, reserved, ACR length
    b += struct.pack(">4B", 20, 20, 20, 11)                   # tools, frames, loads, work areas
    b += struct.pack(">BB4B", 0x41, 0x00, 1, 2, 3, 4)         # sync state of the controller
    b += struct.pack(">I", 123456789)                         # arm working hours
    b += struct.pack(">BB", 0xC1, 0x01)                       # state flags
    b += struct.pack(">I", 0x01020304)                        # controller working hours
    return b


def cyclic_header_plc_to_robot():
    b = struct.pack(">BBHHBBHH", 0x12, 0x85, 256, 128, 0x01, 0, 4660, 22136)
    b += struct.pack("<hI", 12345, 43200000)                  # time stamp, as held
    return b


def fragment_header():
    return struct.pack(">HBBHH", 0x0A0B, 0, 0x05, 300, 190)


RECORDS = [
    ("LRob_typeServerCmdMoveLinAbs", move_lin_abs, 92),
    ("LRob_typeServerCmdEnableRobot", enable_robot, 8),
    ("LRob_typeServerCmdExchangeConfiguration", exchange_configuration, 20),
    ("LRob_typeServerRspReadActualPosition", read_actual_position_response, 114),
    ("LRob_typeServerRspExchangeConfiguration", exchange_configuration_response, 28),
    ("LRob_typeServerAxesGroupCyclicClientToServer", cyclic_header_plc_to_robot, 18),
    ("LRob_typeServerFragmentHeader", fragment_header, 8),
]

for name, build, size in RECORDS:
    data = build()
    assert len(data) == size, (name, len(data))
    print(name, data.hex())

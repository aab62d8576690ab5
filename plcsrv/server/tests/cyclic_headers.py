#!/usr/bin/env python3
"""Golden bytes of one cyclic header each way.

Packs with Python's struct module, from the header tables of the telegram
description, the PLC's 18-byte header and the robot's 10-byte reply header
that the network-cycle tests expect, and prints one line per header: its
name and its bytes in hex. Multi-byte numbers are big-endian. Regenerate
with:  python3 cyclic_headers.py > cyclic_headers.txt
"""
import struct


def plc_header():
    version = (1 << 5) | 1            # major 1, minor 1
    fast_stop, lifesign = 2, 7
    length_cs, length_sc = 256, 200
    axes_group, control = 0, 1        # INITIALIZE
    number_cs, number_sc = 0x0008, 0x0011
    stamp = bytes([1, 2, 3, 4, 5, 6])  # kept as received
    return struct.pack(">BBHHBBHH", version, (fast_stop << 4) | lifesign, length_cs, length_sc,
                       (axes_group << 4) | control, 0, number_cs, number_sc) + stamp


def robot_header():
    version = (1 << 5) | 1
    lifesign = 3
    state = 255                       # TEL_STATE_INITIALIZED
    # byte 4: isMoving (bit 0), enabled (bit 7); byte 5: executing (bit 0)
    status = bytes([0x81, 0x01, 0x00, 0x00])
    override = 10000                  # commanded 1.0 in operation mode 4
    return struct.pack(">BBBB", version, lifesign << 4, 0, state) + status + struct.pack(">H", override)


for name, data in (("PlcHeader", plc_header()), ("RobotHeader", robot_header())):
    print(name, data.hex())

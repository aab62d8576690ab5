#!/usr/bin/env python3
"""Telegram payloads of the PLC road through the command handlers.

Packs, with Python's struct module from the payload tables of the telegram
description, the commands a PLC sends to set the robot up and move it once
(configuration exchange, enable, an absolute linear move, read and reset of
the messages) and the response the finished move answers with, and prints
one line per payload: its name and its bytes in hex. Multi-byte numbers are
big-endian. Regenerate with:  python3 road_payloads.py > road_payloads.txt
"""
import struct


def cmd_header(cmd_type, mode, prio_seq):
    return struct.pack(">HBB", cmd_type, mode, prio_seq)


def exchange_configuration():
    b = cmd_header(9000, 0x00, 0x10)
    b += struct.pack(">BB", 4, 0x02)                          # log level; Enable
    b += struct.pack(">4H", 250, 3, 2000, 1500)               # delay, wait, lifesign, sync delay
    b += struct.pack(">BB", 0, 0)                             # sync reaction, spare
    b += struct.pack(">BB", 0x01, 0x00)                       # the PLC's tools in sync
    b += struct.pack(">BB", 0x01, 0x00)                       # tools synchronised
    return b


def enable_robot():
    return cmd_header(1000, 0x00, 0x20) + struct.pack(">BBBB", 1, 2, 0x00, 0)


def move_lin_abs():
    b = cmd_header(2103, 0x00, 0x30)
    b += struct.pack(">4bBB", 0, 0, 0, 0, 0, 0)               # trigger sub-header
    b += struct.pack(">4H", 5000, 10000, 10000, 65535)        # dynamics
    b += struct.pack(">BB", 1, 0)                             # tool, frame
    b += struct.pack(">BB", 0, 1)                             # blending mode, orientation mode
    b += struct.pack(">2f", 0.0, 0.0)                         # blending parameters
    b += struct.pack(">6fBB4Bf", 400.0, -50.5, 300.25, 180.0, 0.0, 90.0, 0x05, 0, 0, 0, 0, 0, 0.0)
    b += struct.pack(">BB2BBB", 0x00, 1, 0x11, 0x01, 0, 0)    # flags, turn mode, config mode
    b += struct.pack(">H", 0)                                 # time
    b += struct.pack(">5f", 0.0, 0.0, 0.0, 0.0, 0.0)          # extended position
    return b


def read_messages():
    return cmd_header(9001, 0x00, 0x40) + struct.pack(">BBB", 0, 1, 20)


def reset_messages():
    return cmd_header(1001, 0x00, 0x50)


def move_lin_abs_done_response():
    return struct.pack(">BBHBBhHf", 0, 0, 0, 0, 0, 0, 10000, 0.0)


PAYLOADS = [
    ("ExchangeConfiguration", exchange_configuration, 20),
    ("EnableRobot", enable_robot, 8),
    ("MoveLinAbs", move_lin_abs, 92),
    ("ReadMessages", read_messages, 7),
    ("ResetMessages", reset_messages, 4),
    ("MoveLinAbsDoneResponse", move_lin_abs_done_response, 14),
]

for name, build, size in PAYLOADS:
    data = build()
    assert len(data) == size, (name, len(data))
    print(name, data.hex())

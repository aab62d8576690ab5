#!/usr/bin/env python3
"""Data-exchange client over UDP 20006 on loopback: sends each case's
datagram, prints the answer as "<code> <text>" (or "none"), and for the
exchange case the data sizes of the output frames it receives."""

import socket
import struct
import sys

PORT = 20006


def frame(kind, data, len_delta=0):
    return struct.pack("<HBBH", 0x5A5A, 0, kind, len(data) + len_delta) + data + struct.pack("<H", 0xA5A5)


def answer(sock, wait=1.0):
    sock.settimeout(wait)
    while True:
        try:
            data = sock.recv(8192)
        except socket.timeout:
            return "none"
        head, count, kind, n = struct.unpack("<HBBH", data[:6])
        if kind == 6:
            return "%d %s" % (data[6], data[7:6 + n].decode("latin-1").replace("\n", "|"))


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.connect(("127.0.0.1", PORT))
    period = struct.pack("<H", 5)
    cases = [
        b"\x5a" * 7,
        frame(8, b"ab", 1),
        frame(1, period + b"actual_joint_pos,output_INT_reg_4"),
        frame(3, b""),
        frame(0, b"\x00std_DO_mask,std_AO0_box"),
        frame(5, b"\x00" + b"\x00" * 8),
        frame(6, b"\x02hi"),
        frame(9, b""),
    ]
    for c in cases:
        sock.send(c)
        print(answer(sock))
    sock.send(frame(2, b""))
    print(answer(sock))
    sizes = set()
    sock.settimeout(1.0)
    for _ in range(20):
        data = sock.recv(8192)
        head, count, kind, n = struct.unpack("<HBBH", data[:6])
        if kind == 4:
            sizes.add(n)
    print("frames " + ",".join(str(s) for s in sorted(sizes)))
    sock.send(frame(2, b""))
    print(answer(sock))
    sock.send(frame(3, b""))
    print(answer(sock))
    return 0


if __name__ == "__main__":
    sys.exit(main())

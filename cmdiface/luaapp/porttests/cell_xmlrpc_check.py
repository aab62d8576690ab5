#!/usr/bin/env python3
"""Calls cell device methods on 127.0.0.1:20003 with Python's own client.

Usage: cell_xmlrpc_check.py
Prints one line per reply: the method and the reply's repr.
"""
import socket
import xmlrpc.client

URL = "http://127.0.0.1:20003/RPC2"


def main():
    socket.setdefaulttimeout(20)
    proxy = xmlrpc.client.ServerProxy(URL)
    print("ExtAxisGetStatus(0) %r" % (proxy.ExtAxisGetStatus(0),))
    print("ExtAxisGetStatus(4) %r" % (proxy.ExtAxisGetStatus(4),))
    print("TractorMoveL(25, 50) %r" % (proxy.TractorMoveL(25.0, 50.0),))
    print("TractorMoveL(25, 0) %r" % (proxy.TractorMoveL(25.0, 0.0),))
    print("AuxServoGetParam(2) %r" % (proxy.AuxServoGetParam(2),))
    print("AuxServoGetParam(16) %r" % (proxy.AuxServoGetParam(16),))


if __name__ == "__main__":
    main()

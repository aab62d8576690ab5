#!/usr/bin/env python3
"""Open-Lua slot methods of the server on 127.0.0.1:20003, called with
Python's own XML-RPC client.

Usage: xmlrpc_openlua_check.py
The test that runs it places dev.lua in the open-Lua folder. A name that
leads out of the folder is refused with 144, a second load of a slot with
148. Prints one line per failure and "done" at the end; exits 1 on any
failure.
"""
import socket
import sys
import xmlrpc.client

URL = "http://127.0.0.1:20003/RPC2"


def main():
    socket.setdefaulttimeout(20)
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %r, expected %r" % (what, got, want))

    proxy = xmlrpc.client.ServerProxy(URL)
    expect("SetCtrlOpenLUAName ../../other/x.lua", proxy.SetCtrlOpenLUAName(0, "../../other/x.lua"), 144)
    expect("SetCtrlOpenLUAName slot 4", proxy.SetCtrlOpenLUAName(4, "dev.lua"), 4)
    expect("SetCtrlOpenLUAName", proxy.SetCtrlOpenLUAName(0, "dev.lua"), 0)
    expect("GetCtrlOpenLUAName", proxy.GetCtrlOpenLUAName(), [0, "dev.lua,,,"])
    expect("LoadCtrlOpenLUA", proxy.LoadCtrlOpenLUA(0), 0)
    expect("LoadCtrlOpenLUA again", proxy.LoadCtrlOpenLUA(0), 148)
    expect("UnloadCtrlOpenLUA", proxy.UnloadCtrlOpenLUA(0), 0)
    expect("LoadCtrlOpenLUA empty slot", proxy.LoadCtrlOpenLUA(1), 147)
    print("done")
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Switches the motion modes through the server on 127.0.0.1:20003 with
Python's own client and moves the external axes once.

Prints one "name=reply" line per call and "done" at the end.
"""
import socket
import xmlrpc.client

URL = "http://127.0.0.1:20003/RPC2"


def main():
    socket.setdefaulttimeout(60)
    proxy = xmlrpc.client.ServerProxy(URL)
    calls = [
        ("AngularSpeedStart", (100,)),
        ("AngularSpeedEnd", ()),
        ("SingularAvoidStart", (0, 10.0, 10.0, 10.0)),
        ("SingularAvoidEnd", ()),
        ("ExtAxisMoveJ", (0, 10.0, 0.0, 0.0, 0.0, 50.0)),
    ]
    for name, args in calls:
        print("%s=%r" % (name, getattr(proxy, name)(*args)))
    print("done")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Checks the XML-RPC server on 127.0.0.1:20003 with Python's own client.

Usage: xmlrpc_client_check.py NAMES_FILE
Calls every name of the file without parameters (none may answer with the
no-such-method fault), an unknown name (must answer with it) and a method
without parameters with one parameter (must answer normally). Prints one
line per failure and "done" at the end; exits 1 on any failure.
"""
import socket
import sys
import xmlrpc.client

NO_SUCH_METHOD = -506
URL = "http://127.0.0.1:20003/RPC2"


def main():
    socket.setdefaulttimeout(20)
    proxy = xmlrpc.client.ServerProxy(URL)
    failures = []
    names = open(sys.argv[1]).read().split()
    for name in names:
        try:
            getattr(proxy, name)()
        except xmlrpc.client.Fault as fault:
            if fault.faultCode == NO_SUCH_METHOD:
                failures.append("%s: no such method" % name)
        except Exception as error:  # a broken reply or connection
            failures.append("%s: %r" % (name, error))
    try:
        proxy.NoSuchMethodAnywhere()
        failures.append("unknown name answered")
    except xmlrpc.client.Fault as fault:
        if fault.faultCode != NO_SUCH_METHOD:
            failures.append("unknown name: fault %d" % fault.faultCode)
    reply = proxy.GetSystemClock(1)
    if not isinstance(reply, list) or len(reply) != 2:
        failures.append("GetSystemClock(1): %r" % (reply,))
    print("checked %d names" % len(names))
    for line in failures:
        print(line)
    print("done")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

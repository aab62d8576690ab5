#!/usr/bin/env python3
"""Call rates of XML-RPC methods over loopback with Python's own client.

Usage: xmlrpc_bench_client.py BARE_PORT CALLS
Calls, in one run and with one client: the empty method of a bare server on
BARE_PORT, GetActualJointPosDegree(1) and ImmStopJOG on 20003. Prints one
line per target: name, calls per second, 50th and 99th percentile in ms.
"""
import sys
import time
import xmlrpc.client


def measure(proxy, method, args, calls):
    fn = getattr(proxy, method)
    for _ in range(20):  # warm up the connection
        fn(*args)
    latencies = []
    start = time.perf_counter()
    for _ in range(calls):
        t0 = time.perf_counter()
        fn(*args)
        latencies.append(time.perf_counter() - t0)
    elapsed = time.perf_counter() - start
    latencies.sort()
    p50 = latencies[len(latencies) // 2] * 1000
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))] * 1000
    return calls / elapsed, p50, p99


def main():
    bare_port, calls = int(sys.argv[1]), int(sys.argv[2])
    bare = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % bare_port)
    robot = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
    targets = [("bare", bare, "Empty", ()),
               ("getter", robot, "GetActualJointPosDegree", (1,)),
               ("direct", robot, "ImmStopJOG", ())]
    # Two rounds, alternating, so that a slow moment of the machine does not
    # fall on one target only; the better round of each is reported.
    best = {}
    for _ in range(2):
        for name, proxy, method, args in targets:
            rate, p50, p99 = measure(proxy, method, args, calls)
            if name not in best or rate > best[name][0]:
                best[name] = (rate, p50, p99)
    for name, _, _, _ in targets:
        rate, p50, p99 = best[name]
        print("%s %.1f %.3f %.3f" % (name, rate, p50, p99))


if __name__ == "__main__":
    main()

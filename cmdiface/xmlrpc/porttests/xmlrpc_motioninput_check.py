#!/usr/bin/env python3
"""Careless motion input through the server on 127.0.0.1:20003 with Python's
own client: MoveJ with speeds, accelerations and overrides that are NaN or
infinite, with speeds outside 1e-6..100, with short joint and pose arrays,
with three or no external-axis values and with more than four.

Prints one "what=reply" line per call ("fault" for an XML-RPC fault, with
its text on the next line prefixed "  ") and "done" at the end.
"""
import socket
import xmlrpc.client

URL = "http://127.0.0.1:20003/RPC2"


def call(proxy, what, name, *args):
    try:
        reply = getattr(proxy, name)(*args)
    except xmlrpc.client.Fault as fault:
        print("%s=fault" % what)
        print("  %s" % fault.faultString)
        return None
    print("%s=%r" % (what, reply))
    return reply


def main():
    socket.setdefaulttimeout(60)
    proxy = xmlrpc.client.ServerProxy(URL)
    start = proxy.GetActualJointPosDegree(0)[1:7]
    goal = [start[0] + 5.0] + start[1:]
    goal_pose = proxy.GetForwardKin(goal)[1:7]
    start_pose = proxy.GetForwardKin(start)[1:7]
    axes = [0.0, 0.0, 0.0, 0.0]
    offset = [0.0] * 6

    def move_j(joints, pose, vel, acc=100.0, ovl=100.0, ex=axes, blend=-1.0):
        return (joints, pose, 0, 0, vel, acc, ovl, ex, blend, 0, offset)

    for text in ("nan", "inf", "-inf"):
        value = float(text)
        call(proxy, "speed " + text, "MoveJ", *move_j(goal, goal_pose, value))
        call(proxy, "acceleration " + text, "MoveJ", *move_j(goal, goal_pose, 50.0, acc=value))
        call(proxy, "override " + text, "MoveJ", *move_j(goal, goal_pose, 50.0, ovl=value))
    call(proxy, "four joints", "MoveJ", *move_j(goal[:4], goal_pose, 50.0))
    call(proxy, "five pose values", "MoveJ", *move_j(goal, goal_pose[:5], 50.0))
    # More than four external-axis values are refused, not cut to four.
    call(proxy, "five external axes", "MoveJ", *move_j(goal, goal_pose, 50.0, ex=axes + [0.0]))
    call(proxy, "six external axes", "MoveJ", *move_j(goal, goal_pose, 50.0, ex=offset))
    call(proxy, "four external axes and a text", "MoveJ", *move_j(goal, goal_pose, 50.0, ex=axes + ["x"]))
    # External axes keep their zero fill: the cell has none.
    call(proxy, "three external axes", "MoveJ", *move_j(goal, goal_pose, 50.0, ex=axes[:3]))
    here = proxy.GetActualJointPosDegree(0)[1:7]
    print("at the goal=%r" % (max(abs(a - b) for a, b in zip(here, goal)) < 0.2))
    # Finite speeds outside the range are refused too: the builder would
    # run them at the full default.
    call(proxy, "speed 1e308 back", "MoveJ", *move_j(start, start_pose, 1e308))
    call(proxy, "speed 0 back", "MoveJ", *move_j(start, start_pose, 0.0))
    call(proxy, "no external axes back", "MoveJ", *move_j(start, start_pose, 50.0, ex=[]))
    # A method that moves nothing keeps its zero fill.
    reply = call(proxy, "forward of two joints", "GetForwardKin", [start[0], start[1]])
    print("same as padded=%r" % (reply == proxy.GetForwardKin([start[0], start[1], 0.0, 0.0, 0.0, 0.0])))
    print("done")


if __name__ == "__main__":
    main()

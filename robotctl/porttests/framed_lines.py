#!/usr/bin/env python3
"""Command lines on 8080 as a real stream brings them, each answered once
with its own answer: a frame written in two pieces 50 ms apart, one written a
byte at a time, frames each in a zero-padded record of 2048 bytes (a C client
sending its whole fixed buffer), zero bytes behind a frame and then a text
that begins no frame (refused as any such text), and 5000 lines in one write
that StopMotion stops. Then a client that connects after a stop reads none
of the answers meant for the one before it. Last, the same many lines written
in pieces that cut them, robotctl held (SIGSTOP) for 1.5 s in the middle of
the stream: its own lateness lets no held frame start expire, and every line
is answered once, those the stop removed in their order."""

import os
import signal
import socket
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from queued_lines import settle  # noqa: E402
from robotclient import INVALID, CommandClient, Controller, StateReader, check, close_all, frame, run_script  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
WAIT_ID, SEQ_INSTANT_ID = 377, 209
STOPPED = 14
RECORD = 2048
MANY = 5000
# An answer comes within a few task cycles; the bound keeps a lost one from
# hanging the test and says it was lost.
ANSWER_BOUND_S = 10.0
# Long enough that the first of many lines still runs when the stop comes.
LONG_WAIT = "WaitMs(20000)"
# robotctl held longer than a frame start waits for its rest (1 s), in
# writes of a size no frame divides, so that lines are cut across them.
HOLD_S = 1.5
PIECE = 997


def answers(cmd, numbers, bound=ANSWER_BOUND_S):
    """The answer of each message number; a number answered twice, one not
    asked for, a bare refusal or one not answered within the bound (between
    one answer and the next) fails."""
    got = {}
    while len(got) < len(numbers):
        try:
            head, cmd_id, text = cmd.reply(bound)
        except TimeoutError:
            missing = sorted(set(numbers) - set(got))
            raise AssertionError("%d lines not answered, the first %r" % (len(missing), missing[:10]))
        check(head is not None, "a line was refused as malformed: %r (after %d answers)" % (text, len(got)))
        number = int(head)
        check(number in numbers and number not in got, "unexpected answer %r" % ((head, cmd_id, text),))
        got[number] = (cmd_id, text)
    return got


def nothing_more(cmd, within=0.5):
    try:
        extra = cmd.reply(within)
    except TimeoutError:
        return
    raise AssertionError("an answer nobody asked for: %r" % (extra,))


def pieces(cmd):
    line = frame("WaitMs(1)", WAIT_ID, head="101")
    cmd.send_raw(line[:17])
    time.sleep(0.05)  # two pieces 50 ms apart
    cmd.send_raw(line[17:])
    check(cmd.reply(ANSWER_BOUND_S) == ("101", WAIT_ID, "1"), "two pieces 50 ms apart")
    for byte in frame("WaitMs(1)", WAIT_ID, head="102"):
        cmd.send_raw(bytes([byte]))
    check(cmd.reply(ANSWER_BOUND_S) == ("102", WAIT_ID, "1"), "a frame a byte at a time")
    numbers = list(range(201, 221))
    cmd.send_raw(b"".join(frame("WaitMs(1)", WAIT_ID, head=str(n)).ljust(RECORD, b"\0") for n in numbers))
    got = answers(cmd, numbers)
    check(all(got[n] == (WAIT_ID, "1") for n in numbers), "padded records answered %r" % got)
    nothing_more(cmd)
    print("pieces, bytes and padded records: every line answered 1")


def text_after_padding(cmd):
    """Zero padding ends where the zeros end: a text behind it, in a later
    write or the same one, is a text like any other, and one that begins no
    frame is refused."""
    refused = (None, None, INVALID.decode())
    cmd.send_raw(frame("WaitMs(1)", WAIT_ID, head="301") + b"\0")
    check(cmd.reply(ANSWER_BOUND_S) == ("301", WAIT_ID, "1"), "the frame before the zero byte")
    cmd.send_raw(b"hello")
    got = cmd.reply(ANSWER_BOUND_S)
    check(got == refused, "hello in a later write after a zero byte answered %r" % (got,))
    # The refusal comes at once and the line's answer once it has run: either first.
    cmd.send_raw(frame("WaitMs(1)", WAIT_ID, head="302") + b"\0\0\0hello")
    got = sorted([cmd.reply(ANSWER_BOUND_S), cmd.reply(ANSWER_BOUND_S)], key=repr)
    check(got == sorted([("302", WAIT_ID, "1"), refused], key=repr), "zeros and hello in one write answered %r" % got)
    cmd.send("WaitMs(1)", WAIT_ID, head="303")
    check(cmd.reply(ANSWER_BOUND_S) == ("303", WAIT_ID, "1"), "the line after the refused text")
    nothing_more(cmd)
    print("a text behind zero padding, in the same write or a later one, refused")


def queue_many(cmd, count, marker):
    """count long waits in one write, then a sequential-instant line, which
    runs beside the first wait: its answer says that every line before it
    has been taken into the queue."""
    numbers = list(range(1, count + 1))
    cmd.send_raw(b"".join(frame(LONG_WAIT, WAIT_ID, head=str(n)) for n in numbers)
                 + frame("local marker = 1", SEQ_INSTANT_ID, head=str(marker)))
    got = cmd.reply(60.0)
    check(got == (str(marker), SEQ_INSTANT_ID, "1"), "the marker behind %d lines answered %r" % (count, got))
    return numbers


def many_then_stop(cmd, rpc):
    numbers = queue_many(cmd, MANY, 9001)
    check(rpc.StopMotion() == 0, "StopMotion refused")
    got = answers(cmd, numbers)
    check(got[1][0] == WAIT_ID and got[1][1].startswith("%d," % STOPPED) and got[1][1] != "%d,0" % STOPPED,
          "the running line answered %r" % (got[1],))
    wrong = [(n, got[n]) for n in numbers[1:] if got[n] != (WAIT_ID, "%d,0" % STOPPED)]
    check(not wrong, "%d removed lines answered otherwise, the first %r" % (len(wrong), wrong[:5]))
    nothing_more(cmd)
    print("%d lines in one write, then StopMotion: line 1 answered %s, the rest 14,0" % (MANY, got[1][1]))


def in_order(cmd, numbers):
    """The answers of numbers as they come, each once: a list of (number,
    id, text)."""
    got, seen = [], set()
    while len(got) < len(numbers):
        try:
            head, cmd_id, text = cmd.reply(ANSWER_BOUND_S)
        except TimeoutError:
            raise AssertionError("%d lines not answered, after %r" % (len(numbers) - len(got), got[-1:]))
        check(head is not None, "a line was refused as malformed: %r (after %d answers)" % (text, len(got)))
        check(int(head) in numbers and int(head) not in seen, "unexpected answer %r" % ((head, cmd_id, text),))
        seen.add(int(head))
        got.append((int(head), cmd_id, text))
    return got


def held_mid_stream(ctl, cmd, rpc, decode):
    """Many lines written in pieces that cut them; once half of them has
    been written, robotctl is stopped for HOLD_S and then resumed. The
    server was mostly forwarding a read when it stopped, a frame start held
    and its rest already waiting on the socket: the start is joined with
    it, not sent on cut. The marker behind the lines is answered, the stop
    then answers the running line and every removed one in their order. The
    drives are off: the held bus would read as a stalled drive to an
    enabled arm's watch, whose stop is not this row's."""
    check(rpc.RobotEnable(0) == 0, "RobotEnable(0) refused")
    states = StateReader(decode)
    try:
        states.wait_for(lambda r: r["rbtEnableState"] == 0, 15.0, start=states.count())
    finally:
        states.close()
    numbers = list(range(1, MANY + 1))
    stream = (b"".join(frame(LONG_WAIT, WAIT_ID, head=str(n)) for n in numbers)
              + frame("local marker = 1", SEQ_INSTANT_ID, head="9005"))
    half = threading.Event()
    failed = []

    def write():
        try:
            for at in range(0, len(stream), PIECE):
                cmd.send_raw(stream[at:at + PIECE])
                if at >= len(stream) // 2:
                    half.set()
        except OSError as e:
            failed.append(e)
        half.set()

    # The writes wait out the hold; nothing else uses the socket until they end.
    cmd.sock.settimeout(60.0)
    writer = threading.Thread(target=write)
    writer.start()
    try:
        check(half.wait(60.0) and not failed, "half of the stream not written: %r" % failed)
        os.kill(ctl.proc.pid, signal.SIGSTOP)
        try:
            time.sleep(HOLD_S)  # robotctl held that long
        finally:
            os.kill(ctl.proc.pid, signal.SIGCONT)
    finally:
        writer.join()
    check(not failed, "the stream's writes failed: %r" % failed)
    got = cmd.reply(60.0)
    check(got == ("9005", SEQ_INSTANT_ID, "1"), "the marker behind %d cut lines answered %r" % (MANY, got))
    check(rpc.StopMotion() == 0, "StopMotion refused")
    got = in_order(cmd, numbers)
    # The removed lines are answered by the stop in their order; the running
    # line when its wait sees the stop, before, among or after them.
    running = [g for g in got if g[0] == 1]
    removed = [g for g in got if g[0] != 1]
    check(len(running) == 1 and running[0][1] == WAIT_ID and running[0][2].startswith("%d," % STOPPED)
          and running[0][2] != "%d,0" % STOPPED, "the running line answered %r" % (running,))
    check([g[0] for g in removed] == numbers[1:], "the removed lines answered out of order: %r"
          % next(((g, n) for g, n in zip(removed, numbers[1:]) if g[0] != n), None))
    wrong = [g for g in removed if g[1:] != (WAIT_ID, "%d,0" % STOPPED)]
    check(not wrong, "%d removed lines answered otherwise, the first %r" % (len(wrong), wrong[:5]))
    nothing_more(cmd)
    print("%d lines cut across writes, robotctl held %.1f s among them: each answered once, the removed in order"
          % (MANY, HOLD_S))


def next_client(deadline_s=ANSWER_BOUND_S):
    """A new client of 8080, once the port takes one."""
    deadline = time.monotonic() + deadline_s
    while True:
        try:
            return CommandClient()
        except ConnectionRefusedError:
            check(time.monotonic() < deadline, "8080 took no new client")
            time.sleep(0.01)


def next_client_after_stop(rpc):
    """The first client queues lines, StopMotion removes them and the client
    goes while their answers are still being sent: the next client on 8080
    reads only the answer of its own line. Then that client goes while its
    own line still runs; the one after it queues a line behind that one, and
    StopMotion cuts the running line and removes the queued one: every
    answer of that stop is made while the last client is connected, and it
    reads only its own, 14,0."""
    first = CommandClient()
    try:
        queue_many(first, 2000, 9002)
        check(rpc.StopMotion() == 0, "StopMotion refused")
        # The running line's own answer comes first; the removed ones follow.
        deadline = time.monotonic() + ANSWER_BOUND_S
        while True:
            head, _, text = first.reply(max(deadline - time.monotonic(), 0.01))
            if head == "1":
                break
        first.sock.shutdown(socket.SHUT_RDWR)
    finally:
        first.close()
    second = next_client()
    try:
        second.send("WaitMs(1)", WAIT_ID, head="77")
        got = second.reply(ANSWER_BOUND_S)
        check(got == ("77", WAIT_ID, "1"), "the next client read %r first" % (got,))
        nothing_more(second, 1.0)
        # Its line runs (the marker behind it has been answered) when it goes;
        # the stop comes long before the wait would end.
        second.send_raw(frame("WaitMs(600000)", WAIT_ID, head="78")
                        + frame("local marker = 1", SEQ_INSTANT_ID, head="9003"))
        got = second.reply(60.0)
        check(got == ("9003", SEQ_INSTANT_ID, "1"), "the marker behind the running line answered %r" % (got,))
    finally:
        second.close()
    third = next_client()
    try:
        third.send_raw(frame("WaitMs(1)", WAIT_ID, head="79")
                       + frame("local marker = 1", SEQ_INSTANT_ID, head="9004"))
        got = third.reply(60.0)
        check(got == ("9004", SEQ_INSTANT_ID, "1"), "the marker behind the queued line answered %r" % (got,))
        check(rpc.StopMotion() == 0, "StopMotion refused")
        got = third.reply(ANSWER_BOUND_S)
        check(got == ("79", WAIT_ID, "%d,0" % STOPPED), "after the stop the last client read %r first" % (got,))
        nothing_more(third, 1.0)
    finally:
        third.close()
    print("the next client after a stop reads only its own answers")


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    cmd = states = None
    try:
        for port in (20003, 8080, 8081):
            ctl.wait_port(port)
        rpc = xmlrpc.client.ServerProxy(URL)
        decode = load_decoder(args.source)
        states = StateReader(decode)
        settle(rpc, states)
        states.close()
        states = None
        cmd = CommandClient()
        pieces(cmd)
        text_after_padding(cmd)
        many_then_stop(cmd, rpc)
        cmd.close()
        cmd = None
        next_client_after_stop(rpc)
        cmd = next_client()
        held_mid_stream(ctl, cmd, rpc, decode)
        cmd.close()
        cmd = None
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        close_all(cmd, states)
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))

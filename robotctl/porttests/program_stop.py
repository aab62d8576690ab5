#!/usr/bin/env python3
"""Stops that must reach every Lua thread: robotctl on a temporary root runs
programs and command lines whose endless loop sits inside a coroutine, and
ProgramStop through XML-RPC must end each of them. A stopped program's state
returns to 1 and the next command line on 8080 runs; a stopped command line
is answered with code 14, so that its client does not wait for ever."""

import os
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, check, run_script, wait_until  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
PROGRAM_PATH = "/usr/local/etc/web/file/user/spin.lua"
# The output each program sets once its loop is about to begin.
MARK_DO = 4
MARK = "SetDO(%d, 1, 0, 0) " % MARK_DO
# Programs whose endless loop runs in a coroutine.
PROGRAMS = (
    # As it was found: the main thread waits in resume.
    "local co = coroutine.create(function() %s while true do end end) coroutine.resume(co)" % MARK,
    # Nested coroutines from wrap and create.
    "coroutine.wrap(function() coroutine.resume(coroutine.create(function() %s while true do end end)) end)()" % MARK,
    # The coroutine catches the stop's error, and the main thread resumes it
    # in a loop of its own.
    "local co = coroutine.create(function() %s while true do pcall(function() while true do end end) end end) "
    "while true do pcall(coroutine.resume, co) end" % MARK,
)
# The stop acts in the task manager's next 10 ms cycle and at the program's
# next instruction; this bound only keeps a broken stop from hanging the test.
STOP_BOUND_S = 5.0
# Command lines that loop until they are stopped, in a coroutine and in the
# main thread.
COMMAND_LINES = (
    "coroutine.wrap(function() %s while true do end end)()" % MARK,
    MARK + "while true do end",
)
# The code a stopped command line is answered with.
STOPPED = 14
# Ids of sequential commands (ordinary command lines) and a query line.
SPIN_ID, QUERY_ID = 377, 378
QUERY_LINE = "GetForwardKin(0,0,0,0,0,0)"
# A command refused while a program runs.
PROGRAM_RUNNING = 18


def program_state(rpc):
    got = rpc.GetProgramState()
    check(got[0] == 0, "GetProgramState answered %r" % (got,))
    return got[1]


def wait_mark(states, begin):
    states.wait_for(lambda r: r["cl_dgt_output_l"] & (1 << MARK_DO), 15.0, start=begin)


def clear_mark(rpc, states):
    check(rpc.SetDO(MARK_DO, 0, 0, 0) == 0, "SetDO did not clear the mark")
    states.wait_for(lambda r: not r["cl_dgt_output_l"] & (1 << MARK_DO), 15.0, start=states.count())


def query_answers(cmd):
    """The query line's answer: it runs only when no program holds the
    interpreter."""
    head, cmd_id, text = cmd.call(QUERY_LINE, QUERY_ID, timeout=20.0)
    check(cmd_id == QUERY_ID and not text.startswith("%d," % PROGRAM_RUNNING),
          "the query line after the stop answered %r" % ((head, cmd_id, text),))


def stop_programs(args, rpc, states, cmd):
    program_file = os.path.join(args.root, PROGRAM_PATH.lstrip("/"))
    for program in PROGRAMS:
        with open(program_file, "w") as f:
            f.write(program + "\n")
        check(rpc.ProgramLoad(PROGRAM_PATH) == 0, "ProgramLoad refused")
        wait_until(lambda: program_state(rpc) == 1, 15.0, "no idle program state before the start")
        begin = states.count()
        check(rpc.ProgramRun() == 0, "ProgramRun refused")
        wait_mark(states, begin)
        check(program_state(rpc) == 2, "the program does not run")
        start = time.monotonic()
        check(rpc.ProgramStop() == 0, "ProgramStop refused")
        wait_until(lambda: program_state(rpc) == 1, STOP_BOUND_S,
                   "the program still runs %.0f s after ProgramStop: %s" % (STOP_BOUND_S, program))
        print("program stopped in %.3f s: %s" % (time.monotonic() - start, program))
        query_answers(cmd)
        clear_mark(rpc, states)


def stop_command_lines(rpc, states, cmd):
    """Each stopped line is answered under its own id with the stop's code
    14 and the line it last reached."""
    for line in COMMAND_LINES:
        begin = states.count()
        cmd.send(line, SPIN_ID)
        wait_mark(states, begin)
        start = time.monotonic()
        check(rpc.ProgramStop() == 0, "ProgramStop refused")
        head, cmd_id, text = cmd.reply(STOP_BOUND_S)
        print("command line stopped in %.3f s, answered %r: %s" % (time.monotonic() - start, text, line))
        check(cmd_id == SPIN_ID and text.startswith("%d," % STOPPED), "the stopped line answered %r: %s"
              % ((head, cmd_id, text), line))
        wait_until(lambda: program_state(rpc) == 1, STOP_BOUND_S, "the command line still runs after ProgramStop")
        query_answers(cmd)
        clear_mark(rpc, states)


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    cmd = states = None
    try:
        for port in (20003, 8080, 8081):
            ctl.wait_port(port)
        states = StateReader(load_decoder(args.source))
        cmd = CommandClient()
        rpc = xmlrpc.client.ServerProxy(URL)
        check(rpc.RobotEnable(1) == 0, "RobotEnable refused")
        states.wait_for(lambda r: r["rbtEnableState"] == 1, 15.0, start=states.count())
        check(rpc.Mode(0) == 0, "Mode refused")
        stop_programs(args, rpc, states, cmd)
        stop_command_lines(rpc, states, cmd)
        check(rpc.ResetAllError() == 0, "ResetAllError refused")
        cmd.close()
        cmd = None
        states.close()
        states = None
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        for client in (cmd, states):
            if client is not None:
                client.close()
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))

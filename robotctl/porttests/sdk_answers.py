#!/usr/bin/env python3
"""Three SDK setters whose answer must match what they did, end to end:
robotctl runs as a process on a temporary root and is driven through Python's
xmlrpc.client on 20003 while the state frames of 8081 are watched.

- A smooth SetDO (smooth flag 1) queued while a joint move that blends into
  nothing runs switches its output when that move ends and not before; asked
  with nothing running or queued it switches at once; a smooth SetDO or
  SetToolDO asked for a move that a StopMotion cuts, while it runs or once
  ProgramPause has held it, never switches, not even at the end of a later
  pair of blending moves.
- SetSpeed clamps to 0..100 percent: -10 shows an override of 0, 150 and
  65556 show 1, 50 shows 0.5.
- SetToolCoord(-1, ...) answers 4 and SetWObjCoord(-1, ...) answers 34: the
  current tool and work piece stay, the error word left standing is the one
  for that number, a following move is refused for it with 14 and moves
  nothing, and once the error is reset the move runs.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, run_script, wait_moving, wait_settled, wait_until  # noqa: E402
from speed_change import START, off  # noqa: E402
from speed_change import Road as SpeedRoad  # noqa: E402

NEAR_DEG = 0.05
# A frame shows the output and the joints of about the same moment: one that
# shows the output switched must show the arm this close to its goal.
SWITCH_NEAR_DEG = 0.5
TOOL_NUMBER_ERROR = [0, 13, 1]
WORK_PIECE_NUMBER_ERROR = [0, 13, 14]


# The smooth outputs asked for a move a stop cuts: the setter, the output,
# the frame field that shows it, and whether the move is paused before the
# stop. The analog setters over XML-RPC have no smooth form.
CUT_ROWS = (("SetDO", 6, "cl_dgt_output_l", False),
            ("SetToolDO", 1, "tl_dgt_output_l", False),
            ("SetDO", 7, "cl_dgt_output_l", True),
            ("SetToolDO", 0, "tl_dgt_output_l", True))


def output_on(record, field, n):
    return (record[field] >> n) & 1 == 1


def do_on(record, n):
    return output_on(record, "cl_dgt_output_l", n)


class Road(SpeedRoad):
    """The controller, its XML-RPC client and its state frames, started and
    enabled in automatic mode as the override test does."""

    def to(self, joints):
        got = self.move_j(joints, 30, -1)
        check(got == 0, "MoveJ to %r answered %r" % (joints, got))
        here = wait_settled(self.states)
        check(off(here, joints) < NEAR_DEG, "the arm stood at %r, not at %r" % (here, joints))
        return here

    def frames_show(self, test, what, timeout=10.0):
        try:
            return self.states.wait_for(test, timeout, start=self.states.count())
        except TimeoutError as e:
            check(False, "%s: %s" % (what, e))

    def output_off(self, n, method="SetDO", field="cl_dgt_output_l"):
        check(getattr(self.rpc, method)(n, 0, 0, 0) == 0, "%s(%d, 0) refused" % (method, n))
        self.frames_show(lambda r: not output_on(r, field, n), "%s(%d, 0) did not switch it off" % (method, n))


def smooth_outputs(road):
    rpc = road.rpc
    here = road.to(START)
    for n in (4, 5):
        road.output_off(n)

    # Queued while a move that blends into nothing runs: on at its end.
    goal = list(here)
    goal[0] += 30.0
    begin = road.states.count()
    check(road.move_j(goal, 20, 0) == 0, "MoveJ with blend 0 refused")
    wait_moving(road.states, here, begin)
    got = rpc.SetDO(4, 1, 1, 0)
    check(got == 0, "the smooth SetDO(4, 1) answered %r" % (got,))
    try:
        switched = road.states.wait_for(lambda r: do_on(r, 4), 60.0, start=begin)
    except TimeoutError as e:
        check(False, "DO4 never came on after the move it was queued for: %s" % e)
    early = [r for r in road.states.since(begin) if do_on(r, 4) and off(r["jt_cur_pos"], goal) > SWITCH_NEAR_DEG]
    check(not early, "DO4 was on with the arm %.3f degrees from the goal" % (
        off(early[0]["jt_cur_pos"], goal) if early else 0))
    check(off(switched["jt_cur_pos"], goal) <= SWITCH_NEAR_DEG,
          "DO4 came on %.3f degrees from the goal" % off(switched["jt_cur_pos"], goal))
    here = wait_settled(road.states)
    print("a smooth SetDO queued during a joint move switched DO4 as the move ended, %.3f degrees from its goal"
          % off(switched["jt_cur_pos"], goal))

    # Nothing running or queued: on at once, and the arm stays.
    check(rpc.SetDO(5, 1, 1, 0) == 0, "the smooth SetDO(5, 1) refused with nothing queued")
    seen = road.frames_show(lambda r: do_on(r, 5), "DO5 asked with nothing queued did not come on")
    check(off(seen["jt_cur_pos"], here) < NEAR_DEG, "the arm moved with nothing queued")
    print("a smooth SetDO with nothing queued switched DO5 at once")

    # For a move that a stop cuts, running or paused: never, not at the end
    # of later blending moves.
    for method, n, field, paused in CUT_ROWS:
        what = "a smooth %s(%d, 1)" % (method, n)
        cut_while = "once ProgramPause held it" if paused else "while it ran"
        road.output_off(n, method, field)
        back = list(here)
        back[0] -= 30.0
        begin = road.states.count()
        check(road.move_j(back, 10, 0) == 0, "MoveJ back refused")
        wait_moving(road.states, here, begin)
        check(getattr(rpc, method)(n, 1, 1, 0) == 0, "%s refused" % what)
        if paused:
            check(rpc.ProgramPause() == 0, "ProgramPause refused")
            held = wait_settled(road.states)
            check(off(held, back) > 1.0, "the pause did not hold the move: the arm stands at its goal %r" % (held,))
            check(not output_on(road.states.latest(), field, n), "%s switched where the pause held the arm" % what)
        check(rpc.StopMotion() == 0, "StopMotion refused")
        cut = wait_settled(road.states)
        check(off(cut, back) > 1.0, "the move was not cut: the arm stands at its goal %r" % (cut,))
        check(not output_on(road.states.latest(), field, n), "%s switched where the stop left the arm" % what)
        check(rpc.ResetAllError() == 0, "ResetAllError after the stop")
        first = list(cut)
        first[1] += 5.0
        second = list(first)
        second[0] -= 5.0
        begin = road.states.count()
        check(road.move_j(first, 30, 10) == 0, "the blending MoveJ refused")
        got = road.move_j(second, 30, -1)
        check(got == 0, "the MoveJ after the blending one answered %r" % (got,))
        here = wait_settled(road.states)
        check(off(here, second) < NEAR_DEG, "the blending pair ended at %r, not at %r" % (here, second))
        late = [r for r in road.states.since(begin) if output_on(r, field, n)]
        check(not late, "%s, asked for the move the stop cut, switched during a later pair of blending moves" % what)
        print("%s, for a move StopMotion cut %s, never switched" % (what, cut_while))
        here = road.to(START)


def speed_clamps(road):
    rpc = road.rpc
    for percent, shown in ((50, 0.5), (-10, 0.0), (150, 1.0), (65556, 1.0), (100, 1.0)):
        got = rpc.SetSpeed(percent)
        check(got == 0, "SetSpeed(%d) answered %r" % (percent, got))
        road.frames_show(lambda r: abs(r["vel_ratio"] - shown) < 1e-6,
                         "SetSpeed(%d) did not come to show the override %.2f" % (percent, shown))
        print("SetSpeed(%d) showed the override %.2f" % (percent, shown))


def frame_numbers(road):
    rpc = road.rpc
    here = road.to(START)
    kept = road.states.latest()
    refusals = (("SetToolCoord", lambda: rpc.SetToolCoord(-1, [0.0, 0.0, 50.0, 0.0, 0.0, 0.0], 0, 0, 0, 0), 4,
                 TOOL_NUMBER_ERROR, "toolNum"),
                ("SetWObjCoord", lambda: rpc.SetWObjCoord(-1, [100.0, 0.0, 0.0, 0.0, 0.0, 0.0], 0), 34,
                 WORK_PIECE_NUMBER_ERROR, "workPieceNum"))
    for name, call, code, error, field in refusals:
        got = call()
        check(got == code, "%s(-1, ...) answered %r, not %d" % (name, got, code))
        got = rpc.GetRobotErrorCode()
        check(got == error, "after %s(-1, ...) the error code was %r, not %r" % (name, got, error))
        latest = road.frames_show(lambda r: True, "no frame after %s" % name)
        check(latest[field] == kept[field], "%s(-1, ...) changed %s from %r to %r"
              % (name, field, kept[field], latest[field]))

        # The next move is refused for the error the caller was told of.
        goal = list(here)
        goal[0] += 5.0
        begin = road.states.count()
        got = road.move_j(goal, 30, -1)
        check(got == 14, "a MoveJ after the refused %s answered %r" % (name, got))
        still = wait_settled(road.states)
        check(off(still, here) < NEAR_DEG, "the refused MoveJ moved the arm to %r" % (still,))
        check(rpc.ResetAllError() == 0, "ResetAllError after %s" % name)
        wait_until(lambda: rpc.GetRobotErrorCode() == [0, 0, 0], 10.0, "the error did not clear after ResetAllError")
        here = road.to(goal)
        print("%s(-1, ...) answered %d and left %r; the next move answered 14, and once reset it ran"
              % (name, code, error))


def body(args):
    road = Road(args)
    try:
        road.start()
        for part in (smooth_outputs, speed_clamps, frame_numbers):
            part(road)
        check(road.ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        road.close()


if __name__ == "__main__":
    sys.exit(run_script(body))

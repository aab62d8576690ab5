// Interim stand-ins until the motion command table's sender is built: the
// two update threads end at once and moves are not buffered. The feedback functions pass each report to the library as it
// is, without the motion command table's bookkeeping, and show it to an
// observer.

#include <stdio.h>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcsrv_interface.h"

namespace plcbridge {

void *thread_update_cmd_calling(void *) { return nullptr; }

void *thread_update_pos_cyc(void *) { return nullptr; }

// Moves are not buffered yet: the callbacks answer with a zero response.
void mox_move_axes_absolute_funs(int, LRob_typeServerCmdMoveAxesAbs *, LRob_typeServerRspMoveAxesAbs *) {}
void mox_move_linear_absolute_funs(int, LRob_typeServerCmdMoveLinAbs *, LRob_typeServerRspMoveLinAbs *) {}
void mox_move_direct_absolute_funs(int, LRob_typeServerCmdMoveDirectAbs *, LRob_typeServerRspMoveDirectAbs *) {}
void cmdQueue::update_cmdinfo() {}
void cmdQueue::update_cmd_calling() {}
void cmdQueue::run_moveAxesAbs(int) {}
void cmdQueue::run_moveLinearAbs(int) {}
void cmdQueue::run_moveDirect(int) {}
void cmdQueue::run_moveJog(int) {}
void cmdQueue::run_moveReturnToPrim(int) {}

static MoxFeedbackHook feedbackHook;

void mox_set_feedback_hook(MoxFeedbackHook hook) { __atomic_store_n(&feedbackHook, hook, __ATOMIC_SEQ_CST); }

static void Observe(const char *what, int cmdid, int state, int code)
{
    MoxFeedbackHook hook = __atomic_load_n(&feedbackHook, __ATOMIC_SEQ_CST);
    if (hook != nullptr) hook(what, cmdid, state, code);
}

void mox_set_robot_motion_state_1(int cmdid, LRob_typeServerMotionStateEnum state, int32_t error_code,
                                  int32_t progress)
{
    printf("cmdid:%d, state:%d\n", cmdid, static_cast<int>(state));
    pvl_set_robot_motion_state_1(static_cast<USInt>(cmdid), state, error_code, progress);
    Observe("mox_set_robot_motion_state_1", cmdid, static_cast<int>(state), error_code);
}

void mox_set_robot_motion_state_2(LRob_typeServerMotionStateEnum state, int error_code, int)
{
    Observe("mox_set_robot_motion_state_2", -1, static_cast<int>(state), error_code);
}

void mox_set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code, int progress)
{
    pvl_set_robot_motion_state(state, error_code, progress);
    Observe("mox_set_robot_motion_state", -1, static_cast<int>(state), error_code);
}

void mox_set_stop_completed(void)
{
    pvl_set_stop_completed();
    Observe("mox_set_stop_completed", -1, 0, 0);
}

void mox_set_interrupt_completed(void)
{
    pvl_set_interrupt_completed();
    Observe("mox_set_interrupt_completed", -1, 0, 0);
}

void mox_set_jog_distance_togo(bool togo)
{
    pvl_set_jog_distance_togo(togo);
    Observe("mox_set_jog_distance_togo", -1, togo ? 1 : 0, 0);
}

void mox_robot_init_complete_set_operation_mode_to_mox(int op_mode)
{
    pvl_robot_init_complete_set_operation_mode_to_mox(static_cast<USInt>(op_mode));
    Observe("mox_robot_init_complete_set_operation_mode_to_mox", -1, op_mode, 0);
}

}  // namespace plcbridge

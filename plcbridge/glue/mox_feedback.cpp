// Feedback to the library: motion states with the bookkeeping that ends a
// buffered move, stop and interrupt completions, jog progress, operation
// modes, and the 8 ms pass that hands the library the robot's position and
// watches its remote-interface state.

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcsrv_interface.h"

namespace plcbridge {

// Empty until a hook is installed. It is reached only through the atomic store below and the
// atomic load in Observe, so a hook can be set or removed while other threads are reporting.
static MoxFeedbackHook feedbackHook;

void mox_set_feedback_hook(MoxFeedbackHook hook) { __atomic_store_n(&feedbackHook, hook, __ATOMIC_SEQ_CST); }

// Runs the hook on the reporting thread, so a slow hook delays the feedback call that triggered
// it.
static void Observe(const char *what, int cmdid, int state, int code)
{
    // Loaded once into a local, so that a hook removed between the test and the call cannot turn
    // into a call through null. A thread that has already loaded the old hook may still call it
    // once after its removal.
    MoxFeedbackHook hook = __atomic_load_n(&feedbackHook, __ATOMIC_SEQ_CST);
    if (hook != nullptr) hook(what, cmdid, state, code);
}

void mox_set_robot_motion_state_1(int cmdid, LRob_typeServerMotionStateEnum state, int32_t error_code,
                                  int32_t progress)
{
    CLog(&logger, "%s,cmdid:%d, state:%d, error_code:%d, progress:%d\n", __func__, cmdid, static_cast<int>(state),
         error_code, progress);
    pvl_set_robot_motion_state_1(static_cast<USInt>(cmdid), state, error_code, progress);
    printf("cmdid:%d, state:%d\n", cmdid, static_cast<int>(state));
    // The move ended: its entry is freed so that the sender never sends the
    // id again until a new command with it is buffered.
    if (state == LRob_typeServerMotionStateStop || state == LRob_typeServerMotionStateDone ||
        state == LRob_typeServerMotionStateError) {
        cmdQueue *table = cmdQueue::instance();
        table->clear_cmdinfo(cmdid);
        pthread_mutex_lock(&table->m_lock);
        // With the current id at 0, mox_set_robot_motion_state_2 passes nothing further to the
        // library until another move becomes current.
        table->m_current_motionid = 0;
        pthread_mutex_unlock(&table->m_lock);
    }
    Observe(__func__, cmdid, static_cast<int>(state), error_code);
}

void mox_set_robot_motion_state_2(LRob_typeServerMotionStateEnum state, int error_code, int progress)
{
    // Observed before the lookup, so the hook sees the report even when no move is current. When
    // one is, the hook is called a second time from mox_set_robot_motion_state_1, now with the id.
    Observe(__func__, -1, static_cast<int>(state), error_code);
    int current = cmdQueue::instance()->current_motion_id();
    printf("current motion id:%d, state:%d, error_code:%d\n", current, static_cast<int>(state), error_code);
    // An id of 0 means no move is running; the report then ends here.
    if (current != 0) mox_set_robot_motion_state_1(current, state, error_code, progress);
}

void mox_set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code, int progress)
{
    pvl_set_robot_motion_state(state, error_code, progress);
    Observe(__func__, -1, static_cast<int>(state), error_code);
}

void mox_set_stop_completed(void)
{
    CLog(&logger, "%s\n", __func__);
    printf("%s\n", __func__);
    pvl_set_stop_completed();
    Observe(__func__, -1, 0, 0);
}

void mox_set_interrupt_completed(void)
{
    CLog(&logger, "%s\n", __func__);
    printf("%s\n", __func__);
    pvl_set_interrupt_completed();
    Observe(__func__, -1, 0, 0);
}

void mox_set_jog_distance_togo(bool togo)
{
    pvl_set_jog_distance_togo(togo);
    Observe(__func__, -1, togo ? 1 : 0, 0);
}

void mox_robot_init_complete_set_operation_mode_to_mox(int op_mode)
{
    pvl_robot_init_complete_set_operation_mode_to_mox(static_cast<USInt>(op_mode));
    Observe(__func__, -1, op_mode, 0);
}

void mox_set_current_pos(LRob_typeServerRobotPosition *pos, float speedOverride)
{
    // Not passed to the hook, unlike the reports above; the position thread comes through here
    // every 8 ms.
    pvl_set_current_pos(pos, speedOverride);
}

void mox_set_ra_state(int transaction) { pvl_set_ra_state(static_cast<USInt>(transaction)); }

void mox_set_switch_sequence_need_resend(bool resend) { pvl_set_switch_sequence_need_resend(resend); }

void mox_rl_server_state(int transaction, uint16_t *error_code)
{
    pvl_rl_server_state(static_cast<USInt>(transaction), error_code);
}

void mox_interpreter(unsigned char *input, unsigned char *output) { pvl_interpreter(input, output); }

void mox_get_log(char *msg) { pvl_get_log(msg); }

void mox_cmd_get_correspond_info(MOXVAR_CMD_INFO_STRUCT *entry)
{
    // 64 KB: kept off the stack, allocated on first use.
    static LRob_typeServerACR *acr = new LRob_typeServerACR();
    static pthread_mutex_t acrLock = PTHREAD_MUTEX_INITIALIZER;
    // cmdid indexes acrEntries directly, so an id above the maximum returns with the entry
    // untouched.
    if (entry == nullptr || entry->cmdid > MOX_CMD_ID_MAX) return;
    pthread_mutex_lock(&acrLock);
    pvl_get_acr_info(acr);
    // Refers into the buffer that all callers share, so the lock is held from the refill until the
    // last field is copied out.
    const LRob_typeServerACREntry &acrEntry = acr->acrEntries[entry->cmdid];
    entry->cmdstate = acrEntry.state;
    entry->cmdtyp = acrEntry.cmd.Type;
    cmdState_tostr(acrEntry.state, entry->stateStr, sizeof entry->stateStr);
    pthread_mutex_unlock(&acrLock);
}

void kx_set_pos_cyc(void)
{
    // One frame's values: the state thread replaces ctrl_state whole.
    CTRL_STATE st;
    ctrl_state_copy(&st);
    LRob_typeServerRobotPosition pos;
    memset(&pos, 0, sizeof pos);
    // X to RZ and J1 to J6 are consecutive fields of the packed record.
    float values[6];
    for (int i = 0; i < 6; i++) values[i] = static_cast<float>(st.tl_cur_pos[i]);
    memcpy(&pos.Cartesian.Position.X, values, sizeof values);
    for (int i = 0; i < 6; i++) values[i] = static_cast<float>(st.jt_cur_pos[i]);
    memcpy(&pos.Joint.Joint.J1, values, sizeof values);
    pos.Joint.Joint.E1 = 0.0f;
    // Only the low byte is passed on: 3 stays 3, 258 would arrive as 2.
    pos.CoordinateSystem.ToolNo = static_cast<USInt>(st.toolNum & 0xFF);
    pos.CoordinateSystem.FrameNo = static_cast<USInt>(st.workPieceNum & 0xFF);
    mox_set_current_pos(&pos, static_cast<float>(st.vel_ratio));
}

void kx_get_system_state(void)
{
    // 16 KB; only the position thread calls this.
    static LRob_typeSystemState current;
    // Starts at 0, so a library that begins in state 0 does not cause a disable. Only a change to
    // 0 does: the sequence 0, 2, 2, 0 disables the robot once, at the last value.
    static USInt lastRiState = 0;
    pvl_get_system_state(&current);
    USInt riState = current.state.riState;
    if (riState == lastRiState) return;
    printf("currentstate.state.riState:%d\n", riState);
    if (riState == 0) {
        Observe("mox_disable_robot_funs", -1, 0, 0);
        mox_disable_robot_funs();
    }
    lastRiState = riState;
}

void *thread_update_pos_cyc(void *)
{
    printf("thread_update_pos_cyc thread pid: %d, tid: %ld\n", getpid(), BridgeThreadId());
    // The position goes out before each sleep and the state is read after it, so the first
    // position does not wait for a period.
    mox_periodic(8, kx_set_pos_cyc, kx_get_system_state);
    return nullptr;
}

}  // namespace plcbridge

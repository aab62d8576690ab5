// Re-sending the absolute moves of an interrupted sequence. The bridge
// dropped them when the sequence was interrupted; their last records are
// kept per entry by the move handlers and handed over once more, each at
// most once until the task manager clears the mark.

#include "plcsrv/server/interrupt_recall.h"
#include "plcsrv/server/interrupt_recall_testhooks.h"

#include <string.h>

#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/move_helper.h"

namespace {

enum {
    EXEC_PRIM = 0,
    EXEC_PRIM_ABORT = 1,
    EXEC_SEC = 7,
    EXEC_SEC_ABORT = 8,
    FIRST_MOTION_TYPE = 2101,
    LAST_MOTION_TYPE = 2298,
};

bool inActiveSequence(USInt execMode, USInt activeSequence)
{
    if (activeSequence == 1)
        return execMode == EXEC_SEC || execMode == EXEC_SEC_ABORT;
    return execMode == EXEC_PRIM || execMode == EXEC_PRIM_ABORT;
}

bool waitingState(USInt state)
{
    return state == RL_SERVER_STATE_CMD_INTERRUPTED || state == RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER ||
           state == RL_SERVER_STATE_CMD_BUFFERD;
}

}  // namespace

void RL_Server_set_iscallback(USInt id, Bool flag)
{
    if (id < sizeof stCmdisCallbacked)
        stCmdisCallbacked[id] = flag;
}

void RL_InterruptRecallResetForTest(void)
{
    memset(stCmdisCallbacked, 0, sizeof stCmdisCallbacked);
    memset(static_cast<void *>(stmovelinearCmd_reserved), 0, sizeof stmovelinearCmd_reserved);
    memset(static_cast<void *>(stmoveAxesCmd_reserved), 0, sizeof stmoveAxesCmd_reserved);
    memset(static_cast<void *>(stmoveDirCmd_reserved), 0, sizeof stmoveDirCmd_reserved);
}

void RL_Server_InterruptRecallback(LRob_typeServerACR *acr, LRob_typeLogging *logging,
                                   LRob_typeSystemState *systemState)
{
    static RobotSimData *const ins = RobotSimData::instance();
    const auto &cat = RL_getAxesGroupParameter()->CMD.Move.Basic;
    const USInt activeSequence = systemState->taskManager.sequencing.sequence.activeSequence;
    for (int pos = 0; pos < RL_ACR_LIST_LENGTH; ++pos) {
        const UInt n = acr->executionOrderList.CMD[pos];
        if (n == 0)
            break;
        if (n > RL_SERVER_NUMBER_OF_ACR_ENTRIES)
            continue;
        const LRob_typeServerACREntry e = acr->acrEntries[n];
        const UInt type = e.cmd.Type;
        const bool motion = (type >= FIRST_MOTION_TYPE && type <= LAST_MOTION_TYPE) ||
                            type == cat.ReturnToPath.Type || type == cat.Jog.Type;
        if (!motion || !inActiveSequence(e.cmd.ExecMode, activeSequence) || !waitingState(e.state) ||
            stCmdisCallbacked[n])
            continue;
        const void *record = nullptr;
        size_t size = 0;
        interface_callbackfun slot = nullptr;
        if (type == cat.MoveLinearAbsolute.Type) {
            record = &stmovelinearCmd_reserved[n];
            size = sizeof stmovelinearCmd_reserved[n];
            slot = ins->m_move_linear_abs;
        } else if (type == cat.MoveAxesAbsolute.Type) {
            record = &stmoveAxesCmd_reserved[n];
            size = sizeof stmoveAxesCmd_reserved[n];
            slot = ins->m_move_axes_abs;
        } else if (type == cat.MoveDirectAbsolute.Type) {
            record = &stmoveDirCmd_reserved[n];
            size = sizeof stmoveDirCmd_reserved[n];
            slot = ins->m_move_dir_abs;
        }
        // Each entry answers for its own send only: a failure of one move
        // does not put the later ones in error.
        UInt code = 0;
        if (record != nullptr && ins->m_open_interface && slot != nullptr) {
            RL_HandlerCallback(slot, record, size, static_cast<USInt>(n), &code);
            stCmdisCallbacked[n] = 1;
        }
        if (code != 0) {
            Byte empty[RL_SERVER_RSP_PAYLOAD_BYTES] = {};
            RL_ServerUpdateCmd(gen_function_line_info(__func__, __LINE__), n, RL_SERVER_STATE_CMD_ERROR,
                               static_cast<Word>(code), 0, 0, empty, 0, acr, logging);
        }
    }
}

#ifndef PLCBRIDGE_GLUE_MOX_CMDQUEUE_H
#define PLCBRIDGE_GLUE_MOX_CMDQUEUE_H

// The motion command table (one bookkeeping entry per command id) and the
// bridge data store (the full command record per command id and the mirror
// of the robot's persistent data). Moves wait here from the library's
// callback until the library makes them ACTIVE; the 10 ms sender then sends
// them to the controller.

#include <pthread.h>
#include <stdint.h>

#include "datasheet_types.h"

namespace plcbridge {

// Command type codes of the buffered moves (the telegram command types).
enum MOX_CMD_MOTION_TYPE_ENUM {
    MOX_CMD_MOTION_TYPE_MOVE_JOG = 2100,
    MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS = 2101,
    MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS = 2102,
    MOX_CMD_MOTION_TYPE_MOVE_LINEAR_ABS = 2103,
    MOX_CMD_MOTION_TYPE_MOVE_RETURN_TOPRIMARY = 2104,
};
// A command type in [2100, 2298] counts as a motion command.
bool mox_is_motion_type(int cmdtyp);

// Kind of the last stop request.
enum MOX_CMD_STOP_INTERRUPT_ENUM {
    MOX_CMD_STOP_INTERRUPT_MIN = -1,
    MOX_CMD_STOP_INTERRUPT_INVAILID = 0,
    MOX_CMD_STOP_INTERRUPT_INTTERRUPT = 1,
    MOX_CMD_STOP_INTERRUPT_STOP = 2,
    MOX_CMD_STOP_INTERRUPT_ERROR = 3,
    MOX_CMD_STOP_INTERRUPT_MAX = 4,
};

// The two aborting execution modes of the command header.
enum { MOX_EXECMODE_PRIM_SEQ_BUFFER_ABORT = 1, MOX_EXECMODE_SEC_SEQ_BUFFER_ABORT = 8 };

#define GENQUE_QUEUE_MAX_DEPTH 256
#define MOX_CMD_ID_MAX 50

// One entry of the motion command table; cmdid 0 marks a free entry.
struct MOXVAR_CMD_INFO_STRUCT {
    uint8_t cmdid;
    uint16_t cmdtyp;
    uint8_t cmdstate;
    char stateStr[32];
    bool isTransefered;
    bool isTranseferedJogStop;
    uint8_t blendingMode;
    uint8_t sendFlag;
    uint8_t Reserved_ExecutionMode;
    int8_t shoulderConfig;
    int8_t elbowConfig;
    int8_t wristConfig;
};

// Text of a library command state, for logs ("unknown state id: N" for
// others); buf holds at least 32 characters.
const char *cmdState_tostr(int state, char *buf, int size);

class cmdQueue {
public:
    static cmdQueue *instance();

    void en_queue(int cmdid, const MOXVAR_CMD_INFO_STRUCT &entry);
    MOXVAR_CMD_INFO_STRUCT get_data(int cmdid);
    void clear_cmdinfo(int cmdid);
    void clear_allcmd();
    void clear_allcmd_except_currentid(int cmdid);
    uint8_t current_motion_id();

    // The sender's two steps, one 10 ms pass.
    void update_cmdinfo();
    void update_cmd_calling();

    // Send one buffered move to the controller.
    void run_moveAxesAbs(int cmdid);
    void run_moveLinearAbs(int cmdid);
    void run_moveDirect(int cmdid);
    void run_moveJog(int cmdid);
    void run_moveReturnToPrim(int cmdid);

    // Guards m_cmdQue and the current values below.
    pthread_mutex_t m_lock;
    MOXVAR_CMD_INFO_STRUCT m_cmdQue[GENQUE_QUEUE_MAX_DEPTH];
    LRob_typeServerACR m_acrCpy;
    uint8_t m_current_motionid;
    uint8_t m_current_toolNO;
    uint8_t m_current_frameNO;
    // Current command id when the sequence was interrupted (0 primary,
    // 1 secondary); 255 means none.
    uint8_t m_interrupt_id[2];

    // Clears the whole table back to its constructed state (tests).
    void reset();

private:
    cmdQueue();
};
extern cmdQueue *motion_ins;

class data_reserve {
public:
    static data_reserve *instance();

    // Mirror of the robot's persistent data and the axes-group parameters
    // handed to the library; m_lock guards p1.
    pthread_mutex_t m_lock;
    LRob_typePersistentData p1;
    LRob_typeServerAxesGroupParameter p2;
    bool m_enable;
    MOX_CMD_STOP_INTERRUPT_ENUM m_stopType;
    // Slots by command id (1 to 50; slot 0 unused).
    LRob_typeServerCmdMoveAxesAbs m_moveAxes[MOX_CMD_ID_MAX + 1];
    LRob_typeServerCmdMoveLinAbs m_moveLine[MOX_CMD_ID_MAX + 1];
    LRob_typeServerCmdMoveDirectAbs m_moveDirect[MOX_CMD_ID_MAX + 1];
    LRob_typeServerCmdMoveJog m_jog[MOX_CMD_ID_MAX + 1];

    // Back to the constructed state (tests).
    void reset();

private:
    data_reserve();
};

// Buffering executors of the absolute moves (the move callbacks call them
// in the fieldbus thread); they report no error code.
void mox_move_axes_absolute_funs(int cmdid, LRob_typeServerCmdMoveAxesAbs *cmd, LRob_typeServerRspMoveAxesAbs *rsp);
void mox_move_linear_absolute_funs(int cmdid, LRob_typeServerCmdMoveLinAbs *cmd, LRob_typeServerRspMoveLinAbs *rsp);
void mox_move_direct_absolute_funs(int cmdid, LRob_typeServerCmdMoveDirectAbs *cmd,
                                   LRob_typeServerRspMoveDirectAbs *rsp);

// A velocity or acceleration rate of a move (0.01 %) in percent: 0 is 0.0,
// a value with the top bit set the stored default rate.
float mox_rate_to_percent(uint16_t rate, float defaultRate);

// Wait before an aborting move is sent, so that the stop sent when it was
// buffered reaches the controller first.
#define MOX_ABORT_SEND_WAIT_MS 100

}  // namespace plcbridge

#endif

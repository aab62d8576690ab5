// The motion command table's sender: the buffering executors of the absolute
// moves, the 10 ms pass that copies the library's command states into the
// table and sends what the library made ACTIVE, and the send routines.

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcsrv_interface.h"

namespace plcbridge {

static data_reserve *const ins = data_reserve::instance();

// Codes of the jog handler for a jog the bridge cannot send.
enum {
    MOX_JOG_FRAME_NO_INVALID = 0x8D08,
    MOX_JOG_MODE_INVALID = 0x8D21,
    MOX_JOG_TOOL_NO_INVALID = 0x8D35,
};
// The library's command states the sender acts on.
enum { CMD_STATE_BUFFERED = 2, CMD_STATE_BUFFERED_IN_PLANNER = 3, CMD_STATE_ACTIVE = 4 };
// Tools and frames the mirror holds.
#define MOX_TOOL_FRAME_COUNT 20

static bool IsAbortingMode(int execMode)
{
    return execMode == MOX_EXECMODE_PRIM_SEQ_BUFFER_ABORT || execMode == MOX_EXECMODE_SEC_SEQ_BUFFER_ABORT;
}

static bool IsAbsoluteMove(int cmdtyp)
{
    return cmdtyp == MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS || cmdtyp == MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS ||
           cmdtyp == MOX_CMD_MOTION_TYPE_MOVE_LINEAR_ABS;
}

static void SleepMs(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

// The configuration digits of a Cartesian move: shoulder and elbow from the
// two nibbles of the first byte, wrist from the low nibble of the second.
static void ConfigDigits(const Byte *configMode, int8_t *shoulder, int8_t *elbow, int8_t *wrist)
{
    *shoulder = static_cast<int8_t>(configMode[0] & 0x0F);
    *elbow = static_cast<int8_t>((configMode[0] >> 4) & 0x0F);
    *wrist = static_cast<int8_t>(configMode[1] & 0x0F);
}

static MOXVAR_CMD_INFO_STRUCT BufferedEntry(int cmdid, int cmdtyp, const LRob_typeServerCmdHeader &header,
                                            int blendingMode)
{
    MOXVAR_CMD_INFO_STRUCT entry;
    memset(&entry, 0, sizeof entry);
    entry.cmdid = static_cast<uint8_t>(cmdid);
    entry.cmdtyp = static_cast<uint16_t>(cmdtyp);
    entry.blendingMode = static_cast<uint8_t>(blendingMode);
    entry.sendFlag = 1;
    entry.Reserved_ExecutionMode = header.Reserved_ExecutionMode;
    return entry;
}

// Queues the entry; an aborting move drops every other entry and stops the
// controller at once (the stop's result does not matter: the move follows).
static void QueueBuffered(const char *name, int cmdid, const MOXVAR_CMD_INFO_STRUCT &entry)
{
    cmdQueue *table = cmdQueue::instance();
    table->en_queue(cmdid, entry);
    if (IsAbortingMode(entry.Reserved_ExecutionMode)) {
        table->clear_allcmd_except_currentid(cmdid);
        kxRCIHalStop();
        CLog(&kxpvl_logger, "%s,line:%d, Reserved_ExecutionMode:%d\r\n", name, __LINE__,
             entry.Reserved_ExecutionMode);
    }
}

static bool ValidSlot(int cmdid) { return cmdid >= 1 && cmdid <= MOX_CMD_ID_MAX; }

void mox_move_axes_absolute_funs(int cmdid, LRob_typeServerCmdMoveAxesAbs *cmd, LRob_typeServerRspMoveAxesAbs *)
{
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    if (cmd == nullptr || !ValidSlot(cmdid)) return;
    MOXVAR_CMD_INFO_STRUCT entry =
        BufferedEntry(cmdid, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, cmd->Header, cmd->BlendingMode);
    memcpy(&ins->m_moveAxes[cmdid], cmd, sizeof *cmd);
    QueueBuffered(__func__, cmdid, entry);
}

void mox_move_linear_absolute_funs(int cmdid, LRob_typeServerCmdMoveLinAbs *cmd, LRob_typeServerRspMoveLinAbs *)
{
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    if (cmd == nullptr || !ValidSlot(cmdid)) return;
    MOXVAR_CMD_INFO_STRUCT entry =
        BufferedEntry(cmdid, MOX_CMD_MOTION_TYPE_MOVE_LINEAR_ABS, cmd->Header, cmd->BlendingMode);
    ConfigDigits(cmd->ConfigMode, &entry.shoulderConfig, &entry.elbowConfig, &entry.wristConfig);
    memcpy(&ins->m_moveLine[cmdid], cmd, sizeof *cmd);
    QueueBuffered(__func__, cmdid, entry);
}

void mox_move_direct_absolute_funs(int cmdid, LRob_typeServerCmdMoveDirectAbs *cmd,
                                   LRob_typeServerRspMoveDirectAbs *)
{
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    if (cmd == nullptr || !ValidSlot(cmdid)) return;
    MOXVAR_CMD_INFO_STRUCT entry =
        BufferedEntry(cmdid, MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS, cmd->Header, cmd->BlendingMode);
    ConfigDigits(cmd->ConfigMode, &entry.shoulderConfig, &entry.elbowConfig, &entry.wristConfig);
    memcpy(&ins->m_moveDirect[cmdid], cmd, sizeof *cmd);
    QueueBuffered(__func__, cmdid, entry);
}

float mox_rate_to_percent(uint16_t rate, float defaultRate)
{
    if (rate == 0) return 0.0f;
    if (rate & 0x8000) return defaultRate;
    return static_cast<float>(rate / 100.0);
}

// Velocity and acceleration rates of a move with the stored defaults.
static void MoveRates(const LRob_typeServerRobotDynamicsTelegramm &dyn, float *velRate, float *accRate)
{
    pthread_mutex_lock(&ins->m_lock);
    float velDefault = ins->p1.defaultDynamics.data.Data.VelocityRate;
    float accDefault = ins->p1.defaultDynamics.data.Data.AccelerationRate;
    pthread_mutex_unlock(&ins->m_lock);
    *velRate = mox_rate_to_percent(dyn.VelocityRate, velDefault);
    *accRate = mox_rate_to_percent(dyn.AccelerationRate, accDefault);
}

void cmdQueue::update_cmdinfo()
{
    // The copy is taken whole under the library's lock; only this pass
    // reads it.
    pvl_get_acr_info(&m_acrCpy);
    pthread_mutex_lock(&m_lock);
    for (int pos = 0; pos <= MOX_CMD_ID_MAX; pos++) {
        int id = m_acrCpy.executionOrderList.CMD[pos];
        if (id == 0) break;
        if (id > MOX_CMD_ID_MAX) continue;
        const LRob_typeServerACREntry &acr = m_acrCpy.acrEntries[id];
        int type = acr.cmd.Type;
        if (!mox_is_motion_type(type)) continue;
        MOXVAR_CMD_INFO_STRUCT &entry = m_cmdQue[id];
        if (type != MOX_CMD_MOTION_TYPE_MOVE_RETURN_TOPRIMARY) entry.cmdtyp = static_cast<uint16_t>(type);
        entry.cmdstate = acr.state;
        cmdState_tostr(acr.state, entry.stateStr, sizeof entry.stateStr);
    }
    pthread_mutex_unlock(&m_lock);
}

static const char *MoveTypeLogName(int cmdtyp)
{
    switch (cmdtyp) {
    case MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS: return "MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS.";
    case MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS: return "MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS..";
    default: return "MOX_CMD_MOTION_TYPE_MOVE_LINEAR_ABS..";
    }
}

static void RunAbsoluteMove(cmdQueue *table, int cmdtyp, int cmdid)
{
    if (cmdtyp == MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS)
        table->run_moveAxesAbs(cmdid);
    else if (cmdtyp == MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS)
        table->run_moveDirect(cmdid);
    else
        table->run_moveLinearAbs(cmdid);
}

void cmdQueue::update_cmd_calling()
{
    for (int i = 1; i <= MOX_CMD_ID_MAX; i++) {
        // What to send is decided and marked under the lock; the send
        // routines run with it released (they wait on the controller link).
        int sendId = 0, sendType = 0, nextId = 0, nextType = 0, jogId = 0;
        pthread_mutex_lock(&m_lock);
        MOXVAR_CMD_INFO_STRUCT &entry = m_cmdQue[i];
        if (entry.cmdid == 0) {
            pthread_mutex_unlock(&m_lock);
            continue;
        }
        if (entry.cmdstate == CMD_STATE_ACTIVE || IsAbortingMode(entry.Reserved_ExecutionMode)) {
            if (IsAbsoluteMove(entry.cmdtyp)) {
                m_current_motionid = static_cast<uint8_t>(i);
                if (!entry.isTransefered) {
                    entry.isTransefered = true;
                    sendId = i;
                    sendType = entry.cmdtyp;
                }
            }
            // Blending: the next command id goes ahead so that the
            // controller can blend into it (id 50 looks at the free 51).
            MOXVAR_CMD_INFO_STRUCT &next = m_cmdQue[i + 1];
            if (entry.blendingMode != 0 && next.cmdid != 0 && !next.isTransefered && IsAbsoluteMove(next.cmdtyp)) {
                next.isTransefered = true;
                nextId = i + 1;
                nextType = next.cmdtyp;
            }
        }
        if (entry.cmdtyp == MOX_CMD_MOTION_TYPE_MOVE_JOG && !entry.isTransefered &&
            (entry.cmdstate == CMD_STATE_BUFFERED ||
             entry.cmdstate == CMD_STATE_BUFFERED_IN_PLANNER ||
             entry.cmdstate == CMD_STATE_ACTIVE)) {
            entry.isTransefered = true;
            jogId = i;
        }
        int currentId = m_current_motionid;
        pthread_mutex_unlock(&m_lock);

        if (sendId != 0) {
            CLog(&kxpvl_logger, "%s, %s,m_current_motionid:%d\r\n", "update_cmd_calling", MoveTypeLogName(sendType),
                 currentId);
            RunAbsoluteMove(this, sendType, sendId);
        }
        if (nextId != 0) {
            CLog(&kxpvl_logger, "%s, %s,next cmdid:%d\r\n", "update_cmd_calling", MoveTypeLogName(nextType), nextId);
            RunAbsoluteMove(this, nextType, nextId);
        }
        if (jogId != 0) {
            CLog(&kxpvl_logger, "%s, MOX_CMD_MOTION_TYPE_MOVE_JOG..\r\n", "update_cmd_calling");
            run_moveJog(jogId);
        }
    }
}

// Records the current tool and frame of a move being sent; a new move ends
// the last stop request.
static void StartMove(cmdQueue *table, int toolNo, int frameNo, bool withFrame)
{
    pthread_mutex_lock(&table->m_lock);
    table->m_current_toolNO = static_cast<uint8_t>(toolNo);
    if (withFrame) table->m_current_frameNO = static_cast<uint8_t>(frameNo);
    pthread_mutex_unlock(&table->m_lock);
    ins->m_stopType = MOX_CMD_STOP_INTERRUPT_INVAILID;
}

// A send that failed on the controller link ends the command with its code.
static void ReportSendResult(const char *name, int cmdid, int result)
{
    if (result != 0) mox_set_robot_motion_state_1(cmdid, LRob_typeServerMotionStateError, result, 0);
    CLog(&kxpvl_logger, "%s,error_code: 0x%x\r\n", name, result);
}

void cmdQueue::run_moveAxesAbs(int cmdid)
{
    if (!ValidSlot(cmdid)) return;
    const LRob_typeServerCmdMoveAxesAbs &cmd = ins->m_moveAxes[cmdid];
    StartMove(this, cmd.ToolNo, 0, false);

    MOVE_AXES_PARAM move;
    memset(&move, 0, sizeof move);
    move.cmdid = static_cast<uint8_t>(cmdid);
    move.toolNo = cmd.ToolNo;
    const float joints[6] = {cmd.Joint.J1, cmd.Joint.J2, cmd.Joint.J3, cmd.Joint.J4, cmd.Joint.J5, cmd.Joint.J6};
    memcpy(move.jointPosition, joints, sizeof joints);
    float velRate, accRate;
    MoveRates(cmd.DynamicParameter, &velRate, &accRate);
    move.velRate = velRate;
    move.accRate = accRate;
    move.abortingMode = cmd.Header.Reserved_ExecutionMode;
    move.blendingMode = cmd.BlendingMode;
    move.blendingParam[0] = cmd.BlendingParameter[0];
    move.blendingParam[1] = cmd.BlendingParameter[1];
    move.Time = cmd.Time;
    move.decelaRate = static_cast<int16_t>(cmd.DynamicParameter.DecelerationRate);
    move.jerkRate = static_cast<int16_t>(cmd.DynamicParameter.JerkRate);

    char text[512];
    snprintf(text, sizeof text,
             "cmdid:%d, MoveAxes(%f,%f,%f,%f,%f,%f,toolNo:%d,%f,%f,abortingMode:%d,blendingMode:%d,%f,%f)", cmdid,
             joints[0], joints[1], joints[2], joints[3], joints[4], joints[5], move.toolNo, velRate, accRate,
             move.abortingMode, move.blendingMode, cmd.BlendingParameter[0], cmd.BlendingParameter[1]);
    CLog(&kxpvl_logger, "run_moveAxesAbs, %s\r\n", text);
    if (IsAbortingMode(move.abortingMode)) SleepMs(MOX_ABORT_SEND_WAIT_MS);
    ReportSendResult("run_moveAxesAbs", cmdid, kxRCIHalMoveAxesAbsolute(move));
}

// The part the linear and the direct move records share.
template <typename Cmd, typename Param>
static void FillCartesianMove(int cmdid, const Cmd &cmd, Param *move, char *text, size_t size, const char *name)
{
    memset(move, 0, sizeof *move);
    move->cmdid = static_cast<uint8_t>(cmdid);
    move->toolNo = cmd.CoordSystem.ToolNo;
    move->frameNo = cmd.CoordSystem.FrameNo;
    const float pos[6] = {cmd.Position.X, cmd.Position.Y, cmd.Position.Z,
                          cmd.Position.RX, cmd.Position.RY, cmd.Position.RZ};
    memcpy(move->cartesianPosition, pos, sizeof pos);
    float velRate, accRate;
    MoveRates(cmd.DynamicParameter, &velRate, &accRate);
    move->velRate = velRate;
    move->accRate = accRate;
    move->abortingMode = cmd.Header.Reserved_ExecutionMode;
    move->blendingMode = cmd.BlendingMode;
    move->blendingParam[0] = cmd.BlendingParameter[0];
    move->blendingParam[1] = cmd.BlendingParameter[1];
    int8_t shoulder, elbow, wrist;
    ConfigDigits(cmd.ConfigMode, &shoulder, &elbow, &wrist);
    move->shoulderConfig = static_cast<uint8_t>(shoulder);
    move->elbowConfig = static_cast<uint8_t>(elbow);
    move->wristConfig = static_cast<uint8_t>(wrist);
    move->turnMode = cmd.TurnMode;
    memcpy(move->turnNumber, cmd.Position.TurnNumber, sizeof move->turnNumber);
    uint8_t config;
    memcpy(&config, &cmd.Position.Config, 1);
    move->robotConfig = config & 0x07;
    move->Time = cmd.Time;
    move->decelaRate = static_cast<int16_t>(cmd.DynamicParameter.DecelerationRate);
    move->jerkRate = static_cast<int16_t>(cmd.DynamicParameter.JerkRate);
    snprintf(text, size,
             "cmdid:%d,%s(%f,%f,%f,%f,%f,%f,toolNo:%d,frameNo:%d,%f,%f,abortingMode:%d,blendingMode:%d,%f,%f,"
             "configMode:%d,%d,%d,turnMode:%d,%d,%d,%d,%d,robotConfig:%d)",
             cmdid, name, pos[0], pos[1], pos[2], pos[3], pos[4], pos[5], move->toolNo, move->frameNo, velRate,
             accRate, move->abortingMode, move->blendingMode, cmd.BlendingParameter[0], cmd.BlendingParameter[1],
             shoulder, elbow, wrist, move->turnMode, move->turnNumber[0], move->turnNumber[1], move->turnNumber[2],
             move->turnNumber[3], move->robotConfig);
}

static void OriMode(MOVE_LINEAR_PARAM *move, const LRob_typeServerCmdMoveLinAbs &cmd) { move->oriMode = cmd.OriMode; }
static void OriMode(MOVE_DIRECT_PARAM *, const LRob_typeServerCmdMoveDirectAbs &) {}

static void PrintConfig(const MOVE_LINEAR_PARAM &) {}
static void PrintConfig(const MOVE_DIRECT_PARAM &move)
{
    printf("Shoulder:%d\nElbow:%d\nWrist:%d\nrobotConfig:0x%x\n", move.shoulderConfig, move.elbowConfig,
           move.wristConfig, move.robotConfig);
}

// The linear and the direct send routine: names are the console line's
// ("linearAbs"), the text's ("MoveLinear") and the log's ("run_moveLinearAbs").
template <typename Cmd, typename Param>
static void RunCartesianMove(cmdQueue *table, int cmdid, const Cmd &cmd, const char *consoleName,
                             const char *textName, const char *logName, int (*send)(Param))
{
    StartMove(table, cmd.CoordSystem.ToolNo, cmd.CoordSystem.FrameNo, true);
    printf("run %s:%d,%d\n", consoleName, cmd.CoordSystem.ToolNo, cmd.CoordSystem.FrameNo);
    Param move;
    char text[512];
    FillCartesianMove(cmdid, cmd, &move, text, sizeof text, textName);
    OriMode(&move, cmd);
    PrintConfig(move);
    CLog(&kxpvl_logger, "%s, %s\r\n", logName, text);
    if (IsAbortingMode(move.abortingMode)) SleepMs(MOX_ABORT_SEND_WAIT_MS);
    ReportSendResult(logName, cmdid, send(move));
}

void cmdQueue::run_moveLinearAbs(int cmdid)
{
    if (!ValidSlot(cmdid)) return;
    RunCartesianMove(this, cmdid, ins->m_moveLine[cmdid], "linearAbs", "MoveLinear", "run_moveLinearAbs",
                     kxRCIHalMoveLinearAbsolute);
}

void cmdQueue::run_moveDirect(int cmdid)
{
    if (!ValidSlot(cmdid)) return;
    RunCartesianMove(this, cmdid, ins->m_moveDirect[cmdid], "direct", "MoveDirect", "run_moveDirect",
                     kxRCIHalMoveDirectAbsolute);
}

// A jog the mirror cannot describe (tool or frame outside the 20 records) or
// of an unknown mode is refused with the jog handler's code; 0 when it can
// be sent.
static int JogRefusal(const LRob_typeServerCmdMoveJog &cmd)
{
    if (cmd.CoordSystem.ToolNo >= MOX_TOOL_FRAME_COUNT) return MOX_JOG_TOOL_NO_INVALID;
    if (cmd.CoordSystem.FrameNo >= MOX_TOOL_FRAME_COUNT) return MOX_JOG_FRAME_NO_INVALID;
    if (cmd.Mode > 2) return MOX_JOG_MODE_INVALID;
    return 0;
}

static float JogStep(float step, float fallback) { return (step > -0.01f && step < 0.01f) ? fallback : step; }

void cmdQueue::run_moveJog(int cmdid)
{
    if (!ValidSlot(cmdid)) return;
    const LRob_typeServerCmdMoveJog &cmd = ins->m_jog[cmdid];
    int refusal = JogRefusal(cmd);
    if (refusal != 0) {
        CLog(&kxpvl_logger, "run_moveJog, cmdid:%d refused, tool:%d, frame:%d, Mode:%d\r\n", cmdid,
             cmd.CoordSystem.ToolNo, cmd.CoordSystem.FrameNo, cmd.Mode);
        mox_set_robot_motion_state_1(cmdid, LRob_typeServerMotionStateError, refusal, 0);
        return;
    }
    pthread_mutex_lock(&m_lock);
    m_current_motionid = static_cast<uint8_t>(cmdid);
    m_current_toolNO = cmd.CoordSystem.ToolNo;
    m_current_frameNO = cmd.CoordSystem.FrameNo;
    pthread_mutex_unlock(&m_lock);
    ins->m_stopType = MOX_CMD_STOP_INTERRUPT_INVAILID;

    Move_JOG jog;
    memset(static_cast<void *>(&jog), 0, sizeof jog);
    pthread_mutex_lock(&ins->m_lock);
    memcpy(&jog.tool_data, &ins->p1.tools[cmd.CoordSystem.ToolNo], sizeof jog.tool_data);
    memcpy(&jog.frame_data, &ins->p1.frames[cmd.CoordSystem.FrameNo], sizeof jog.frame_data);
    pthread_mutex_unlock(&ins->m_lock);
    jog.Enable = cmd.Enable;
    jog.CoordSystem.ToolNo = cmd.CoordSystem.ToolNo;
    jog.CoordSystem.FrameNo = cmd.CoordSystem.FrameNo;
    jog.Mode = cmd.Mode;
    jog.JogOverride = cmd.JogOverride;
    memcpy(&jog.JogControl, &cmd.JogControl, sizeof jog.JogControl);
    float translation = JogStep(cmd.IncrementalTranslation, 10000.0f);
    float rotation = JogStep(cmd.IncrementalRotation, 1000.0f);
    jog.IncrementalTranslation = translation;
    jog.IncrementalRotation = rotation;
    jog.cmdid = cmdid;
    jog.toolNo = cmd.CoordSystem.ToolNo;
    jog.frameNo = cmd.CoordSystem.FrameNo;

    int result = 0;
    if (cmd.Mode == 0)
        result = kxRCIHalMoveLinearRelative(jog);
    else if (cmd.Mode == 1)
        result = kxRCIHalMoveLinearRelativeTool(jog);
    else
        result = kxRCIHalMoveAxesRelative(jog);

    uint8_t k0 = jog.JogControl.keys[0], k1 = jog.JogControl.keys[1];
    CLog(&kxpvl_logger,
         "run_moveJog,  cmdid:%d,JogControl: Pos:%d,%d,%d,%d,%d,%d,Neg:%d,%d,%d,%d,%d,%d,Mode:%d,"
         "IncrementalTranslation:%f,IncrementalRotation:%f,toolNo%d,frameNo%d\r\n",
         cmdid, k0 & 1, (k0 >> 1) & 1, (k0 >> 2) & 1, (k0 >> 3) & 1, (k0 >> 4) & 1, (k0 >> 5) & 1, (k0 >> 6) & 1,
         (k0 >> 7) & 1, k1 & 1, (k1 >> 1) & 1, (k1 >> 2) & 1, (k1 >> 3) & 1, cmd.Mode, translation, rotation,
         jog.toolNo, jog.frameNo);
    if (result != 0) mox_set_robot_motion_state_1(cmdid, LRob_typeServerMotionStateError, result, 0);
    CLog(&kxpvl_logger, "run_moveJog,errorcode:0x%x\r\n", result);
}

void cmdQueue::run_moveReturnToPrim(int cmdid)
{
    pthread_mutex_lock(&m_lock);
    m_current_motionid = static_cast<uint8_t>(cmdid);
    pthread_mutex_unlock(&m_lock);
}

volatile int moxUpdateThreadsRun = 1;

void mox_periodic(long periodMs, void (*beforeSleep)(void), void (*afterSleep)(void))
{
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (__atomic_load_n(&moxUpdateThreadsRun, __ATOMIC_SEQ_CST)) {
        beforeSleep();
        next.tv_nsec += periodMs * 1000000L;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            next.tv_sec++;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
        if (afterSleep != nullptr) afterSleep();
    }
}

static void SenderPass(void)
{
    cmdQueue *table = cmdQueue::instance();
    table->update_cmdinfo();
    table->update_cmd_calling();
}

void *thread_update_cmd_calling(void *)
{
    printf("thread_update_cmd_calling thread pid: %d, tid: %ld\n", getpid(), BridgeThreadId());
    mox_periodic(10, SenderPass, nullptr);
    return nullptr;
}

}  // namespace plcbridge

// Immediate commands of the instant queue: program start, stop, pause and
// resume, error reset, the jog stops, drive enable and encoder zero. Every
// record gets one reply: "1" when carried out, "0" otherwise.

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "basetools/myqueue_command.h"
#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "robotctl/taskmanager.h"
#include "robotctl/taskmanager_testhooks.h"
#include "robotctl/tm_accessors.h"
#include "robotctl/tm_services.h"

namespace {

ProgramThreadCreateFn s_programThreadCreate = LuaFileInptrThreadCreate;
long s_startPauseUs = 100000;

void sleepUs(long us)
{
    struct timespec ts = {us / 1000000, (us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
}

bool jogStop(uint8_t motionCmd, bool immediate)
{
    JOG_CMD jog;
    memset(&jog, 0, sizeof jog);
    jog.motionCmd = motionCmd;
    int rc = immediate ? jmcImmStopJOG(jog) : jmcStopJOG(jog);
    jtmClearInstQueue();
    if (!immediate) jtmClearSeqQueue();
    return rc == 0;
}

void refusedStart(void)
{
    SetStartConfirmState(0);
    s_isStart = 0;
}

bool programStart(const COMMAND_INTERACTION &cmd, bool enabled)
{
    uint8_t isConfig = 0, confirmed = 0;
    GetStartConfirmState(&isConfig, &confirmed);
    if (isConfig == 1 && confirmed == 0 && s_isStart == 0) {
        s_isStart = 1;  // armed: the confirmation input queues the real START
        return true;
    }
    const bool proceed = isConfig != 1 || (confirmed == 1 && s_isStart == 1);
    if (!proceed) return false;
    s_isStart = 0;
    s_isStop = 0;
    s_isExternalStop = 0;
    SetPauseParam(0);
    SetLuaState(0);
    if (LuaFile_state != 0 || !enabled || jmcGetAllError() != 0) {
        refusedStart();
        return false;
    }
    // The mode as the motion controller holds it now: the task cycle's copy
    // lags up to a cycle behind a switch that clients already see in the
    // state frames, and a START in that gap would be refused without a word.
    int mode = 0;
    jmcGetRobotMode(&mode);
    if (mode == 1) return false;
    LuaFileDoState = 0;
    RegVarInit();
    jciTPDPreReadInit();
    jmcPauseReset();
    PointsOffsetFlagClear();
    sleepUs(s_startPauseUs);
    // A program that never started must not be reported as started: without
    // its thread the motion start is skipped and the start refused.
    if (s_programThreadCreate(cmd) != 0) {
        refusedStart();
        return false;
    }
    ClearErrorFlag();
    if (jmcStart() != 0) return false;
    jmcResetLineNumber();
    jmcResetMaxCmdDiff();
    SetStartConfirmState(0);
    return true;
}

bool errorReset(void)
{
    LuaFileDoState = 0;
    uint64_t servoError = 0;
    jmcGetServoError(&servoError);
    if (servoError != kxCtlServoOK) {
        jmcSetServoErrReset();
        sleepUs(500000);
        jmcServoErrResetFinished();
    }
    uint8_t errorsPresent = 0;
    const bool ok = jmcResetAllError(&errorsPresent) == 0;
    if (errorsPresent == 1) {
        // The running program is abandoned.
        SetLuaState(1);
        jtmClearInstQueue();
        jtmClearSeqQueue();
        forceLuaFileInterpreter();
    }
    kxHalSetGripperErrorZero();
    SocketTimeoutClear();
    jciTPDClearAlarm();
    jexhPolishResetWarningState();
    jtcWeldingClearWeldArcInterruptWarning();
    SetLuaState(0);
    jciSetDragAlarmState(0);
    jfsResetRobotSafetyAlarmCode();
    clearUDPCmdLossWarning();
    jtcErrorDataCodeReset();
    return ok;
}

// The arc restart after a no-arc stop waits for arc done while the resumed
// arm moves; it runs beside the instant queue so that a STOP is still served
// (and ends the wait). One at a time.
std::atomic<int> s_arcRestartRunning{0};

void *arcRestartWorker(void *)
{
    jmcArcStartEnd(0, 0, 1, 10000, 0);
    SharedStore(tmb.welding_param.is_NoArcFlag, 0);
    jtcResumeDeviceMotion();
    s_arcRestartRunning.store(0);
    return nullptr;
}

// true when the worker took over the device-motion resume.
bool startArcRestart(void)
{
    int idle = 0;
    if (!s_arcRestartRunning.compare_exchange_strong(idle, 1)) return true;
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const bool started = pthread_create(&thread, &attr, arcRestartWorker, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (!started) s_arcRestartRunning.store(0);
    return started;
}

bool resume(bool enabled)
{
    bool ok = false;
    if (enabled) {
        SetPauseParam(0);
        ok = jmcResume() == 0;
        if (ok && tmb.welding_param.is_NoArcDetect && SharedLoad(tmb.welding_param.is_NoArcFlag) &&
            startArcRestart())
            return ok;
    }
    jtcResumeDeviceMotion();
    return ok;
}

bool stop(void)
{
    SetLuaState(1);
    s_isStop = 1;
    s_isExternalStop = 1;
    jtcWeldingSetArcState(0);
    TCP_SocketClose();
    jtmClearCommandQueues();
    forceLuaFileInterpreter();
    forceLuaStringInterpreter();
    const bool ok = jmcStop() == 0;
    printf("STOP success\n");
    TmcLuaStopStateReset();
    jtcStopDeviceMotion(1);
    // Answered once the program and line it stopped have ended, so that a
    // move asked on the answer meets no block they still hold.
    const bool ended = jciAwaitStoppedRuns(kStoppedRunsBoundMs);
    if (!ended)
        Write_Log(LOG_WARN, "a stopped program or command line still runs %d ms after the STOP",
                  kStoppedRunsBoundMs);
    return ok && ended;
}

}  // namespace

void SetProgramThreadCreateForTest(ProgramThreadCreateFn fn)
{
    s_programThreadCreate = fn != nullptr ? fn : LuaFileInptrThreadCreate;
}

void SetProgramStartPauseForTest(long us) { s_startPauseUs = us; }

int ClearErrorFlag(void)
{
    jmcResetCmdPointError();
    jmcResetIOError();
    jmcResetGripperError();
    jmcResetParaError();
    return 0;
}

int HandleImdiCmd(COMMAND_INTERACTION cmd)
{
    COMMAND_INTERACTION reply = cmd;
    int done = 0;
    jmcGetEnableDone(&done);
    const bool enabled = done != 0;
    bool ok = false;
    switch (cmd.nType) {
    case INST_CMD_START: ok = programStart(cmd, enabled); break;
    case INST_CMD_STOP: ok = stop(); break;
    case INST_CMD_PAUSE:
        // The controller's own pause (an input's) stands for the motion that
        // comes; a client's, which would hold no running jog, is refused.
        ok = (cmd.CmdSrc == CMD_SRC_INTERNAL ? jmcPause() : jmcClientPause()) == 0;
        if (ok) jtcStopDeviceMotion(0);
        break;
    case INST_CMD_RESUME: ok = resume(enabled); break;
    case INST_CMD_RESETALLERROR: ok = errorReset(); break;
    case INST_CMD_STOPJOINT:
        ok = jmcStop() == 0;
        jtmClearInstQueue();
        jtmClearSeqQueue();
        break;
    case INST_CMD_STOPJOG: ok = jogStop(1, false); break;
    case INST_CMD_STOPLIN: ok = jogStop(3, false); break;
    case INST_CMD_STOPTOOL: ok = jogStop(5, false); break;
    case INST_CMD_STOPEXTAXISJOG: ok = jogStop(7, false); break;
    case INST_CMD_STOPWORKPIECE: ok = jogStop(9, false); break;
    case INST_CMD_IMMSTOPJOG: ok = jogStop(10, true); break;
    case INST_CMD_SETRBTEN:
        if (SharedLoad(tmb.is3PETeachPendant) == 0 || SharedLoad(tmb.robot_mode) == 0) {
            jmcEnable();
            ok = true;
        }
        break;
    case INST_CMD_ENCODER_ZERO: ok = jmcSetRobotZero(1) == 0; break;
    default: break;
    }
    memset(reply.msgcontent, 0, sizeof reply.msgcontent);
    snprintf(reply.msgcontent, sizeof reply.msgcontent, "%d", ok ? 1 : 0);
    send_reply_cmd(&reply);
    return 0;
}

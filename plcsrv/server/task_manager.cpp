// The robot task manager: one run over the active command register per new
// sequence of the PLC. Admission, the primary and secondary sequence with
// their active commands and pre-buffering, parallel commands, trigger polls
// and event actions, and the end-of-cycle supervision and status output.
// The steps are static functions sharing one per-cycle working record.

#include "plcsrv/server/task_manager.h"
#include "plcsrv/server/task_manager_testhooks.h"

#include <math.h>
#include <string.h>

#include "plcsrv/datasheet/alarm_texts.h"
#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/framework/kelm_math.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/robot_control_handlers.h"
#include "plcsrv/server/server_task.h"
#include "plcsrv/server/trigger_events.h"

// Each run fills a fresh TaskCycle, rebuilds the execution order list and carries the listed
// entries one by one through validation, sequence change, execution and trigger handling, then
// derives the status from what is left. Handlers are reached through this pointer; they leave
// their outcome in the TaskCycle, which is turned into a command state and written back by update.
// What must survive a run lives in the system state, the register entries and two process-wide
// flags. Order matters: the trigger calls overwrite the outcome fields, so they come after the
// iterated command has been settled, and a step returning false ends the run without endOfCycle.
RL_ServerTaskFunction RL_TaskManagerHandler = RL_Server_Task;

namespace {

// Values of cmd.ExecMode. EXEC_STOP has to stay the highest, because processCommand refuses
// whatever lies above it.
enum {
    EXEC_PRIM = 0,
    EXEC_PRIM_ABORT = 1,
    EXEC_PAR = 2,
    EXEC_PAR_TASK = 3,
    EXEC_PAR_TRIG_MUL = 5,
    EXEC_SEC = 7,
    EXEC_SEC_ABORT = 8,
    EXEC_STOP = 9,
};

// Two of the INFO codes, 0x6C03 and 0x6C04, can arrive from a handler as its error code and are
// then moved to the info code. CODE_CLEAR is no message: it is sent as info code to take back a
// stored interruption info.
enum : Word {
    ERR_INCOMPATIBLE_EMITTER = 0x8D53,
    ERR_INCOMPATIBLE_LISTENER = 0x8D56,
    ERR_EMITTER_EQUALS_LISTENER = 0x8D52,
    ERR_INVALID_EXEC_MODE = 0x8F10,
    ERR_ONLY_ONE_INSTANCE = 0x8F12,
    ERR_REQUIRES_ACTIVE_INTERRUPT = 0x8F13,
    ERR_REQUIRES_NO_ACTIVE_INTERRUPT = 0x8F14,
    ERR_SECBUFFER_MAGIC_ONGOING = 0x8F15,
    ERR_SECBUFFER_NOT_ACTIVE = 0x8F16,
    ERR_SEC_SEQ_NOT_EMPTY = 0x8F17,
    ERR_SEQUENCE_CHANGE_NOT_POSSIBLE = 0x8F21,
    INFO_POSITION_NOT_REACHABLE = 0x6C03,
    INFO_SW_LIMIT_AXIS = 0x6C04,
    INFO_JOG_INTERRUPTED = 0x6C14,
    INFO_INTERRUPTED_ACTIVE = 0x6F01,
    INFO_INTERRUPTED_NOT_ENABLED = 0x6F02,
    INFO_INTERRUPTED_SINGLE_STEP = 0x6F03,
    WARN_NO_LISTENER_TOOK_EVENT = 0x7C77,
    WARN_ACR_ALMOST_FULL = 0x7A01,
    ERR_ACR_FULL = 0x8A01,
    CODE_CLEAR = 255,
};

// The fill warning compares with "greater than", so it starts at 41 listed commands. The pose
// tables accept the numbers 0 to 19. REPORT_CURRENT, asked for as tool or frame, stands for the
// one in use.
enum { ACR_ALMOST_FULL_COUNT = 40, POSE_TABLE_SIZE = 20, REPORT_CURRENT = 255 };

// Lives for the whole process: the configuration exchange has been seen, and
// the pending-error lines have been logged.
Bool exchangeConfigurationCalled = 0;
// Keeps a standing error from being logged again in each run. It is rearmed when the power state
// is enabling and no error is pending.
Bool pendingErrorLogged = 0;

// The per-cycle working record.
struct TaskCycle {
    // The pointers down to cat are borrowed for one run; nothing here is owned or freed.
    LRob_typeServerTelegramHeaderCyclicState *cyclicState;
    LRob_typeServerACR *acr;
    LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic;
    Sim_Robot *robot;
    RL_PathPlanner *planner;
    LRob_typeSystemState *ss;
    LRob_typePersistentData *pd;
    LRob_typeLogging *log;
    const LRob_typeServerAxesGroupParameterCmdDefinition *cat;

    // Once the list loop has stopped at the first 0, this equals the number of list places used,
    // and endOfCycle reads it as the fill level.
    UInt listPos;
    UInt id;
    // Outcome of the latest handler call, whichever command that was for. Read it before the next
    // call, which overwrites it.
    Bool active, done, error, aborted, interrupted;
    Word errorCode, warningCode, infoCode;
    Byte rsp[RL_SERVER_RSP_BUFFER];
    UInt rspLen;
    // Commands found to belong to the active sequence in this run; 0 at the end lets the sequence
    // state fall back to empty.
    UInt seqCmdCount;
    // Flags that build up along the list. Once preBufferAllowed has been cleared, it stays 0 for
    // the commands further down; skipSeq likewise holds until the run ends.
    Bool jogEnabled, nonMotionFound, abortFound, pendingError, pendingFatalError, skipSeq, preBufferAllowed;
    // New state of the iterated command from its sequence or parallel step.
    USInt newState;
};

const char *kTag = "RL_RobotTaskManager";
const char *kTm = "{task manager}";

// The line is that of the caller, through __LINE__, while the function name is the same fixed tag
// for all steps.
std::string tag(int line)
{
    return gen_function_line_info(kTag, line);
}

// Both bounds are included: 2101 and 2298 are motions, 2100 and 2299 are not. Callers that also
// mean Jog test it separately and do not rely on this range.
bool isMotion(UInt type)
{
    return type >= 2101 && type <= 2298;
}

// These commands bring their own sequence change: they are forced into the secondary sequence and
// may be sent while the primary one is active.
bool isMagic(const TaskCycle &c, UInt type)
{
    return type == c.cat->Move.Basic.Jog.Type || type == c.cat->Move.Basic.ReturnToPath.Type;
}

// An entry has four emitter slots, and 0 marks an unused one; one used slot is enough.
bool isEmitter(const LRob_typeServerACREntry &e)
{
    for (int i = 0; i < 4; ++i)
        if (e.trigger.cmdHeader.EmitterID[i] != 0)
            return true;
    return false;
}

// EXEC_STOP and the parallel modes are neither primary nor secondary, so they join a sequence only
// by already holding its active slot.
bool isPrimaryMode(USInt m)
{
    return m == EXEC_PRIM || m == EXEC_PRIM_ABORT;
}

bool isSecondaryMode(USInt m)
{
    return m == EXEC_SEC || m == EXEC_SEC_ABORT;
}

// A newState of 0, meaning that no step set a state, is not final; the owner of the enable command
// therefore keeps its claim.
bool isFinal(USInt s)
{
    return s == RL_SERVER_STATE_CMD_DONE || s == RL_SERVER_STATE_CMD_ABORTED || s == RL_SERVER_STATE_CMD_ERROR;
}

USInt seqState(const TaskCycle &c)
{
    return c.ss->state.rcSequenceState;
}

// True while the interruption is under way and after it has completed, so handlers keep seeing the
// request until the sequence is continued.
bool interruptRequested(const TaskCycle &c)
{
    return seqState(c) == RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE ||
           seqState(c) == RL_SERVER_STATE_RA_SEQ_INTERRUPTING;
}

LRob_typeSequencing &seq(TaskCycle &c)
{
    return c.ss->taskManager.sequencing;
}

// The active command of the active sequence; the packed record is read and
// written member by member, never through a reference.
Int activeOf(TaskCycle &c)
{
    // Any sequence number other than 1 falls back to slot 0, which keeps the index inside the two
    // slots.
    const LRob_typeSequencing &s = c.ss->taskManager.sequencing;
    return s.sequence.activeCMD[s.sequence.activeSequence == 1 ? 1 : 0];
}

// A slot holds a command id, 0 when free, or -1 when its command ended in this run. After -1 the
// next listed command may take the slot at once, but a sequence change insists on 0, which
// endOfCycle restores for the active sequence.
void setActive(TaskCycle &c, Int id)
{
    LRob_typeSequencing &s = c.ss->taskManager.sequencing;
    s.sequence.activeCMD[s.sequence.activeSequence == 1 ? 1 : 0] = id;
}

void transaction(TaskCycle &c, USInt tr)
{
    // The result of the transition is dropped. Callers that depend on it read the sequence state
    // again.
    Word result = 0;
    RL_ServerState(tr, &result, c.ss, c.log);
}

// One handler run through the dispatcher with the entry's payload.
void callHandler(TaskCycle &c, USInt cmdIDD, USInt cmdID, LRob_typeServerACREntry &data, Bool validate,
                 Bool abortRequest, Bool interruptRequest, Bool dataChanged, Bool bootstrapping, Bool resume,
                 Bool triggerContext, LRob_typeServerAcrCmdMemory *memory)
{
    // The payload and type come from data, but the command memory is passed apart, so a caller can
    // work on a copy of the entry and decide what to copy back. The two ids are equal except for
    // trigger calls, where the first is the iterated command and the second the called one.
    RL_TaskManagerHandler(cmdIDD, data.cmds.cmdPayloadBuffer.data, data.cmd.Type, validate, abortRequest,
                          interruptRequest, dataChanged, bootstrapping, resume, cmdID, triggerContext, c.rsp,
                          &c.rspLen, &c.active, &c.done, &c.error, &c.aborted, &c.interrupted, &c.errorCode,
                          &c.warningCode, &c.infoCode, c.robot, c.ss, c.planner, c.pd, c.log,
                          &c.ss->taskManager.sequencing, &c.ss->alarmMessageLog, memory, c.acr, c.optionalCyclic);
}

void update(TaskCycle &c, const char *info, UInt id, USInt state, Word err, Word warn, Word inf, UInt len)
{
    RL_ServerUpdateCmd(info, id, state, err, warn, inf, c.rsp, len, c.acr, c.log);
}

// A refusal: ERROR with the code, no response body.
void refuse(TaskCycle &c, Word code)
{
    // The entry refused is that of c.id. The sequence slots are left alone, and warning and info
    // codes gathered so far are passed on.
    update(c, "refused", c.id, RL_SERVER_STATE_CMD_ERROR, code, c.warningCode, c.infoCode, 0);
}

void resetPlanner(TaskCycle &c)
{
    // The clear flag is taken back after the call so that it does not remain set for the next
    // planner run.
    c.planner->RL__PathPlanner(0, 0, 0, 0, 0, c.robot, c.ss, c.log);
    c.planner->clear = 0;
}

// The trigger compatibility of a new command against the listed ones;
// 0 when it may be admitted.
Word triggerCompatibility(TaskCycle &c, const LRob_typeServerACREntry &w)
{
    // A trigger command and a non-motion command must not share an event. With a listed trigger
    // listening to 5, a new non-motion command emitting 5 gives ERR_INCOMPATIBLE_EMITTER; in the
    // reverse order of arrival the new trigger gets ERR_INCOMPATIBLE_LISTENER. Motions may emit to
    // a trigger.
    Word code = 0;
    const UInt trigType = c.cat->Trigger.SetTriggerMotion.Type;
    for (UInt p = 0; p < RL_ACR_LIST_LENGTH; ++p) {
        const UInt other = c.acr->executionOrderList.CMD[p];
        if (other == 0 || other == c.id || other > RL_SERVER_NUMBER_OF_ACR_ENTRIES)
            continue;
        const LRob_typeServerACREntry &o = c.acr->acrEntries[other];
        // Entries not yet admitted are passed over. If two new commands of one run conflict, the
        // first is admitted and the second is then tested against it, so one of them is still
        // refused.
        if (o.state == RL_SERVER_STATE_CMD_EMPTY)
            continue;
        const LRob_typeServerACREntry *trigger = nullptr;
        const LRob_typeServerACREntry *tested = nullptr;
        // When both commands are triggers, the new one takes the trigger role and the listed one
        // is tested.
        const bool selfIsTrigger = w.cmd.Type == trigType;
        if (selfIsTrigger) {
            trigger = &w;
            tested = &o;
        } else if (o.cmd.Type == trigType) {
            trigger = &o;
            tested = &w;
        } else {
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            const SInt e = tested->trigger.cmdHeader.EmitterID[i];
            // An unused emitter slot holds 0 and must not match a listener of 0, which means no
            // listener.
            if (trigger->trigger.cmdHeader.ListenerID == e && e != 0 && !isMotion(tested->cmd.Type))
                code = selfIsTrigger ? ERR_INCOMPATIBLE_LISTENER : ERR_INCOMPATIBLE_EMITTER;
        }
    }
    for (int i = 0; i < 4; ++i) {
        const SInt e = w.trigger.cmdHeader.EmitterID[i];
        if (e != 0 && e == w.trigger.cmdHeader.ListenerID) {
            // A command that listens to its own event would call itself. This code replaces a
            // conflict found above.
            code = ERR_EMITTER_EQUALS_LISTENER;
            break;
        }
    }
    return code;
}

// A pose record of a table of 20, or the default record when the number
// lies outside it (zero pose, tool load 1).
LRob_typeServerRobotToolDataValues toolRecord(const TaskCycle &c, UInt no)
{
    // Tool 25 lies outside the table and yields a zero pose with load 1, so recordLeavingPosition
    // then looks up loads[1].
    LRob_typeServerRobotToolDataValues t;
    memset(static_cast<void *>(&t), 0, sizeof t);
    t.LoadNo = 1;
    if (no < POSE_TABLE_SIZE)
        t = c.pd->tools[no].tool.Data;
    return t;
}

LRob_typeServerRobotFrameDataValues frameRecord(const TaskCycle &c, UInt no)
{
    // The default is all zero, so its reference frame number is 0 as well.
    LRob_typeServerRobotFrameDataValues f;
    memset(static_cast<void *>(&f), 0, sizeof f);
    if (no < POSE_TABLE_SIZE)
        f = c.pd->frames[no].frame.Data;
    return f;
}

// Records where the robot left the primary sequence.
void recordLeavingPosition(TaskCycle &c)
{
    // The records are resolved in order of dependence: the tool record names the load, and the
    // frame record names its reference frame. Values are copied, so later changes to the tables do
    // not alter the stored position.
    LRob_typeSequencing &s = seq(c);
    s.path.hasLeavingPos = 1;
    s.path.toolFrame.ToolNo = c.ss->mostRecentActiveToolNo;
    s.path.toolFrame.FrameNo = c.ss->mostRecentActiveFrameNo;
    s.path.leavingPos = c.robot->currentPos.Cartesian;
    s.path.traveledDistance = c.robot->movedDistance;
    // This id later makes the handler receive the resume flag when the interrupted command runs
    // again.
    s.path.leftCMDid = s.sequence.activeCMD[0];
    s.path.targetPos = c.robot->statTargetPos.Cartesian;
    s.path.leavingPosData.toolData = toolRecord(c, s.path.toolFrame.ToolNo);
    LRob_typeServerRobotLoadDataValues load;
    memset(static_cast<void *>(&load), 0, sizeof load);
    const UInt loadNo = s.path.leavingPosData.toolData.LoadNo;
    // A load number outside the table leaves the zeroed load record in place.
    if (loadNo < POSE_TABLE_SIZE)
        load = c.pd->loads[loadNo].load.Data;
    s.path.leavingPosData.loadData = load;
    s.path.leavingPosData.frameData = frameRecord(c, s.path.toolFrame.FrameNo);
    s.path.leavingPosData.referencedFrameData = frameRecord(c, s.path.leavingPosData.frameData.ReferenceFrame);
}

void callGroupCallback(interface_callbackfun slot)
{
    unsigned char input[RL_CALLBACK_BUFFER] = {};
    unsigned char output[RL_CALLBACK_BUFFER] = {};
    int errorCode = 0;
    // The callback gets zeroed input, and neither its output nor its error code is evaluated here.
    RL_CallBridge(slot, input, output, &errorCode);
}

// Sequence admission rules; false when the command was refused.
bool sequenceAdmission(TaskCycle &c, LRob_typeServerACREntry &w, bool magic)
{
    // w is the working copy and e the listed entry. A rule that changes the mode has to change
    // both, since later steps of this run read either of them.
    LRob_typeSequencing &s = seq(c);
    LRob_typeServerACREntry &e = c.acr->acrEntries[c.id];
    const bool isSetSequence = w.cmd.Type == c.cat->General.SetSequence.Type;
    // While the primary sequence is inside CallSubprogram, leaving it needs
    // AllowSecondaryWhileCSP. The test is limited to a new payload of a command still waiting, so
    // one that already runs is not refused afterwards. The range check on the slot has to stand
    // before the entry is indexed.
    if (w.cmds.cmdPayloadBuffer.state == 1 && e.state == RL_SERVER_STATE_CMD_BUFFERD && (magic || isSetSequence) &&
        s.sequence.activeSequence == 0 && s.sequence.activeCMD[0] > 0 && !c.pd->generalConfiguration.AllowSecondaryWhileCSP &&
        s.sequence.activeCMD[0] <= RL_SERVER_NUMBER_OF_ACR_ENTRIES &&
        c.acr->acrEntries[s.sequence.activeCMD[0]].cmd.Type == c.cat->Extended.CallSubprogram.Type) {
        refuse(c, ERR_SEQUENCE_CHANGE_NOT_POSSIBLE);
        return false;
    }
    // An ordinary secondary command needs the sequence to be switched first. Jog and ReturnToPath
    // are exempt because magicStart requests the switch for them.
    if (s.sequence.activeSequence == 0 && isSecondaryMode(w.cmd.ExecMode) && !magic) {
        RL_Log(tag(__LINE__) + "sec seq CMD received while in prim seq", kTm, RL_LOG_WARN, c.log);
        refuse(c, ERR_SECBUFFER_NOT_ACTIVE);
        return false;
    }
    // With no active primary command there is nothing to return to, so a new primary command drops
    // the old leaving position.
    if (isPrimaryMode(w.cmd.ExecMode) && s.sequence.activeSequence == 0 && s.sequence.activeCMD[0] == 0)
        s.path.hasLeavingPos = 0;
    // The mode sent by the client is replaced, in the entry too, so that following runs count the
    // command to the secondary sequence. It has to happen before the next test, which thereby also
    // refuses a second magic command while one is running.
    if (magic) {
        w.cmd.ExecMode = EXEC_SEC;
        e.cmd.ExecMode = EXEC_SEC;
    }
    if (c.ss->taskManager.magic.cmdID != 0 && c.ss->taskManager.magic.cmdID != c.id &&
        (isSecondaryMode(w.cmd.ExecMode) || isSetSequence)) {
        RL_Log(tag(__LINE__) + "sec seq CMD received while magical CMD active (Jog, ReturnToPath, Freedrive,...)", kTm,
               RL_LOG_WARN, c.log);
        refuse(c, ERR_SECBUFFER_MAGIC_ONGOING);
        return false;
    }
    return true;
}

// The sequence change; false when the cycle has to end at once.
bool sequenceChange(TaskCycle &c)
{
    // Called again for the listed commands for as long as active and requested sequence differ;
    // the switch itself waits until the sequence is interrupted and secondary slot is empty.
    LRob_typeSequencing &s = seq(c);
    RobotSimData *sheet = RobotSimData::instance();
    const USInt request = s.sequence.activeSequenceChangeRequest;
    // Done once per request. processCommand clears the mark when the requested sequence has become
    // the active one.
    if (!s.sequence.sequenceChangeRequestRe) {
        s.sequence.sequenceChangeRequestRe = 1;
        // Remembers that the primary sequence had nothing to do when it was left, so that the way
        // back can end in a running state instead of an interrupted one.
        if (request == 1)
            s.sequence.idleWhenGoingBackToPrimarySequence = seqState(c) == RL_SERVER_STATE_RA_SEQ_IDLE;
        const Int a0 = s.sequence.activeCMD[0];
        const UInt a0Type = a0 > 0 && a0 <= RL_SERVER_NUMBER_OF_ACR_ENTRIES ? c.acr->acrEntries[a0].cmd.Type : 0;
        RL_Log(tag(__LINE__) + "state: " + str_int_to_char(seqState(c)) + ", active cmd:" + str_int_to_char(a0Type),
               "task manager", 0, c.log);
        RL_Log(tag(__LINE__) + "idlewhengoback:" + str_int_to_char(s.sequence.idleWhenGoingBackToPrimarySequence) +
                   ",rcSequence:" + str_int_to_char(seqState(c)),
               "task manager", 0, c.log);
        RL_Log(tag(__LINE__) + "sequence change requested:" + str_int_to_char(request), kTm, 0, c.log);
    }
    // The slot of the secondary sequence has to become empty before the change can be executed,
    // hence its commands are asked to abort.
    if (s.sequence.activeSequence == 1 && s.sequence.activeCMD[1] > 0) {
        USInt toStop = 0;
        RL_Server_SequenceAbortCMDHelper(1, c.id, 0, 1, 1, &toStop, c.acr, c.log);
    }
    if (!interruptRequested(c))
        transaction(c, RL_SERVER_TR_RA_SEQ_INTERRUPT);
    if (s.sequence.activeSequence == 0 && sheet->m_open_interface && sheet->m_group_pause != nullptr)
        callGroupCallback(sheet->m_group_pause);
    // Applies to the waiting primary motions when leaving for the secondary sequence: their
    // callback mark is reset. Commands in a final state keep theirs.
    if (s.sequence.activeSequence == 0 && request == 1 && sheet->m_switch_sequence_need_resend) {
        for (UInt p = 0; p < RL_ACR_LIST_LENGTH; ++p) {
            const UInt id = c.acr->executionOrderList.CMD[p];
            if (id == 0 || id > RL_SERVER_NUMBER_OF_ACR_ENTRIES)
                break;
            const LRob_typeServerACREntry &e = c.acr->acrEntries[id];
            const bool waiting = e.state == RL_SERVER_STATE_CMD_ACTIVE || e.state == RL_SERVER_STATE_CMD_BUFFERD ||
                                 e.state == RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER ||
                                 e.state == RL_SERVER_STATE_CMD_INTERRUPTED;
            if (isMotion(e.cmd.Type) && isPrimaryMode(e.cmd.ExecMode) && waiting)
                RL_Server_set_iscallback(static_cast<USInt>(id), 0);
        }
    }
    // There are two slots, 0 and 1, so a higher number must never become activeSequence, which is
    // used as an index. The run ends here, without status output.
    if (request > 1) {
        RL_Log(tag(__LINE__) + "requested Sequence number larger 1!", kTm, RL_LOG_ERROR, c.log);
        return false;
    }
    // A -1 in the secondary slot is not yet empty. Its command ended in this run, and the change
    // follows after endOfCycle has set the slot to 0.
    if (seqState(c) == RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE && s.sequence.activeCMD[1] == 0) {
        s.sequence.activeSequence = request;
        // The remaining commands of this run are not started in the new sequence; they get their
        // turn in the next run.
        c.skipSeq = 1;
        RL_Log(tag(__LINE__) + "sequence change executed. New sequence: " + str_int_to_char(request), kTm, 0, c.log);
        if (request == 1) {
            // A position already recorded is kept, so that leaving again before a primary motion
            // has run does not replace the true point of departure.
            if (!s.path.hasLeavingPos)
                recordLeavingPosition(c);
            resetPlanner(c);
        } else if (s.sequence.idleWhenGoingBackToPrimarySequence) {
            s.sequence.idleWhenGoingBackToPrimarySequence = 0;
            transaction(c, RL_SERVER_TR_RA_SEQ_CONTINUE);
            RL_Log(tag(__LINE__) + "switched to primary and recovering IDLE state", kTm, RL_LOG_WARN, c.log);
        }
    }
    return true;
}

// Start of a magic command; false when it ends for this cycle.
bool magicStart(TaskCycle &c, const LRob_typeServerACREntry &w)
{
    // Reached while no magic command is registered. From the primary sequence it takes several
    // runs: the first requests the change and returns false, a later one finds sequence 1 active,
    // continues the interrupted state and registers the id. As long as skipSeq is set by the
    // change, the command itself runs one cycle later.
    LRob_typeSequencing &s = seq(c);
    const Int a0 = s.sequence.activeCMD[0];
    const Int a1 = s.sequence.activeCMD[1];
    // The secondary slot may be free, just ended or already held by this command; another command
    // in it blocks the start.
    if (a1 != 0 && a1 != -1 && a1 != static_cast<Int>(c.id)) {
        refuse(c, ERR_SEC_SEQ_NOT_EMPTY);
        return false;
    }
    // An active primary command must have been interrupted before it may be left. With an empty
    // primary slot no interruption is asked for.
    if (s.sequence.activeSequence == 0 && seqState(c) != RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE && a0 != 0 &&
        a0 != -1) {
        RL_Log(tag(__LINE__) + "ERR_CMD_REQUIRES_ACTIVE_INTERRUPT", kTm, RL_LOG_WARN, c.log);
        refuse(c, ERR_REQUIRES_ACTIVE_INTERRUPT);
        return false;
    }
    // ReturnToPath in an interrupted secondary sequence is accepted only if a magic command caused
    // the change. Otherwise the interruption is not ours to lift in the step below.
    if (s.sequence.activeSequence == 1 && seqState(c) == RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE &&
        w.cmd.Type == c.cat->Move.Basic.ReturnToPath.Type && !c.ss->taskManager.magic.primarySequenceWasActive) {
        RL_Log(tag(__LINE__) + "ERR_CMD_REQUIRES_NO_ACTIVE_INTERRUPT", kTm, RL_LOG_WARN, c.log);
        refuse(c, ERR_REQUIRES_NO_ACTIVE_INTERRUPT);
        return false;
    }
    // The mark makes runActiveCommand request the primary sequence again when this command has
    // ended. A secondary sequence chosen by the client is left active.
    if (s.sequence.activeSequence == 0 && s.sequence.activeSequenceChangeRequest != 1) {
        s.sequence.activeSequenceChangeRequest = 1;
        c.ss->taskManager.magic.primarySequenceWasActive = 1;
    }
    if (s.sequence.activeSequence != 1)
        return false;
    // The change was made under an interruption; without continuing, the command would receive an
    // interrupt request from its first call on.
    if (seqState(c) == RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE)
        transaction(c, RL_SERVER_TR_RA_SEQ_CONTINUE);
    c.ss->taskManager.magic.cmdID = c.id;
    return true;
}

// Hands one queued command to the path planner.
void addToPlanner(TaskCycle &c)
{
    LRob_typeSequencing &s = seq(c);
    LRob_typeServerACREntry &e = c.acr->acrEntries[c.id];
    RL_Log(tag(__LINE__) + "calling task to add to planner " + str_int_to_char(c.id), kTm, 0, c.log);
    // The handler is called with bootstrapping set, which tells this call from the regular run.
    // The command memory of the entry is used directly, so what is stored here is there for
    // runActiveCommand.
    callHandler(c, c.id, c.id, e, 0, e.state == RL_SERVER_STATE_CMD_ABORT_REQUEST, interruptRequested(c), 1, 1,
                s.path.leftCMDid == static_cast<Int>(c.id), 0, &e.cmdMemory);
    if (!c.error) {
        RL_LogCmd(tag(__LINE__), c.id, e.cmd.Type, e.state, RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER, c.errorCode,
                  c.warningCode, c.infoCode, c.log);
        // The state is written directly and not through update, which is why the transition is
        // logged by hand above.
        e.state = RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER;
        return;
    }
    // These two codes are reported as info, with error code 0, although the command still ends in
    // ERROR.
    if (c.errorCode == INFO_POSITION_NOT_REACHABLE || c.errorCode == INFO_SW_LIMIT_AXIS) {
        c.infoCode = c.errorCode;
        c.errorCode = 0;
    }
    update(c, "add to planner failed", c.id, RL_SERVER_STATE_CMD_ERROR, c.errorCode, c.warningCode, c.infoCode,
           c.rspLen);
    // Frees the slot if the failed command had just been selected. activeSequenceCommand then
    // finds another owner and does not run it.
    if (activeOf(c) == static_cast<Int>(c.id))
        setActive(c, 0);
}

void appLog(const std::string &text)
{
    RL_Log(tag(__LINE__) + text, "APPLOG", RL_LOG_DEBUG);
}

// The run of the active command of the sequence and the mapping of its result.
void runActiveCommand(TaskCycle &c, bool magic)
{
    LRob_typeSequencing &s = seq(c);
    LRob_typeServerACREntry &e = c.acr->acrEntries[c.id];
    // The handler works on this copy. wa.state therefore stays the state before the run, which the
    // decisions below compare with, and just the command memory is copied back.
    LRob_typeServerACREntry wa = e;
    const bool jog = wa.cmd.Type == c.cat->Move.Basic.Jog.Type;
    const bool motion = isMotion(wa.cmd.Type);
    // An abort comes from the stop mode, from a request on this command or from stopping the whole
    // group.
    const Bool abortRequest = wa.cmd.ExecMode == EXEC_STOP || wa.state == RL_SERVER_STATE_CMD_ABORT_REQUEST ||
                              seqState(c) == RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP;
    callHandler(c, c.id, c.id, wa, 0, abortRequest, interruptRequested(c), wa.cmds.cmdPayloadBuffer.state == 1, 0,
                s.path.leftCMDid == static_cast<Int>(c.id), 0, &wa.cmdMemory);
    e.cmdMemory = wa.cmdMemory;
    // Marks the payload as consumed, so that the next run does not report the same data as
    // changed.
    e.cmds.cmdPayloadBuffer.state = RL_SERVER_STATE_MSG_PROCESSED;
    USInt newState = wa.state;

    if (c.error) {
        if (motion || jog) {
            RL_AlarmMessageRaError(RL_ErrorCodeToText(c.errorCode, RL_LOG_ERROR), c.errorCode, c.log,
                                   &c.ss->alarmMessageLog);
            // Clearing the planner also drops the motions queued behind the failed one. Their
            // states must follow, or they would wait for a planner that no longer knows them.
            resetPlanner(c);
            for (UInt p = 0; p < RL_ACR_LIST_LENGTH; ++p) {
                const UInt id = c.acr->executionOrderList.CMD[p];
                if (id == 0 || id > RL_SERVER_NUMBER_OF_ACR_ENTRIES)
                    break;
                const USInt st = c.acr->acrEntries[id].state;
                // Their headers go through a buffer of their own: c.rsp holds
                // the failed command's response.
                Byte headers[RL_SERVER_RSP_BUFFER];
                // Back in BUFFERD they can be added to the planner again. The failed command may
                // be among them; the update at the end gives it its final state.
                if (st == RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER || st == RL_SERVER_STATE_CMD_INTERRUPTED)
                    RL_ServerUpdateCmd("back to buffered", id, RL_SERVER_STATE_CMD_BUFFERD, 0, 0, 0, headers, 0, c.acr,
                                       c.log);
            }
            // Nothing further down the list may refill the planner in the run in which it was
            // cleared.
            c.preBufferAllowed = 0;
            // For a jog, 0x6C03 or 0x6C04 becomes an info and the command keeps its state and
            // slot, so jogging away from the limit remains possible. For another motion the same
            // code also moves to the info code, but the command ends in ERROR and gives up its
            // slot. A different code is shown both as error and as info.
            const bool reportedAsInfo =
                c.errorCode == INFO_POSITION_NOT_REACHABLE || c.errorCode == INFO_SW_LIMIT_AXIS;
            if (jog && c.errorCode != CODE_CLEAR) {
                if (reportedAsInfo) {
                    c.infoCode = c.errorCode;
                    c.errorCode = 0;
                    appLog("jog -info hanlding");
                } else {
                    newState = RL_SERVER_STATE_CMD_ERROR;
                    c.infoCode = c.errorCode;
                    setActive(c, -1);
                    appLog("jog -error hanlding");
                }
            } else {
                newState = RL_SERVER_STATE_CMD_ERROR;
                if (reportedAsInfo) {
                    c.infoCode = c.errorCode;
                    c.errorCode = 0;
                } else {
                    c.infoCode = c.errorCode;
                }
                setActive(c, -1);
                appLog("not jog other motion -error hanlding");
            }
        } else {
            // A failed non-motion command does not end. It returns to BUFFERD with its error shown
            // as a warning, keeps the slot and interrupts the sequence, so it is called again
            // later and the commands behind it do not overtake it.
            newState = RL_SERVER_STATE_CMD_BUFFERD;
            c.warningCode = c.errorCode;
            c.errorCode = 0;
            transaction(c, RL_SERVER_TR_RA_SEQ_INTERRUPT);
            appLog("not motion -error hanlding");
        }
    } else if (c.infoCode == INFO_INTERRUPTED_NOT_ENABLED && jog) {
        newState = RL_SERVER_STATE_CMD_ERROR;
        appLog("INFO_CMD_INTERRUPTED_DUE_TO_NOT_ENABLED");
        setActive(c, -1);
    } else if (c.aborted) {
        // For a stop command being aborted is the goal, so it counts as DONE.
        if (wa.cmd.ExecMode == EXEC_STOP) {
            newState = RL_SERVER_STATE_CMD_DONE;
            appLog("RL_SERVER_EXECMODE_STOP");
        } else {
            newState = RL_SERVER_STATE_CMD_ABORTED;
            appLog("Not RL_SERVER_EXECMODE_STOP");
        }
        // With -1 the slot is open for the next listed command in the same run.
        setActive(c, -1);
    } else if (c.interrupted && jog) {
        newState = RL_SERVER_STATE_CMD_BUFFERD;
    } else if (c.interrupted) {
        // The slot is kept, so the sequence goes on with this command. endOfCycle takes this state
        // as the sign that the interruption is complete.
        newState = RL_SERVER_STATE_CMD_INTERRUPTED;
    } else if (c.done) {
        newState = RL_SERVER_STATE_CMD_DONE;
        setActive(c, -1);
        appLog("Done");
    } else if (c.active && wa.state != RL_SERVER_STATE_CMD_ABORT_REQUEST &&
               !(wa.state == RL_SERVER_STATE_CMD_BUFFERD && motion) && !interruptRequested(c)) {
        newState = RL_SERVER_STATE_CMD_ACTIVE;
    }

    // Supplies the reason for an interruption when the handler gave none. A different info already
    // stored in the entry has priority and is kept.
    if (!jog && (c.infoCode == 0 || c.infoCode == CODE_CLEAR)) {
        const Word stored = e.alarming.infoID;
        const bool storedInterruption = stored == INFO_INTERRUPTED_ACTIVE || stored == INFO_INTERRUPTED_NOT_ENABLED ||
                                        stored == INFO_INTERRUPTED_SINGLE_STEP;
        if (stored == 0 || storedInterruption) {
            // Lost power is tested first, as it explains the interruption better than the sequence
            // state does.
            if (c.interrupted && c.ss->state.rcPowerState == RL_SERVER_STATE_RA_POWER_NOT_ENABLED)
                c.infoCode = INFO_INTERRUPTED_NOT_ENABLED;
            else if (c.interrupted && seqState(c) == RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE)
                c.infoCode = c.ss->sequenceExecutionSingleStep ? INFO_INTERRUPTED_SINGLE_STEP : INFO_INTERRUPTED_ACTIVE;
            // For example, an entry holding 0x6F01 that becomes ACTIVE again sends 255, so the
            // client no longer sees the old interruption.
            if (newState == RL_SERVER_STATE_CMD_ACTIVE && storedInterruption)
                c.infoCode = CODE_CLEAR;
        }
    }
    if (jog) {
        // A jog stopped by an interruption is not finished: it returns to waiting and can be
        // selected again, although its slot has been given up.
        if (newState == RL_SERVER_STATE_CMD_ABORTED && c.infoCode == INFO_JOG_INTERRUPTED)
            newState = RL_SERVER_STATE_CMD_BUFFERD;
        // This drives the executing bit and suppresses the interrupted bit of the status.
        if (newState != RL_SERVER_STATE_CMD_DONE)
            c.jogEnabled = 1;
    }
    const bool ended = isFinal(newState);
    // The end of a magic command undoes magicStart. If it came from the primary sequence, that one
    // is requested again; both marks are cleared so that another magic command can start.
    if (magic && c.ss->taskManager.magic.cmdID == c.id && ended) {
        if (c.ss->taskManager.magic.primarySequenceWasActive)
            s.sequence.activeSequenceChangeRequest = 0;
        // The robot is back where it left, so there is no departure to remember. An aborted or
        // failed return keeps the position for another try.
        if (wa.cmd.Type == c.cat->Move.Basic.ReturnToPath.Type && newState == RL_SERVER_STATE_CMD_DONE)
            s.path.hasLeavingPos = 0;
        c.ss->taskManager.magic.cmdID = 0;
        c.ss->taskManager.magic.primarySequenceWasActive = 0;
    }
    // The resume flag has served its purpose once the command runs or has ended. If it stayed, a
    // later command given the same id would be taken for a resumed one.
    if (s.path.leftCMDid == static_cast<Int>(c.id) && (ended || newState == RL_SERVER_STATE_CMD_ACTIVE))
        s.path.leftCMDid = 0;
    // A primary motion under way makes the old point of departure meaningless.
    if (s.sequence.activeSequence == 0 && motion && newState == RL_SERVER_STATE_CMD_ACTIVE)
        s.path.hasLeavingPos = 0;
    // The event belongs to the start. A command going from BUFFERD to DONE in one call still
    // emits, whereas one going from ACTIVE to DONE does not emit a second time.
    if ((newState == RL_SERVER_STATE_CMD_ACTIVE || newState == RL_SERVER_STATE_CMD_DONE) &&
        wa.state != RL_SERVER_STATE_CMD_ACTIVE)
        RL_Server_Trigger_EmitEvent(c.id, reinterpret_cast<Byte *>(wa.trigger.cmdHeader.EmitterID), 0, c.id,
                                    &c.ss->triggerSystem, c.log);
    update(c, "active command", c.id, newState, c.errorCode, c.warningCode, c.infoCode, c.rspLen);
    // processCommand reads this after the parallel step to settle the enable and exchange
    // commands.
    c.newState = newState;
}

// Selection of the active command, the pre-buffering decision and the run
// of the active command for a command of the active sequence.
void activeSequenceCommand(TaskCycle &c, bool magic)
{
    LRob_typeServerACREntry &e = c.acr->acrEntries[c.id];
    const Int previous = activeOf(c);
    if (previous == 0 || previous == -1) {
        // A fast stop keeps new commands from being selected, but lets those already in the
        // planner or waiting for their abort through, so that they can be brought to an end.
        const bool selectable = (e.state == RL_SERVER_STATE_CMD_BUFFERD && c.ss->fastStop == 0) ||
                                e.state == RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER ||
                                e.state == RL_SERVER_STATE_CMD_ABORT_REQUEST;
        if (selectable) {
            RL_Log(tag(__LINE__) + "active cmd id changed " + str_int_to_char(previous) + str_int_to_char(c.id), kTm,
                   0, c.log);
            setActive(c, static_cast<Int>(c.id));
            // In single step mode the sequence is interrupted at each newly selected command,
            // before its handler runs, so the command meets the interrupt request in its first
            // call.
            if (c.ss->sequenceExecutionSingleStep) {
                RL_Log(tag(__LINE__) + "single step mode active. interrupting", kTm, 0, c.log);
                if (seqState(c) != RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE)
                    transaction(c, RL_SERVER_TR_RA_SEQ_INTERRUPT);
            }
        }
    }
    const bool isActive = activeOf(c) == static_cast<Int>(c.id);
    const bool motion = isMotion(e.cmd.Type);
    // Planning ahead stops at the first command that is no motion. With an active motion A
    // followed by motion B, a non-motion C and motion D, B goes to the planner, C closes it and D
    // has to wait until C is done.
    if (!motion)
        c.nonMotionFound = 1;
    else if (isActive)
        c.nonMotionFound = 0;
    // An aborting command is not planned ahead while another one is active, and neither is what
    // follows it. Once it holds the slot itself, the barrier is lifted.
    if (e.cmd.ExecMode == EXEC_PRIM_ABORT || e.cmd.ExecMode == EXEC_SEC_ABORT)
        c.abortFound = isActive ? 0 : 1;
    if (c.nonMotionFound || c.abortFound)
        c.preBufferAllowed = 0;
    // This also serves the command just selected above: it enters the planner first and can then
    // become ACTIVE in the run below.
    if (c.preBufferAllowed && e.state == RL_SERVER_STATE_CMD_BUFFERD)
        addToPlanner(c);
    // The slot is read again because a failed addToPlanner may have emptied it.
    if (activeOf(c) == static_cast<Int>(c.id))
        runActiveCommand(c, magic);
}

// The result of a parallel or trigger-context call as a new state.
USInt parallelState(const TaskCycle &c, USInt mode, USInt doneState, USInt freshState)
{
    // The order is the priority: an error outweighs an abort, an abort outweighs done, and done
    // outweighs active. The result is 0 when none of them yields a state.
    if (c.error)
        return RL_SERVER_STATE_CMD_ERROR;
    if (c.aborted)
        return mode == EXEC_STOP ? RL_SERVER_STATE_CMD_DONE : RL_SERVER_STATE_CMD_ABORTED;
    if (c.done)
        return doneState;
    // A command asked to abort that still reports active must not fall back to ACTIVE, or the
    // request would be lost.
    if (c.active && freshState != RL_SERVER_STATE_CMD_ABORT_REQUEST)
        return RL_SERVER_STATE_CMD_ACTIVE;
    return 0;
}

void parallelExecution(TaskCycle &c)
{
    LRob_typeServerACREntry &e = c.acr->acrEntries[c.id];
    const USInt mode = e.cmd.ExecMode;
    // Entries with a listener or an emitter are left to the trigger steps, which would otherwise
    // call the same handler a second time.
    if ((mode != EXEC_PAR && mode != EXEC_PAR_TASK && mode != EXEC_STOP) || e.trigger.cmdHeader.ListenerID != 0 ||
        isEmitter(e))
        return;
    LRob_typeServerACREntry w = e;
    callHandler(c, c.id, c.id, w, 0, mode == EXEC_STOP || w.state == RL_SERVER_STATE_CMD_ABORT_REQUEST, 0,
                w.cmds.cmdPayloadBuffer.state == 1, 0, 0, 0, &w.cmdMemory);
    e.cmdMemory = w.cmdMemory;
    e.cmds.cmdPayloadBuffer.state = RL_SERVER_STATE_MSG_PROCESSED;
    const USInt fresh = e.state;
    // A parallel task stays ACTIVE after reporting done, so its handler is called again in the
    // next run.
    USInt doneState = mode == EXEC_PAR_TASK ? RL_SERVER_STATE_CMD_ACTIVE : RL_SERVER_STATE_CMD_DONE;
    // Each finished GroupStop or GroupInterrupt takes one from the count, which does not go below
    // 0. Commands waiting in BUFFERD become selectable again when it reaches 0.
    if (!c.error && !c.aborted && c.done &&
        (e.cmd.Type == c.cat->Move.GroupStop.Type || e.cmd.Type == c.cat->Move.GroupInterrupt.Type)) {
        if (c.ss->fastStop > 0)
            --c.ss->fastStop;
        RL_Log(tag(__LINE__) + "GS or INT done -> fastStop decremented", kTm, RL_LOG_WARN, c.log);
    }
    const USInt newState = parallelState(c, mode, doneState, fresh);
    update(c, "parallel", c.id, newState, c.errorCode, c.warningCode, c.infoCode, c.rspLen);
    c.newState = newState;
}

void triggerCall(TaskCycle &c, UInt id)
{
    LRob_typeServerACREntry &e = c.acr->acrEntries[id];
    // The handler works on the entry itself, so nothing has to be copied back. Its outcome
    // replaces that of the iterated command in the shared record.
    callHandler(c, static_cast<USInt>(c.id), static_cast<USInt>(id), e, 0,
                e.cmd.ExecMode == EXEC_STOP || e.state == RL_SERVER_STATE_CMD_ABORT_REQUEST, 0,
                e.cmds.cmdPayloadBuffer.state == 1, 0, 0, 1, &e.cmdMemory);
}

void listenerPoll(TaskCycle &c)
{
    // Walks the whole register by id, not the order list, and runs once for each command that gets
    // this far in processCommand, so a listener can be polled several times in a run.
    for (UInt id = 1; id <= RL_SERVER_NUMBER_OF_ACR_ENTRIES; ++id) {
        LRob_typeServerACREntry &e = c.acr->acrEntries[id];
        const USInt mode = e.cmd.ExecMode;
        // A task that an event has made ACTIVE needs further calls to go on. WaitForTrigger is
        // left out of this polling, while stop commands are polled in whatever state they are.
        const bool polled = (mode == EXEC_PAR_TASK && e.state == RL_SERVER_STATE_CMD_ACTIVE &&
                             e.cmd.Type != c.cat->Trigger.WaitForTrigger.Type) ||
                            mode == EXEC_STOP;
        if (e.trigger.cmdHeader.ListenerID == 0 || !polled)
            continue;
        triggerCall(c, id);
        const USInt newState =
            parallelState(c, mode, mode == EXEC_PAR_TASK ? RL_SERVER_STATE_CMD_ACTIVE : 0, e.state);
        update(c, "listener poll", id, newState, c.errorCode, c.warningCode, c.infoCode, c.rspLen);
    }
}

void emitterPoll(TaskCycle &c)
{
    for (UInt id = 1; id <= RL_SERVER_NUMBER_OF_ACR_ENTRIES; ++id) {
        LRob_typeServerACREntry &e = c.acr->acrEntries[id];
        // Motions are left out because runActiveCommand emits their event when they start.
        if (!isEmitter(e) || e.state == RL_SERVER_STATE_CMD_EMPTY || isFinal(e.state) || isMotion(e.cmd.Type))
            continue;
        // A command that both listens and emits is polled after an event has activated it, not
        // before.
        if (e.trigger.cmdHeader.ListenerID != 0 && e.state != RL_SERVER_STATE_CMD_ACTIVE)
            continue;
        triggerCall(c, id);
        e.cmds.cmdPayloadBuffer.state = RL_SERVER_STATE_MSG_PROCESSED;
        const USInt mode = e.cmd.ExecMode;
        // In the modes not named below, done yields no new state. EXEC_PAR_TRIG_MUL goes back to
        // BUFFERD and can thus fire again.
        USInt doneState = 0;
        if (mode == EXEC_PAR_TRIG_MUL)
            doneState = RL_SERVER_STATE_CMD_BUFFERD;
        else if (mode == EXEC_PAR || mode == EXEC_STOP)
            doneState = RL_SERVER_STATE_CMD_DONE;
        update(c, "emitter poll", id, parallelState(c, mode, doneState, e.state), c.errorCode, c.warningCode,
               c.infoCode, c.rspLen);
    }
}

void eventActions(TaskCycle &c)
{
    LRob_typeTriggerSystem &t = c.ss->triggerSystem;
    // Actions may emit again: one pass takes at most as many events as the
    // queue holds, so that two actions triggering each other cannot hold
    // the cycle.
    for (int taken = 0; t.eventBuffer[0].emitterID != 0 && taken < 50; ++taken) {
        // Event and origin are copied first, because the actions called below may write to the
        // queue.
        const SInt event = t.eventBuffer[0].emitterID;
        const USInt origin = t.eventBuffer[0].acrID;
        bool invoked = false;
        for (UInt id = 1; id <= RL_SERVER_NUMBER_OF_ACR_ENTRIES; ++id) {
            LRob_typeServerACREntry &e = c.acr->acrEntries[id];
            if (e.trigger.cmdHeader.ListenerID != event)
                continue;
            const USInt mode = e.cmd.ExecMode;
            const bool modeTakes = mode == EXEC_PAR || mode == EXEC_PAR_TRIG_MUL || mode == EXEC_PAR_TASK ||
                                   isPrimaryMode(mode);
            // A waiting listener and one already ACTIVE both take the event; a finished or
            // interrupted one counts it as missed.
            const bool stateTakes = e.state == RL_SERVER_STATE_CMD_BUFFERD || e.state == RL_SERVER_STATE_CMD_ACTIVE;
            if (modeTakes && stateTakes) {
                invoked = true;
                // Counted before the call and the update, so the response going out for this
                // invocation already holds the new number and its origin.
                ++e.trigger.rspHeader.InvocationCounter;
                e.trigger.rspHeader.OriginID = origin;
                RL_Log(tag(__LINE__) + "calling action for eventID: " + str_int_to_char(event), "{trigger}",
                       RL_LOG_DEBUG, c.log);
                triggerCall(c, id);
                USInt doneState = RL_SERVER_STATE_CMD_DONE;
                if (mode == EXEC_PAR_TRIG_MUL)
                    doneState = RL_SERVER_STATE_CMD_BUFFERD;
                else if (mode == EXEC_PAR_TASK)
                    doneState = RL_SERVER_STATE_CMD_ACTIVE;
                update(c, "event action", id, parallelState(c, mode, doneState, e.state), c.errorCode,
                       c.warningCode, c.infoCode, c.rspLen);
            } else {
                ++e.trigger.rspHeader.MissedInvocationCounter;
                RL_Log(tag(__LINE__) + "missed action invocation for eventID: " + str_int_to_char(event) +
                           ". the action is already running. cmdID: " + str_int_to_char(id),
                       "{trigger}", RL_LOG_DEBUG, c.log);
            }
        }
        // The state of the emitting command is passed back unchanged, so it just gains the
        // warning. The range check is needed because the origin is used as an index.
        if (!invoked && origin >= 1 && origin <= RL_SERVER_NUMBER_OF_ACR_ENTRIES)
            RL_ServerUpdateCmd("event without listener", origin, c.acr->acrEntries[origin].state, 0,
                               WARN_NO_LISTENER_TOOK_EVENT, 0, c.rsp, 0, c.acr, c.log);
        // The event is removed after its actions have run, so events they appended move up with
        // the rest. Of the 50 places 49 are shifted, and the last is zeroed because an emitter of
        // 0 marks the end of the queue.
        memmove(&t.eventBuffer[0], &t.eventBuffer[1], sizeof t.eventBuffer[0] * 49);
        t.eventBuffer[49].emitterID = 0;
        t.eventBuffer[49].acrID = 0;
    }
}

// The steps of one listed command; false when the cycle has to end at once.
bool processCommand(TaskCycle &c)
{
    LRob_typeSequencing &s = seq(c);
    LRob_typeServerACREntry &e = c.acr->acrEntries[c.id];
    // A snapshot for the decisions below. Where a step changes the state of the entry, w.state is
    // brought up to date by hand.
    LRob_typeServerACREntry w = e;
    c.errorCode = c.warningCode = c.infoCode = 0;
    c.newState = 0;
    const bool magic = isMagic(c, w.cmd.Type);

    if (w.state == RL_SERVER_STATE_CMD_EMPTY) {
        // The check runs once, on entry to the register. A command already admitted is not tested
        // again when others arrive.
        const Word code = triggerCompatibility(c, w);
        if (code != 0) {
            refuse(c, code);
            return true;
        }
        update(c, "admitted", c.id, RL_SERVER_STATE_CMD_BUFFERD, 0, 0, 0, 0);
        w.state = e.state;
    }
    if (w.cmd.ExecMode > EXEC_STOP) {
        refuse(c, ERR_INVALID_EXEC_MODE);
        return true;
    }
    const UInt enableType = c.cat->General.EnableRobot.Type;
    const UInt enableOwner = c.ss->taskManager.singleInstanceCMDs.enableRobot;
    // The first enable command owns the function until it ends; the owner itself passes in its
    // later runs.
    if (w.cmd.Type == enableType && enableOwner != 0 && enableOwner != c.id) {
        refuse(c, ERR_ONLY_ONE_INSTANCE);
        return true;
    }
    if (w.cmds.cmdPayloadBuffer.state == 1) {
        // A new payload is first run with validation set and no other request. Its state stays 1,
        // so the real run still sees the data as changed.
        callHandler(c, c.id, c.id, e, 1, 0, 0, 0, 0, 0, 0, &e.cmdMemory);
        if (c.error) {
            // A command that has not started can simply fail. One that is already under way gets
            // an abort request instead, so that its handler can end it in order.
            if (e.state == RL_SERVER_STATE_CMD_BUFFERD) {
                update(c, "parameter check failed", c.id, RL_SERVER_STATE_CMD_ERROR, c.errorCode, c.warningCode,
                       c.infoCode, 0);
                return true;
            }
            update(c, "parameter update failed", c.id, RL_SERVER_STATE_CMD_ABORT_REQUEST, c.errorCode,
                   c.warningCode, c.infoCode, 0);
            w.state = e.state;
        }
    }

    // Sequence admission and sequence change.
    if (!sequenceAdmission(c, w, magic))
        return true;
    // With no listed command this step is not reached, so a requested change waits until there is
    // one.
    if (s.sequence.activeSequence != s.sequence.activeSequenceChangeRequest) {
        if (!sequenceChange(c))
            return false;
    } else {
        s.sequence.sequenceChangeRequestRe = 0;
    }
    // A primary command has arrived while the secondary sequence is active, so the primary one is
    // no longer idle. Dropping the mark leaves it interrupted on return, and the new command does
    // not start by itself.
    if (s.sequence.idleWhenGoingBackToPrimarySequence && s.sequence.activeSequence == 1 &&
        isPrimaryMode(w.cmd.ExecMode)) {
        s.sequence.idleWhenGoingBackToPrimarySequence = 0;
        RL_Log(tag(__LINE__) + "prim seq CMD received while in sec seq. setting state to INTERRUPTED when going back "
                               "to primary",
               kTm, RL_LOG_WARN, c.log);
        return true;
    }
    if (magic && c.ss->taskManager.magic.cmdID == 0 && !magicStart(c, w))
        return true;

    // Sequence membership.
    const USInt sq = s.sequence.activeSequence;
    const bool pausePrimary = sq == 1 && isPrimaryMode(w.cmd.ExecMode);
    // The last condition keeps the holder of the active slot in the sequence whatever its mode is.
    const bool belongs = (isPrimaryMode(w.cmd.ExecMode) && sq == 0) || (isSecondaryMode(w.cmd.ExecMode) && sq == 1) ||
                         s.sequence.activeCMD[sq] == static_cast<Int>(c.id);
    if (belongs) {
        ++c.seqCmdCount;
        if (seqState(c) == RL_SERVER_STATE_RA_SEQ_IDLE) {
            // Only external automatic mode without single step starts running by itself. In other
            // cases the sequence leaves idle into the interruption and has to be continued.
            const bool autoRun = c.ss->operationMode == RL_OP_MODE_AUTO_EXT && !c.ss->sequenceExecutionSingleStep;
            transaction(c, autoRun ? RL_SERVER_TR_RA_SEQ_CMDS_IN_SEQUENCE : RL_SERVER_TR_RA_SEQ_INTERRUPT);
            RL_Log("opmode:" + str_int_to_char(c.ss->operationMode) +
                       ";exsinglestep:" + str_int_to_char(c.ss->sequenceExecutionSingleStep) +
                       ";faststop:" + str_int_to_char(c.ss->fastStop),
                   "CMD", RL_LOG_INFO);
        }
        // After a change in this run the command is counted but not run, so the sequence is not
        // taken for empty.
        if (!c.skipSeq) {
            if (w.cmd.ExecMode == EXEC_PRIM_ABORT || w.cmd.ExecMode == EXEC_SEC_ABORT) {
                USInt toStop = 0;
                RL_Server_SequenceAbortCMDHelper(sq == 1, c.id, 1, 0, 0, &toStop, c.acr, c.log);
                RobotSimData *sheet = RobotSimData::instance();
                // The group stop is called when the helper reports at least one command to stop,
                // not for an aborting command that finds nothing before it.
                if (toStop > 0 && sheet->m_open_interface && sheet->m_group_stop != nullptr) {
                    RL_Log("execute_mode-stop", "APPLOG", RL_LOG_INFO);
                    callGroupCallback(sheet->m_group_stop);
                }
            }
            activeSequenceCommand(c, magic);
        }
    } else if (pausePrimary && w.state == RL_SERVER_STATE_CMD_ACTIVE) {
        // The interrupt request is forced to 1 here. Until the handler reports the interruption,
        // the primary command stays ACTIVE and is asked again in the next run.
        callHandler(c, c.id, c.id, e, 0, w.cmd.ExecMode == EXEC_STOP || w.state == RL_SERVER_STATE_CMD_ABORT_REQUEST,
                    1, 0, 0, s.path.leftCMDid == static_cast<Int>(c.id), 0, &e.cmdMemory);
        if (c.interrupted) {
            update(c, "interrupted by secondary sequence", c.id, RL_SERVER_STATE_CMD_INTERRUPTED, c.errorCode,
                   c.warningCode, c.infoCode, c.rspLen);
            c.newState = RL_SERVER_STATE_CMD_INTERRUPTED;
        }
    }

    parallelExecution(c);

    if (w.cmd.Type == c.cat->Internal.ExchangeConfiguration.Type &&
        (c.newState == RL_SERVER_STATE_CMD_ACTIVE || c.newState == RL_SERVER_STATE_CMD_DONE))
        exchangeConfigurationCalled = 1;
    // A state of 0 or an unfinished one renews the claim; a final state releases it for another
    // enable command.
    if (w.cmd.Type == enableType)
        c.ss->taskManager.singleInstanceCMDs.enableRobot = isFinal(c.newState) ? 0 : c.id;

    // These three come last because they overwrite the outcome fields. The emitters are polled
    // before the events are handled, so an event raised by a poll is served in the same pass.
    listenerPoll(c);
    emitterPoll(c);
    eventActions(c);
    return true;
}

// A pose as a transform: rotation Rz(rz) Ry(ry) Rx(rx), angles in degrees;
// the kit takes and gives the Z-Y-X angles Z first.
matrix4 poseTransform(Real x, Real y, Real z, Real rx, Real ry, Real rz)
{
    // The angle order is turned round here: RX, RY, RZ are passed as RZ, RY, RX.
    return cs_define_zyxeul(vector6(x, y, z, rz, ry, rx));
}

matrix4 toolTransform(const TaskCycle &c, UInt no)
{
    const LRob_typeServerRobotToolDataValues t = toolRecord(c, no);
    return poseTransform(t.X, t.Y, t.Z, t.RX, t.RY, t.RZ);
}

matrix4 frameTransform(const TaskCycle &c, UInt no)
{
    const LRob_typeServerRobotFrameDataValues f = frameRecord(c, no);
    return poseTransform(f.X, f.Y, f.Z, f.RX, f.RY, f.RZ);
}

void reportedPosition(const TaskCycle &c, USInt toolNo, USInt frameNo, LRob_typeServerRobotShortCartesianPosition *out)
{
    // The measured pose is that of the current tool in the current frame, and it is the answer
    // unless both requested numbers are valid and at least one differs.
    const LRob_typeServerRobotShortCartesianPosition &p = c.robot->currentPos.Cartesian.Position;
    *out = p;
    const USInt curTool = c.ss->mostRecentActiveToolNo;
    const USInt curFrame = c.ss->mostRecentActiveFrameNo;
    if (toolNo == REPORT_CURRENT || frameNo == REPORT_CURRENT || (toolNo == curTool && frameNo == curFrame))
        return;
    // Taking out the current tool and frame gives the flange in base coordinates. With unrotated
    // frames, zero tools, current frame at X 100 and position X 50, the base value is 150; in a
    // requested frame at X 30 the result is 120.
    const matrix4 base =
        frameTransform(c, curFrame) * poseTransform(p.X, p.Y, p.Z, p.RX, p.RY, p.RZ) * toolTransform(c, curTool).inv();
    vector6 v = (frameTransform(c, frameNo).inv() * base * toolTransform(c, toolNo)).trans2v6(EULER_ANGLE_TYPE_ZYX);
    out->X = static_cast<Real>(v.v1);
    out->Y = static_cast<Real>(v.v2);
    out->Z = static_cast<Real>(v.v3);
    // The angles come back Z first, so v4 is RZ and v6 is RX. Swapping them would exchange the two
    // rotations.
    out->RX = static_cast<Real>(v.v6);
    out->RY = static_cast<Real>(v.v5);
    out->RZ = static_cast<Real>(v.v4);
}

void endOfCycle(TaskCycle &c)
{
    LRob_typeSequencing &s = seq(c);
    LRob_typeSystemState *ss = c.ss;
    const UInt n = c.listPos;
    // From here on an ended command counts as an empty slot, on which the completion of the
    // interruption below depends.
    if (activeOf(c) == -1)
        setActive(c, 0);
    if (exchangeConfigurationCalled && !ss->mandatoryCMDs.exchangeConfig) {
        ss->mandatoryCMDs.exchangeConfig = 1;
        RL_Log(tag(__LINE__) + "exchange config has been called. Enable robot is possible now", "TM", RL_LOG_INFO,
               c.log);
    }
    // Sent once when the count passes 40 and rearmed when it is back at 40 or below.
    if (n > ACR_ALMOST_FULL_COUNT) {
        if (!ss->taskManager.acr.statACRFullWarningSent)
            RL_AlarmMessageRiWarning("The ACR is almost full. Filling it completely disables the robot. Make sure to "
                                     "limit the number of commands in the system",
                                     WARN_ACR_ALMOST_FULL, c.log, &ss->alarmMessageLog);
        ss->taskManager.acr.statACRFullWarningSent = 1;
    } else {
        ss->taskManager.acr.statACRFullWarningSent = 0;
    }
    if (n >= RL_SERVER_NUMBER_OF_ACR_ENTRIES)
        RL_AlarmMessageRiError("ACR full, no free entry", ERR_ACR_FULL, c.log, &ss->alarmMessageLog);

    // The pending flags are derived anew from the message log in each run, so an error counts as
    // pending for as long as its entry is there.
    for (const LRob_typeServerAlarmMessageLogEntry &entry : ss->alarmMessageLog.messageEntries) {
        const SInt sev = entry.message.Severity;
        if (sev != RL_LOG_ERROR && sev != RL_LOG_FATAL)
            continue;
        if (sev == RL_LOG_ERROR)
            c.pendingError = 1;
        else
            c.pendingFatalError = 1;
        if (!pendingErrorLogged)
            RL_Log(tag(__LINE__) +
                       (sev == RL_LOG_ERROR ? "tempPendingErrorFound. LogLevel activated. Current Log Level:"
                                            : "tempPendingFatalErrorFound. LogLevel activated. Current Log Level:") +
                       str_int_to_char(ss->clientLogLevel) + ", Pending Error ID: " +
                       std::to_string(static_cast<unsigned long>(entry.message.ErrorCode)),
                   "task manager", 0, c.log);
    }
    if (c.pendingError || c.pendingFatalError) {
        transaction(c, RL_SERVER_TR_RA_POWER_ERROR);
        if (!pendingErrorLogged) {
            pendingErrorLogged = 1;
            RL_Log(tag(__LINE__) + "Error Found. Disable CMD will be sent", "task manager", 0, c.log);
        }
    } else if (ss->state.rcPowerState == RL_SERVER_STATE_RA_POWER_ENABLING) {
        pendingErrorLogged = 0;
    }

    // The sequence is reported empty when no listed command belonged to it. Interrupted and
    // stopping states are excluded so that they are not ended this way.
    const USInt st = seqState(c);
    if (c.seqCmdCount == 0 && st != RL_SERVER_STATE_RA_SEQ_IDLE && st != RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE &&
        st != RL_SERVER_STATE_RA_SEQ_INTERRUPTING && st != RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP)
        transaction(c, RL_SERVER_TR_RA_SEQ_SEQUENCE_EMPTY);

    const LRob_typeServerRobotShortCartesianPosition &cur = c.robot->currentPos.Cartesian.Position;
    const LRob_typeServerRobotShortCartesianPosition &left = s.path.leavingPos.Position;
    // The tolerance is 2 on either side: X moving from 100 to 102 still counts as in place, 102.5
    // does not. Without a recorded position nothing has been left.
    s.path.isLeft = s.path.hasLeavingPos && (fabsf(cur.X - left.X) > 2.0f || fabsf(cur.Y - left.Y) > 2.0f ||
                                             fabsf(cur.Z - left.Z) > 2.0f || fabsf(cur.RY - left.RY) > 2.0f);

    const Int a = s.sequence.activeCMD[s.sequence.activeSequence];
    // The state is read again because the transitions above may have changed it. An interruption
    // is complete when the slot is empty or its command has reached INTERRUPTED.
    if (seqState(c) == RL_SERVER_STATE_RA_SEQ_INTERRUPTING &&
        (a == 0 || (a > 0 && a <= RL_SERVER_NUMBER_OF_ACR_ENTRIES &&
                    c.acr->acrEntries[a].state == RL_SERVER_STATE_CMD_INTERRUPTED))) {
        transaction(c, RL_SERVER_TR_RA_SEQ_INTERRUPT_COMPLETED);
        RL_Log("GGFLAG-7", "CMD", RL_LOG_INFO);
    }

    auto &bits = c.cyclicState->StatusDWord;
    const USInt sqNow = seqState(c);
    bits.primarySequencePaused = s.sequence.activeCMD[0] > 0 &&
                                 (s.sequence.activeSequence == 1 || sqNow == RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE);
    // Also set when no leaving position is recorded.
    bits.inPrimaryPos = !s.path.isLeft;
    bits.secondarySequenceActive = s.sequence.activeSequence == 1;
    bits.errorPending = c.pendingError || c.pendingFatalError;
    bits.restartInProgress = 0;
    bits.constantVelocity = 1;
    bits.enabled = ss->state.rcPowerState == RL_SERVER_STATE_RA_POWER_ENABLED;
    // A running jog shows as executing even when the sequence itself is interrupted, and the
    // interrupted bit below is held back accordingly.
    bits.executing = sqNow == RL_SERVER_STATE_RA_SEQ_EXECUTING || c.jogEnabled;
    bits.interrupted = sqNow == RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE && !c.jogEnabled;
    // The mode is sent as three binary digits, lowest first: a value of 5 gives 1, 0, 1.
    bits.opMode_0 = ss->operationMode & 1;
    bits.opMode_1 = (ss->operationMode >> 1) & 1;
    bits.opMode_2 = (ss->operationMode >> 2) & 1;

    auto &out = c.optionalCyclic->ServerToClient;
    const auto &req = c.optionalCyclic->ClientToServer.AutoReceiveCartesianPos.Data.CoordinateSystem;
    // A number from 0 to 19 is used as asked and 255 selects the current one. Another value such
    // as 25 becomes 255 in the answer, and reportedPosition then returns the pose without
    // conversion.
    auto pick = [](USInt requested, USInt current) -> USInt {
        if (requested < POSE_TABLE_SIZE)
            return requested;
        return requested == REPORT_CURRENT ? current : static_cast<USInt>(REPORT_CURRENT);
    };
    const USInt frameNo = pick(req.FrameNo, ss->mostRecentActiveFrameNo);
    const USInt toolNo = pick(req.ToolNo, ss->mostRecentActiveToolNo);
    out.ReceiveCartesianPos.Data.CoordinateSystem.FrameNo = frameNo;
    out.ReceiveCartesianPos.Data.CoordinateSystem.ToolNo = toolNo;
    out.ReceiveCartesianPos.Data.CurrentCoordinateSystem.ToolNo = ss->mostRecentActiveToolNo;
    out.ReceiveCartesianPos.Data.CurrentCoordinateSystem.FrameNo = ss->mostRecentActiveFrameNo;
    LRob_typeServerRobotShortCartesianPosition pos;
    reportedPosition(c, toolNo, frameNo, &pos);
    out.ReceiveCartesianPos.Data.Position = pos;
    out.ReceiveExtendedCartesianPos.Data.Position = c.robot->currentPos.Cartesian.ExtendedPosition;
    out.ReceiveJointPos.Data.Joint = c.robot->currentPos.Joint.Joint;
    out.ReceiveExtendedJointPos.Data.ExtendedJoint = c.robot->currentPos.Joint.ExtendedJoint;

    c.seqCmdCount = 0;
    c.preBufferAllowed = 1;
}

void fastStopCheck(TaskCycle &c)
{
    const USInt st = seqState(c);
    // Placed before the list is walked, so the commands of this run already see the interruption.
    // States that are idle, interrupted or on the way there need no further request.
    if (c.ss->fastStop != 0 && st != RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE &&
        st != RL_SERVER_STATE_RA_SEQ_INTERRUPTING && st != RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP &&
        st != RL_SERVER_STATE_RA_SEQ_IDLE) {
        RL_Log(tag(__LINE__) + "fastStop received. Interrupting", kTm, RL_LOG_WARN, c.log);
        transaction(c, RL_SERVER_TR_RA_SEQ_INTERRUPT);
    }
}

}  // namespace

void RL_RobotTaskManager(LRob_typeServerTelegramHeaderCyclicState *cyclicState, LRob_typeServerACR *acr,
                         LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic, Sim_Robot *instSim_Robot,
                         RL_PathPlanner *instPathPlanner, LRob_typeSystemState *systemState,
                         LRob_typePersistentData *persistentData, LRob_typeLogging *loggingDB)
{
    TaskCycle c;
    // Zeroing starts the run with clear flags and an empty response; skipSeq and jogEnabled rely
    // on it, as nothing else resets them.
    memset(static_cast<void *>(&c), 0, sizeof c);
    c.cyclicState = cyclicState;
    c.acr = acr;
    c.optionalCyclic = optionalCyclic;
    c.robot = instSim_Robot;
    c.planner = instPathPlanner;
    c.ss = systemState;
    c.pd = persistentData;
    c.log = loggingDB;
    c.cat = &RL_getAxesGroupParameter()->CMD;

    // Has to come before the loop, which takes both its order and its end from this list.
    RL_ServerGenCmdExecOrderList(acr);
    c.seqCmdCount = 0;
    c.preBufferAllowed = 1;
    fastStopCheck(c);
    for (c.listPos = 0; c.listPos < RL_ACR_LIST_LENGTH; ++c.listPos) {
        c.id = acr->executionOrderList.CMD[c.listPos];
        // A 0 ends the list, whereas an id beyond the register is skipped so that it is never used
        // as an index.
        if (c.id == 0)
            break;
        if (c.id > RL_SERVER_NUMBER_OF_ACR_ENTRIES)
            continue;
        if (!processCommand(c))
            return;
    }
    endOfCycle(c);
}

void RL_TaskManagerResetForTest(void)
{
    // Brings back the start values of the process-wide flags and the regular dispatcher. The
    // system state and the register belong to the caller and are not touched.
    exchangeConfigurationCalled = 0;
    pendingErrorLogged = 0;
    RL_TaskManagerHandler = RL_Server_Task;
}

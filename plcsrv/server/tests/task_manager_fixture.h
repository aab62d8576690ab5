/*
 * Runs RL_RobotTaskManager one cycle at a time over entries that a test fills by hand. SetUp
 * points RL_TaskManagerHandler at scriptedTask, which records the call in taskCalls() and then
 * answers from the script stored under the command ID, or forwards to RL_Server_Task. A test calls
 * put(), adjusts the returned entry, calls cycle(), and reads entry states or callsOf(). Scripts
 * and recorded calls are statics outside the fixture object, so SetUp clears both before a test
 * uses them.
 */
#ifndef PLCSRV_SERVER_TESTS_TASK_MANAGER_FIXTURE_H
#define PLCSRV_SERVER_TESTS_TASK_MANAGER_FIXTURE_H

// The task manager over a register built by hand: commands put in as the
// transport leaves them, one cycle as the network cycle runs it, and a
// scripted handler in front of the dispatcher for the IDs a test names
// (all other IDs reach the real handlers).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv/server/task_manager.h"
#include "server_fixture.h"

enum CallKind { CALL_VALIDATE, CALL_ADD, CALL_RUN, CALL_TRIGGER };

// One handler call as the task manager made it.
struct TaskCall {
    // Scripts and callsOf() go by cmdID. In a trigger context cmdIDD can differ from it: it is
    // then the command the manager's loop stands on.
    USInt cmdIDD, cmdID;
    CallKind kind;
    Bool abort, interrupt, changed, resume;
    // Copy of activeCMD[0] at the moment of the call, so a test can see values that are gone by
    // the end of the cycle, such as -1.
    Int activePrimary;
};

// What a scripted handler reports.
struct Report {
    // The order of the fields matters: test rows fill a Report by position, so in {0, 0, 0, 1,
    // ...} the fourth value is aborted.
    Bool active = 0, done = 0, error = 0, aborted = 0, interrupted = 0;
    Word errorCode = 0, warningCode = 0, infoCode = 0;
};
inline Report reportActive()
{
    Report r;
    r.active = 1;
    return r;
}
inline Report reportDone()
{
    Report r;
    r.done = 1;
    return r;
}
inline Report reportError(Word code)
{
    Report r;
    r.error = 1;
    r.errorCode = code;
    return r;
}

using Script = std::function<Report(const TaskCall &)>;

inline std::map<USInt, Script> &taskScripts()
{
    static std::map<USInt, Script> scripts;
    return scripts;
}
inline std::vector<TaskCall> &taskCalls()
{
    static std::vector<TaskCall> calls;
    return calls;
}

inline void scriptedTask(USInt cmdIDD, Byte *cmdData, UInt cmdType, Bool validateParameters, Bool abortRequest,
                         Bool interruptRequest, Bool dataChanged, Bool bootstrapping, Bool resumeMotion, USInt cmdID,
                         Bool isTriggerContext, Byte *rspData, UInt *rspDataLength, Bool *active, Bool *done,
                         Bool *error, Bool *aborted, Bool *interrupted, Word *errorCode, Word *warningCode,
                         Word *infoCode, Sim_Robot *instSimRobot, LRob_typeSystemState *systemState,
                         RL_PathPlanner *instPathPlanner, LRob_typePersistentData *persistentData,
                         LRob_typeLogging *logging, LRob_typeSequencing *sequencing,
                         LRob_typeAlarmMessageLog *alarmMessageLog, LRob_typeServerAcrCmdMemory *cmdMemory,
                         LRob_typeServerACR *acr, LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic)
{
    TaskCall call;
    call.cmdIDD = cmdIDD;
    call.cmdID = cmdID;
    // The order of the tests decides when several flags are set: a trigger call that also has
    // bootstrapping set is recorded as CALL_TRIGGER, not CALL_ADD.
    call.kind = validateParameters ? CALL_VALIDATE
                : isTriggerContext ? CALL_TRIGGER
                : bootstrapping    ? CALL_ADD
                                   : CALL_RUN;
    call.abort = abortRequest;
    call.interrupt = interruptRequest;
    call.changed = dataChanged;
    call.resume = resumeMotion;
    call.activePrimary = sequencing->sequence.activeCMD[0];
    // Recorded before the script lookup, so calls forwarded to the real handlers show up in
    // callsOf() too.
    taskCalls().push_back(call);
    auto it = taskScripts().find(cmdID);
    if (it == taskScripts().end()) {
        RL_Server_Task(cmdIDD, cmdData, cmdType, validateParameters, abortRequest, interruptRequest, dataChanged,
                       bootstrapping, resumeMotion, cmdID, isTriggerContext, rspData, rspDataLength, active, done,
                       error, aborted, interrupted, errorCode, warningCode, infoCode, instSimRobot, systemState,
                       instPathPlanner, persistentData, logging, sequencing, alarmMessageLog, cmdMemory, acr,
                       optionalCyclic);
        return;
    }
    const Report r = it->second(call);
    *active = r.active;
    *done = r.done;
    *error = r.error;
    *aborted = r.aborted;
    *interrupted = r.interrupted;
    *errorCode = r.errorCode;
    *warningCode = r.warningCode;
    *infoCode = r.infoCode;
    *rspDataLength = 0;
}

// Command type codes of the catalogue used by the tests.
enum {
    T_ENABLE = 1000,
    T_SET_SEQUENCE = 1004,
    T_GROUP_INTERRUPT = 2002,
    T_GROUP_STOP = 2003,
    T_JOG = 2100,
    T_MOVE_AXES = 2101,
    T_MOVE_LIN = 2103,
    T_RETURN = 2104,
    T_SET_TRIGGER_MOTION = 3003,
    T_WAIT_FOR_TRIGGER = 3006,
    T_CALL_SUBPROGRAM = 7001,
    T_WAIT_TIME = 7005,
    T_EXCHANGE = 9000,
};

class TaskManagerTest : public ServerTest {
public:  // table rows drive the fixture
    void SetUp() override
    {
        ServerTest::SetUp();
        taskScripts().clear();
        taskCalls().clear();
        // Comes after the base SetUp and the clearing, so the first recorded call belongs to this
        // test.
        RL_TaskManagerHandler = scriptedTask;
        ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_IDLE;
        ss().state.rcPowerState = RL_SERVER_STATE_RA_POWER_ENABLED;
    }
    void TearDown() override
    {
        // The handler is a global, so it has to be put back for tests that expect the real one.
        // The scripts go as well, because many capture local variables of the test by reference.
        RL_TaskManagerHandler = RL_Server_Task;
        taskScripts().clear();
        ServerTest::TearDown();
    }

    LRob_typeSystemState &ss() { return sheet->statSystemState; }
    LRob_typeSequencing &seqs() { return sheet->statSystemState.taskManager.sequencing; }
    LRob_typeServerACREntry &entry(USInt id) { return sheet->statAcr.acrEntries[id]; }
    USInt state(USInt id) { return sheet->statAcr.acrEntries[id].state; }

    // A command as the transport decodes it: state EMPTY, a waiting payload
    // and the next order number.
    LRob_typeServerACREntry &put(USInt id, UInt type, USInt mode, Script script = nullptr)
    {
        LRob_typeServerACREntry &e = entry(id);
        // Wipes state, alarms and trigger header of an earlier command under this ID. Set trigger
        // IDs on the returned reference after put() and before the next cycle.
        memset(static_cast<void *>(&e), 0, sizeof e);
        e.cmd.Type = type;
        e.cmd.ExecMode = mode;
        e.cmds.cmdPayloadBuffer.state = RL_SERVER_STATE_MSG_CREATED;
        e.cmds.cmdPayloadBuffer.orderNumber[1] = ++order;
        // The type also leads the payload, high byte first: 2101 is 0x0835, so data[0] is 0x08 and
        // data[1] is 0x35.
        e.cmds.cmdPayloadBuffer.data[0] = static_cast<Byte>(type >> 8);
        e.cmds.cmdPayloadBuffer.data[1] = static_cast<Byte>(type);
        // Without a script nothing is stored or removed, so a script set earlier for this ID stays
        // in force.
        if (script)
            taskScripts()[id] = script;
        return e;
    }
    // A scripted command that reports the same every call.
    LRob_typeServerACREntry &put(USInt id, UInt type, USInt mode, Report r)
    {
        return put(id, type, mode, [r](const TaskCall &) { return r; });
    }

    void cycle()
    {
        RL_DataLockScope lock;
        RL_RobotTaskManager(&sheet->statCyclic.ServerToClient.state, &sheet->statAcr, &sheet->statOptionalCyclic,
                            robot, planner, &sheet->statSystemState, &sheet->statPersistentData,
                            &sheet->statLoggingDB);
    }
    void cycles(int n)
    {
        for (int i = 0; i < n; ++i)
            cycle();
    }

    std::vector<TaskCall> callsOf(USInt id, CallKind kind) const
    {
        // Keeps the order in which the manager made the calls.
        std::vector<TaskCall> out;
        for (const TaskCall &c : taskCalls())
            if (c.cmdID == id && c.kind == kind)
                out.push_back(c);
        return out;
    }
    std::vector<Word> alarmCodes() const
    {
        std::vector<Word> codes;
        for (const auto &e : sheet->statSystemState.alarmMessageLog.messageEntries)
            if (e.message.MsgType != 0)
                codes.push_back(static_cast<Word>(e.message.ErrorCode));
        return codes;
    }
    int countLog(const std::string &text)
    {
        // Pops the lines it reads, so a second call counts only what was logged since.
        int n = 0;
        for (std::string line = RL_LogPop(); !line.empty(); line = RL_LogPop())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }

    // SetUp leaves this alone: tests that rebuild the fixture for a new row keep counting upwards.
    UDInt order = 0;
};

enum {
    M_PRIM = 0,
    M_PRIM_ABORT = 1,
    M_PAR = 2,
    M_PAR_TASK = 3,
    M_PAR_TRIG_MUL = 5,
    M_SEC = 7,
    M_STOP = 9,
};

#endif

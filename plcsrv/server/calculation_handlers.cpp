// The position calculations answer the request's own numbers: the robot
// side keeps no kinematics model of its own here. Frame and tool teaching
// gather positions and answer their sums with fixed error figures.

#include "plcsrv/server/calculation_handlers.h"

#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/task_manager.h"

namespace {

enum { STORED_ENTRIES = 20 };
enum {
    ALARM_FRAME_NO = 0x8D08,
    ALARM_TOOL_NO = 0x8D35,
    ALARM_REFERENCE_FRAME = 0x8D88,
    ALARM_TEACH_MODE = 0x8D69,
    ALARM_INDEX_BEYOND = 0x8C65,
    ALARM_COMPLETE_MISMATCH = 0x8C66,
    ALARM_MEMORY_IN_USE = 0x8FFF,
    INFO_ABORTED_BY_NEXT = 0x6C06,
};
enum { STATE_ABORT_REQUEST = 6, EMPTY_RESPONSE = 221 };
enum { FRAME_POSITIONS_UBOUND = 3, TOOL_POSITIONS_UBOUND = 5 };

// Frame teach modes.
enum { MODE_THREE_POINT_FRAME = 0, MODE_FOUR_POINT_FRAME = 1, MODE_ONE_POINT_FRAME = 2 };
// Tool teach modes.
enum {
    MODE_TWO_POINT_PLUS_Z = 0,
    MODE_THREE_POINT = 1,
    MODE_FOUR_POINT = 2,
    MODE_FIVE_POINT = 3,
    MODE_SIX_POINT = 4,
    MODE_ABC_WORLD = 5,
    MODE_ABC_TWO_POINT = 6,
};

bool validFrame(USInt n, const LRob_typePersistentData *pd)
{
    return n < STORED_ENTRIES && pd->frames[n].isAvailable;
}

bool validTool(USInt n, const LRob_typePersistentData *pd)
{
    return n < STORED_ENTRIES && pd->tools[n].isAvailable;
}

// Frame then tool, the tool code winning.
UInt checkToolAndFrame(const LRob_typeServerRobotCoordinateSystemParameters &cs, const LRob_typePersistentData *pd)
{
    UInt code = 0;
    if (!validFrame(cs.FrameNo, pd))
        code = ALARM_FRAME_NO;
    if (!validTool(cs.ToolNo, pd))
        code = ALARM_TOOL_NO;
    return code;
}

// The outcome of the calculations; completed only matters to teaching.
void calculationOutcome(UInt alarmCode, Bool abortRequest, Bool interruptRequest, bool completed, Bool *active,
                        Bool *done, Bool *error, Bool *aborted, UInt *errorCode, Bool *interrupted)
{
    *error = alarmCode != 0;
    *errorCode = alarmCode;
    *aborted = abortRequest && !*error;
    *done = !*error && !*aborted && !interruptRequest && completed;
    *active = !*error && !*aborted && !interruptRequest && !*done;
    *interrupted = interruptRequest && !*error && !*aborted && !*done;
}

bool acts(UInt alarmCode, Bool validateParameters, Bool abortRequest, Bool interruptRequest)
{
    return alarmCode == 0 && !validateParameters && !abortRequest && !interruptRequest;
}

// The one-shot calculations: checks, then the response built from the
// request when the call acts.
template <typename Cmd, typename Rsp, typename Check, typename Build>
void oneShot(Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool interruptRequest, Bool *active,
             Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
             Bool *interrupted, Check check, Build build)
{
    const Cmd tempCmd = RL_HandlerDecode<Cmd>(cmdData);
    const UInt alarmCode = check(tempCmd);
    if (acts(alarmCode, validateParameters, abortRequest, interruptRequest)) {
        Rsp tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        build(tempCmd, &tempRsp);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    calculationOutcome(alarmCode, abortRequest, interruptRequest, true, active, done, error, aborted, errorCode,
                       interrupted);
}

}  // namespace

void RL_Server_CalculateCartesianPosition(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                          Bool interruptRequest, USInt, Bool *active, Bool *done, Bool *error,
                                          Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Word *,
                                          Bool *interrupted, LRob_typePersistentData *persistentData)
{
    typedef LRob_typeServerCmdCalculateCartesianPosition Cmd;
    typedef LRob_typeServerRspCalculateCartesianPosition Rsp;
    oneShot<Cmd, Rsp>(
        cmdData, validateParameters, abortRequest, interruptRequest, active, done, error, aborted, rspData,
        rspDataLen, errorCode, interrupted,
        [&](const Cmd &c) -> UInt {
            UInt code = 0;
            if (!validFrame(c.FrameNo, persistentData))
                code = ALARM_FRAME_NO;
            if (!validFrame(c.TargetFrameNo, persistentData))
                code = ALARM_FRAME_NO;
            return code;
        },
        [](const Cmd &c, Rsp *r) {
            r->TargetFrameNoReturn = c.TargetFrameNo;
            r->CartesianPositionReturn = c.CartesianPosition;
        });
}

void RL_Server_CalculateForwardKinematics(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                          Bool interruptRequest, USInt, Bool *active, Bool *done, Bool *error,
                                          Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Word *,
                                          Bool *interrupted, LRob_typePersistentData *persistentData)
{
    typedef LRob_typeServerCmdCalculateForwardKinematic Cmd;
    typedef LRob_typeServerRspCalculateForwardKinematic Rsp;
    oneShot<Cmd, Rsp>(
        cmdData, validateParameters, abortRequest, interruptRequest, active, done, error, aborted, rspData,
        rspDataLen, errorCode, interrupted,
        [&](const Cmd &c) { return checkToolAndFrame(c.CoordinateSystem, persistentData); },
        [](const Cmd &c, Rsp *r) {
            const LRob_typeServerRobotShortJointPosition &j = c.JointPosition.Joint;
            const LRob_typeServerRobotExtendedJointPosition &e = c.JointPosition.ExtendedJoint;
            LRob_typeServerRobotShortCartesianPosition &p = r->CartesianPosition.Position;
            LRob_typeServerRobotExtendedPosition &x = r->CartesianPosition.ExtendedPosition;
            r->CoordinateSystem = c.CoordinateSystem;
            p.X = j.J1;
            p.Y = j.J2;
            p.Z = j.J3;
            p.RX = j.J4;
            p.RY = j.J5;
            p.RZ = j.J6;
            p.E1 = j.E1;
            x.E2 = e.E2;
            x.E3 = e.E3;
            x.E4 = e.E4;
            x.E5 = e.E5;
            x.E6 = e.E6;
        });
}

void RL_Server_CalculateInverseKinematics(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                          Bool interruptRequest, USInt, Bool *active, Bool *done, Bool *error,
                                          Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Word *,
                                          Bool *interrupted, LRob_typePersistentData *persistentData)
{
    typedef LRob_typeServerCmdCalculateInverseKinematic Cmd;
    typedef LRob_typeServerRspCalculateInverseKinematic Rsp;
    oneShot<Cmd, Rsp>(
        cmdData, validateParameters, abortRequest, interruptRequest, active, done, error, aborted, rspData,
        rspDataLen, errorCode, interrupted,
        [&](const Cmd &c) { return checkToolAndFrame(c.CoordinateSystem, persistentData); },
        [](const Cmd &c, Rsp *r) {
            const LRob_typeServerRobotShortCartesianPosition &p = c.CartesianPosition.Position;
            const LRob_typeServerRobotExtendedPosition &x = c.CartesianPosition.ExtendedPosition;
            LRob_typeServerRobotShortJointPosition &j = r->JointPosition.Joint;
            LRob_typeServerRobotExtendedJointPosition &e = r->JointPosition.ExtendedJoint;
            j.J1 = p.X;
            j.J2 = p.Y;
            j.J3 = p.Z;
            j.J4 = p.RX;
            j.J5 = p.RY;
            j.J6 = p.RZ;
            j.E1 = p.E1;
            e.E2 = x.E2;
            e.E3 = x.E3;
            e.E4 = x.E4;
            e.E5 = x.E5;
            e.E6 = x.E6;
        });
}

void RL_Server_ShiftPosition(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                             Bool interruptRequest, USInt, Bool *active, Bool *done, Bool *error, Bool *aborted,
                             Byte *rspData, UInt *rspDataLen, UInt *errorCode, Word *, Bool *interrupted,
                             LRob_typePersistentData *persistentData)
{
    typedef LRob_typeServerCmdShiftPosition Cmd;
    typedef LRob_typeServerRspShiftPosition Rsp;
    oneShot<Cmd, Rsp>(
        cmdData, validateParameters, abortRequest, interruptRequest, active, done, error, aborted, rspData,
        rspDataLen, errorCode, interrupted,
        [&](const Cmd &c) -> UInt {
            UInt code = 0;
            if (!validFrame(c.TransformationParameter_1.Data.ReferenceFrame, persistentData))
                code = ALARM_FRAME_NO;
            if (!validFrame(c.TargetFrameNo, persistentData))
                code = ALARM_FRAME_NO;
            if (!validFrame(c.FrameNo, persistentData))
                code = ALARM_FRAME_NO;
            return code;
        },
        [](const Cmd &c, Rsp *r) { r->TransformedPosition = c.Position; });
}

namespace {

// Teaching memory: the owner mark and its positions.
template <size_t N>
struct TeachMemory {
    USInt *usedByCmdID;
    LRob_typeServerRobotCartesianPosition (*positions)[N];
};

// The steps shared by frame and tool teaching up to the stored position;
// true when the call stored one. *completed: the data set is complete.
template <size_t N>
bool teachStep(UInt *alarmCode, int required, USInt dataIndex, Bool dataComplete,
               const LRob_typeServerRobotCartesianPosition &position, USInt cmdID, TeachMemory<N> memory,
               Bool validateParameters, Bool abortRequest, Bool interruptRequest, bool *completed)
{
    if (required == 0)
        *alarmCode = ALARM_TEACH_MODE;
    if (*alarmCode == 0) {
        if (dataIndex > N - 1)
            *alarmCode = ALARM_INDEX_BEYOND;
        else if (dataComplete && dataIndex + 1 != required)
            *alarmCode = ALARM_COMPLETE_MISMATCH;
    }
    if (*alarmCode == 0) {
        if (*memory.usedByCmdID == 0)
            *memory.usedByCmdID = cmdID;
        else if (*memory.usedByCmdID != cmdID)
            *alarmCode = ALARM_MEMORY_IN_USE;
    } else if (*memory.usedByCmdID == cmdID) {
        // A refused command releases the memory it held.
        *memory.usedByCmdID = 0;
    }
    *completed = false;
    if (!acts(*alarmCode, validateParameters, abortRequest, interruptRequest))
        return false;
    (*memory.positions)[dataIndex] = position;
    if (dataComplete) {
        *completed = true;
        *memory.usedByCmdID = 0;
    }
    return true;
}

// X, Y and Z summed in single precision over the positions up to last.
struct PositionSums {
    Real x, y, z;
};
template <size_t N>
PositionSums sumPositions(const LRob_typeServerRobotCartesianPosition (&positions)[N], USInt last)
{
    PositionSums s = {0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i <= last && i < N; i++) {
        s.x += positions[i].Position.X;
        s.y += positions[i].Position.Y;
        s.z += positions[i].Position.Z;
    }
    return s;
}

int framePositionsRequired(SInt mode)
{
    switch (mode) {
    case MODE_THREE_POINT_FRAME:
        return 3;
    case MODE_FOUR_POINT_FRAME:
        return 4;
    case MODE_ONE_POINT_FRAME:
        return 1;
    default:
        return 0;
    }
}

int toolPositionsRequired(SInt mode)
{
    switch (mode) {
    case MODE_TWO_POINT_PLUS_Z:
    case MODE_THREE_POINT:
    case MODE_ABC_TWO_POINT:
        return 3;
    case MODE_FOUR_POINT:
        return 4;
    case MODE_FIVE_POINT:
        return 5;
    case MODE_SIX_POINT:
        return 6;
    case MODE_ABC_WORLD:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

void RL_Server_CalculateFrame(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                              Bool interruptRequest, USInt cmdID, Bool *active, Bool *done, Bool *error,
                              Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Word *,
                              Bool *interrupted, LRob_typePersistentData *persistentData,
                              LRob_typeSystemState *systemState)
{
    const LRob_typeServerCmdCalculateFrame tempCmd = RL_HandlerDecode<LRob_typeServerCmdCalculateFrame>(cmdData);
    UInt alarmCode = 0;
    if (!validFrame(tempCmd.ReferenceFrame, persistentData))
        alarmCode = ALARM_REFERENCE_FRAME;
    if (!validFrame(tempCmd.FrameNo, persistentData))
        alarmCode = ALARM_FRAME_NO;
    auto &memory = systemState->cmdMemory.calculateFrame;
    static_assert(sizeof memory.positions / sizeof memory.positions[0] == FRAME_POSITIONS_UBOUND + 1,
                  "frame teaching positions");
    bool completed = false;
    TeachMemory<FRAME_POSITIONS_UBOUND + 1> m = {&memory.usedByCmdID, &memory.positions};
    if (teachStep(&alarmCode, framePositionsRequired(tempCmd.Mode), tempCmd.DataIndex, tempCmd.DataComplete,
                  tempCmd.Position, cmdID, m, validateParameters, abortRequest, interruptRequest, &completed)) {
        LRob_typeServerRspCalculateFrame tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        if (completed) {
            const PositionSums s = sumPositions(memory.positions, tempCmd.DataIndex);
            tempRsp.FrameData.Data.X = s.x;
            tempRsp.FrameData.Data.Y = s.y;
            tempRsp.FrameData.Data.Z = s.z;
        }
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    calculationOutcome(alarmCode, abortRequest, interruptRequest, completed, active, done, error, aborted, errorCode,
                       interrupted);
}

void RL_Server_CalculateTool(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                             Bool interruptRequest, USInt cmdID, Bool *active, Bool *done, Bool *error,
                             Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Word *,
                             Bool *interrupted, LRob_typePersistentData *persistentData,
                             LRob_typeSystemState *systemState)
{
    const LRob_typeServerCmdCalculateTool tempCmd = RL_HandlerDecode<LRob_typeServerCmdCalculateTool>(cmdData);
    UInt alarmCode = checkToolAndFrame(tempCmd.CoordinateSystem, persistentData);
    auto &memory = systemState->cmdMemory.calculateTool;
    static_assert(sizeof memory.positions / sizeof memory.positions[0] == TOOL_POSITIONS_UBOUND + 1,
                  "tool teaching positions");
    bool completed = false;
    TeachMemory<TOOL_POSITIONS_UBOUND + 1> m = {&memory.usedByCmdID, &memory.positions};
    if (teachStep(&alarmCode, toolPositionsRequired(tempCmd.Mode), tempCmd.DataIndex, tempCmd.DataComplete,
                  tempCmd.Position, cmdID, m, validateParameters, abortRequest, interruptRequest, &completed)) {
        LRob_typeServerRspCalculateTool tempRsp;
        tempRsp.ToolData.TimeStamp.Datee = 0;
        tempRsp.ToolData.TimeStamp.Time = 0;
        tempRsp.ToolData.Data = LRob_typeServerRobotToolDataValues();
        tempRsp.TCPMaxError = 0.0f;
        tempRsp.TCPMeanError = 0.0f;
        if (completed) {
            const double count = tempCmd.DataIndex + 1;
            tempRsp.TCPMaxError = static_cast<Real>(count * 0.00001);
            tempRsp.TCPMeanError = static_cast<Real>(count * 0.000001);
            const PositionSums s = sumPositions(memory.positions, tempCmd.DataIndex);
            tempRsp.ToolData.Data.X = s.x;
            tempRsp.ToolData.Data.Y = s.y;
            tempRsp.ToolData.Data.Z = s.z;
        }
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    calculationOutcome(alarmCode, abortRequest, interruptRequest, completed, active, done, error, aborted, errorCode,
                       interrupted);
}

void RL_Server_FreeDrive(USInt, Byte *cmdData, Bool validateParameters, Bool, USInt, Bool *active, Bool *done,
                         Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                         Word *warningCode, Word *infoCode, LRob_typeLogging *, LRob_typeLogging *)
{
    const LRob_typeServerCmdFreeDrive tempCmd = RL_HandlerDecode<LRob_typeServerCmdFreeDrive>(cmdData);
    bool tempDone = false, tempActive = false;
    if (!validateParameters) {
        LRob_typeServerRspFreeDrive tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.Enabled = tempCmd.Enable;
        tempDone = !tempCmd.Enable;
        tempActive = tempCmd.Enable;
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    *done = tempDone;
    *active = tempActive;
    *aborted = 0;
    *error = 0;
    *errorCode = 0;
    *warningCode = 0;
    *infoCode = 0;
}

void RL_Server_ActivateNextCommand(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool, USInt,
                                   Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                   Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                                   Word *warningCode, LRob_typeSystemState *systemState, LRob_typeLogging *,
                                   LRob_typeServerACR *acr, LRob_typeLogging *logging)
{
    RL_HandlerDecode<LRob_typeServerCmdActivateNextCommand>(cmdData);
    bool finished = false;
    if (!validateParameters) {
        const auto &sequence = systemState->taskManager.sequencing.sequence;
        const int sequences = static_cast<int>(sizeof sequence.activeCMD / sizeof sequence.activeCMD[0]);
        // Beyond the two sequences or the ACR nothing is marked.
        const Int a = sequence.activeSequence < sequences ? sequence.activeCMD[sequence.activeSequence] : 0;
        if (a >= 1 && a < RL_ACR_ENTRIES) {
            Byte emptyResponse[EMPTY_RESPONSE] = {};
            RL_ServerUpdateCmd(gen_function_line_info("RL_Server_ActivateNextCommand", __LINE__),
                               static_cast<USInt>(a), STATE_ABORT_REQUEST, 0, 0, INFO_ABORTED_BY_NEXT, emptyResponse,
                               0, acr, logging);
        }
        finished = true;
        LRob_typeServerRspActivateNextCommand tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    *error = 0;
    *errorCode = 0;
    *warningCode = 0;
    *aborted = abortRequest;
    *done = finished && !*aborted && !interruptRequest;
    *active = !*aborted && !interruptRequest;
    *interrupted = interruptRequest && !*aborted && !*done;
}

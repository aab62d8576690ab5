// Motion methods: point-to-point and path moves, the stop of all motion,
// jog, servo streaming and spline methods, trajectories, point offsets and
// planning options.

#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "basetools/myqueue_command.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"
#include "exthal/kxexhalThread.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "planning_types.h"

#include "cmdiface/luaapp/kxcmdluacommunication.h"

namespace {

constexpr XmlrpcErrorRule kColon = XMLRPC_ERR_LAST_COLON;

// Rows: method, Lua name, parameters, results asked, values answered, error
// rule, timed, decoding log, code for an error without one, special steps.
// The joint and pose arrays of a move, and the tool, work piece, speed and
// acceleration of a path point, must come whole: their zero fill would move
// joints the caller never named. The external-axis arrays (t4) and offsets
// keep theirs: a cell without external axes sends none, and a missing axis
// value moves nothing there.
const XmlrpcLuaRow kMoveJ = {"MoveJ", "MoveJ", "t6! t6! i i d d d t4 d i t6", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kMoveL = {"MoveL", "MoveL", "t6! t6! i i d d d d t4 i i t6", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kMoveC = {"MoveC", "MoveC", "t6! t6! e4! t4 i t6 t6! t6! e4! t4 i t6 d d", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_MOVEC};
const XmlrpcLuaRow kCircle = {"Circle", "Circle", "t6! t6! e4! t4 t6! t6! e4! t4 d i t6", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_CIRCLE};
const XmlrpcLuaRow kNewSpiral = {"NewSpiral", "NewSpiral", "t6! t6! i i d d t4 T d i t6 E6", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kMoveCart = {"MoveCart", "MoveCart", "t6! i i d d d d i", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};

const XmlrpcLuaRow kStartJOG = {"StartJOG", "StartJOG", "i i i d d d", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kServoMoveStart = {"ServoMoveStart", "ServoMoveStart", "", 0, "", kColon, true, false, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kServoMoveEnd = {"ServoMoveEnd", "ServoMoveEnd", "", 0, "", kColon, true, false, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kServoJ = {"ServoJ", "ServoJ", "t6! t4 d d d d d u~", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_SERVOJ};
const XmlrpcLuaRow kServoCart = {"ServoCart", "ServoCart", "i~ t6! t6 d d d d d", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kServoJTStart = {"ServoJTStart", "ServoJTStart", "", 0, "", kColon, true, false, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kServoJT = {"ServoJT", "ServoJT", "t6 d", 0, "", kColon, true, true, 0, XMLRPC_SPECIAL_SERVOJT};
const XmlrpcLuaRow kServoJTEnd = {"ServoJTEnd", "ServoJTEnd", "", 0, "", kColon, true, false, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kSplineStart = {"SplineStart", "SplineStart", "", 1, "", kColon, true, false, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kSplinePTP = {"SplinePTP", "SplinePTP", "t6! t6! i i d d d", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kSplineEnd = {"SplineEnd", "SplineEnd", "", 1, "", kColon, true, false, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kNewSplineStart = {"NewSplineStart", "NewSplineStart", "i i", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kNewSplinePoint = {"NewSplinePoint", "NewSplinePoint", "t6! t6! i i d d d d i", 1, "", kColon, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kNewSplineEnd = {"NewSplineEnd", "NewSplineEnd", "", 1, "", kColon, true, false, 0, XMLRPC_SPECIAL_NONE};

// The stop of all motion and programs, shared with ProgramStop.
// How long a stop waits at most for the task cycle to take its requests.
constexpr int kStopServedBoundMs = 1000;

// Whether the task cycle has taken the stop's three requests: it clears
// each word as it serves it.
bool StopRequestsServed(void)
{
    uint8_t stop = 0, file = 0, line = 0;
    jciGetStopState(&stop);
    jciGetLuaFileInterpreterCmd(&file);
    jciGetLuaCmdInterpreterCmd(&line);
    return stop == 0 && file == 0 && line == 0;
}

}  // namespace

bool XmlrpcAwaitStopRequests(void)
{
    // On a loaded machine the task cycle can take the requests after the
    // pause: the answer waits for it, or a line its caller sends next would
    // meet the stop it followed.
    bool served = StopRequestsServed();
    for (int waited = 0; waited < kStopServedBoundMs && !served; ++waited) {
        usleep(1000);
        served = StopRequestsServed();
    }
    // Requests the cycle has not taken by then are withdrawn: the answer says
    // that the stop of the program and command line was not made, and a
    // cycle that runs again later must not carry it out on a line or program
    // the caller starts after this answer. A cycle that took them meanwhile
    // made the stop.
    if (!served) {
        jciStopRequestsLock();
        served = !jciWithdrawStopRequests();
        jciStopRequestsUnlock();
    }
    if (!served) Write_Log(LOG_WARN, "stop requests not taken by the task cycle within %d ms", kStopServedBoundMs);
    return served;
}

namespace {

int StopAllMotion(void)
{
    // Motion issue is blocked until the task cycle has served the stop: in
    // that cycle when nothing runs, else once the program or line has ended.
    SetLuaState(1);
    // The three requests go up under their lock, which the task cycle only
    // tries: it serves all of them in one cycle or none.
    jciStopRequestsLock();
    jciSetStopState(1);
    TCP_SocketClose();
    XmlrpcClearCommandQueues();
    jciSetLuaFileInterpreterCmd(1);
    jciSetLuaCmdInterpreterCmd(1);
    jciStopRequestsUnlock();
    usleep(10000);
    const bool served = XmlrpcAwaitStopRequests();
    // The motion stops in any case.
    const int motion = jmcStop();
    // The answer waits for the program and line the cycle stopped to end: a
    // line cut in its wait still holds the block of motion until then, and a
    // move asked on the answer would be refused.
    const bool ended = served && jciAwaitStoppedRuns(kStoppedRunsBoundMs);
    if (served && !ended)
        Write_Log(LOG_WARN, "a stopped program or command line still runs %d ms after the stop", kStoppedRunsBoundMs);
    return motion == 0 && ended ? 0 : -1;
}

}  // namespace

XMLRPC_LUA_HANDLER(MoveJ)
XMLRPC_LUA_HANDLER(MoveL)
XMLRPC_LUA_HANDLER(MoveC)
XMLRPC_LUA_HANDLER(Circle)
XMLRPC_LUA_HANDLER(NewSpiral)
XMLRPC_LUA_HANDLER(MoveCart)
XMLRPC_LUA_HANDLER(StartJOG)
XMLRPC_LUA_HANDLER(ServoMoveStart)
XMLRPC_LUA_HANDLER(ServoMoveEnd)
XMLRPC_LUA_HANDLER(ServoJ)
XMLRPC_LUA_HANDLER(ServoCart)
XMLRPC_LUA_HANDLER(ServoJTStart)
XMLRPC_LUA_HANDLER(ServoJT)
XMLRPC_LUA_HANDLER(ServoJTEnd)
XMLRPC_LUA_HANDLER(SplineStart)
XMLRPC_LUA_HANDLER(SplinePTP)
XMLRPC_LUA_HANDLER(SplineEnd)
XMLRPC_LUA_HANDLER(NewSplineStart)
XMLRPC_LUA_HANDLER(NewSplinePoint)
XMLRPC_LUA_HANDLER(NewSplineEnd)

void XmlrpcClearCommandQueues(void) { DropQueuedCommands(); }

int XmlrpcStopAllMotion(const char *method)
{
    const double startMs = XmlrpcTimingBegin();
    const int code = StopAllMotion();
    XmlrpcTimingEnd(method, "", code, startMs);
    return code;
}

xmlrpc_value *xmlrpc_StopMotion(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    return xmlrpc_int_new(env, XmlrpcStopAllMotion("StopMotion"));
}

xmlrpc_value *xmlrpc_StopJOG(xmlrpc_env *env, xmlrpc_value *params, void *, void *)
{
    const double startMs = XmlrpcTimingBegin();
    int stopCode = 0;
    xmlrpc_decompose_value(env, params, "(i)", &stopCode);
    if (env->fault_occurred) {
        if (GetLogLevel() == LOG_DEBUG) Write_Log(LOG_ERR, "xmlrpc_StopJOG function running error.");
        return nullptr;
    }
    JOG_CMD cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.motionCmd = (uint8_t)stopCode;  // the low byte: 259 stops as 3
    const int code = jmcStopJOG(cmd) == 0 ? 0 : -1;
    char text[16];
    snprintf(text, sizeof text, "%d", stopCode);
    XmlrpcTimingEnd("StopJOG", text, code, startMs);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_ImmStopJOG(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    const double startMs = XmlrpcTimingBegin();
    JOG_CMD cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.motionCmd = 10;
    const int code = jmcImmStopJOG(cmd) == 0 ? 0 : -1;
    XmlrpcTimingEnd("ImmStopJOG", "", code, startMs);
    return xmlrpc_int_new(env, code);
}

// ---- trajectories, point offsets and planning options ----------------------

namespace {

// Rows: method (also the Lua name), parameters, values answered, timed,
// decoding log, special steps.
#define TRAJ_ROW(name, params, results, timed, logged, special) \
    const XmlrpcLuaRow k##name = {#name, #name, params, 1, results, kColon, timed, logged, 0, special};

TRAJ_ROW(PointsOffsetEnable, "i e6", "", true, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(PointsOffsetDisable, "", "", true, false, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(LoadTPD, "s", "", false, true, XMLRPC_SPECIAL_TPDPRELOAD)
TRAJ_ROW(MoveTPD, "s i d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(GetTPDStartPose, "s", "T6", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(LoadTrajectoryJ, "s d i", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(MoveTrajectoryJ, "", "", false, false, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(GetTrajectoryStartPose, "s", "T6", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(GetTrajectoryPointNum, "", "n", false, false, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(SetTrajectoryJSpeed, "d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(SetTrajectoryJForceFx, "d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(SetTrajectoryJForceFy, "d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(SetTrajectoryJForceFz, "d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(SetTrajectoryJTorqueTx, "d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(SetTrajectoryJTorqueTy, "d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(SetTrajectoryJTorqueTz, "d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(SetTrajectoryJForceTorque, "t6", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(PtpFIRPlanningStart, "d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(PtpFIRPlanningEnd, "", "", false, false, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(LinArcFIRPlanningStart, "d d d d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(LinArcFIRPlanningEnd, "", "", false, false, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(LoadTrajectoryLA, "s i d i d d d d", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(MoveTrajectoryLA, "", "", false, false, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(AccSmoothStart, "i", "", false, true, XMLRPC_SPECIAL_NONE)
TRAJ_ROW(AccSmoothEnd, "i", "", false, true, XMLRPC_SPECIAL_NONE)
#undef TRAJ_ROW

}  // namespace

XMLRPC_LUA_HANDLER(PointsOffsetEnable)
XMLRPC_LUA_HANDLER(PointsOffsetDisable)
XMLRPC_LUA_HANDLER(LoadTPD)
XMLRPC_LUA_HANDLER(MoveTPD)
XMLRPC_LUA_HANDLER(GetTPDStartPose)
XMLRPC_LUA_HANDLER(LoadTrajectoryJ)
XMLRPC_LUA_HANDLER(MoveTrajectoryJ)
XMLRPC_LUA_HANDLER(GetTrajectoryStartPose)
XMLRPC_LUA_HANDLER(GetTrajectoryPointNum)
XMLRPC_LUA_HANDLER(SetTrajectoryJSpeed)
XMLRPC_LUA_HANDLER(SetTrajectoryJForceFx)
XMLRPC_LUA_HANDLER(SetTrajectoryJForceFy)
XMLRPC_LUA_HANDLER(SetTrajectoryJForceFz)
XMLRPC_LUA_HANDLER(SetTrajectoryJTorqueTx)
XMLRPC_LUA_HANDLER(SetTrajectoryJTorqueTy)
XMLRPC_LUA_HANDLER(SetTrajectoryJTorqueTz)
XMLRPC_LUA_HANDLER(SetTrajectoryJForceTorque)
XMLRPC_LUA_HANDLER(PtpFIRPlanningStart)
XMLRPC_LUA_HANDLER(PtpFIRPlanningEnd)
XMLRPC_LUA_HANDLER(LinArcFIRPlanningStart)
XMLRPC_LUA_HANDLER(LinArcFIRPlanningEnd)
XMLRPC_LUA_HANDLER(LoadTrajectoryLA)
XMLRPC_LUA_HANDLER(MoveTrajectoryLA)
XMLRPC_LUA_HANDLER(AccSmoothStart)
XMLRPC_LUA_HANDLER(AccSmoothEnd)

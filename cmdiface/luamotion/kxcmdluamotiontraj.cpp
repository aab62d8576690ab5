// Trajectory files under the trajectory folder: the reader of the point
// buffer shared by every replay, the loads and queries of the Lua programs
// and the set-points of the joint-spline replay. One buffer serves the whole
// process; the system relies on one trajectory user at a time.

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <lua5.2/lua.hpp>

#include "basetools/sharedword.h"
#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"
#include "motionctl/planning/jmcplanstate.h"

namespace {

// Point files are read into one process-wide buffer, and the replays draw their motion from it.
// TrajectoryPointRead fills s_traj_pos and s_traj_pcnt, and two flags record how far a file has
// come: read, and handed over to a replay builder. MoveTrajectory needs only the first and solves
// each pose while it issues the points. MoveTrajectoryJ and MoveTrajectoryLA need both, so
// LoadTrajectoryJ or LoadTrajectoryLA has to succeed before them. Errors reach the Lua program as
// raised codes, and most successful calls return through pushOne.
constexpr char kTrajFolder[] = "/usr/local/etc/controller/lua/traj/";
constexpr int kPathBuffer = 256;
constexpr int kFileNotOpened = 8;

// Fields a1 to a6 hold the pose as read from the file; j1 to j6 and the tool and workpiece numbers
// stay zero until LoadTrajectoryJ fills them in.
NSPLINEPOS s_traj_pos[kTrajectoryMaxPoints];
uint32_t s_traj_pcnt = 0;
bool s_traj_isLoad = false;
// Set only when LoadTrajectoryJ or LoadTrajectoryLA has handed its points over. One flag covers
// both kinds of replay.
bool s_traj_isProcess = false;
OriginalTraj oriPoints;

const LuaTrajectoryServices kRealTrajectory = {jmcMoveDiscreteP, jmcGetInverseKinematic};
// Holds the caller's pointer, not a copy, so a substituted table must outlive its use.
const LuaTrajectoryServices *s_trajectory = &kRealTrajectory;

// A caller's name: relative, each component neither empty, "." nor "..",
// no control characters, and the whole path within the path buffer.
bool nameAccepted(const char *name)
{
    const size_t len = strlen(name);
    // The folder text is 35 characters long, so a name may have at most 220: 35 + 220 = 255 leaves
    // one byte of the 256 for the terminator.
    if (len == 0 || sizeof kTrajFolder - 1 + len >= (size_t)kPathBuffer) return false;
    if (name[0] == '/') return false;
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
    // otherwise be negative and be refused as control characters.
    for (size_t i = 0; i < len; i++)
        if ((unsigned char)name[i] < 0x20 || name[i] == 0x7f) return false;
    std::string rest(name);
    size_t start = 0;
    for (;;) {
        const size_t slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Splitting at each slash also refuses doubled and trailing ones: "a//b" has an empty
        // middle part and "a/" an empty last part.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Opens the name read-only below the folder, one component at a time and
// never through a symbolic link, so that no name reaches outside it.
FILE *openBelowFolder(const char *name)
{
    if (!nameAccepted(name)) return nullptr;
    // The folder itself may be a symbolic link; O_NOFOLLOW applies only to the components taken
    // from the name.
    int dir = open(SysPath(kTrajFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return nullptr;
    std::string rest(name);
    for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
        const int sub = openat(dir, rest.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The parent is closed before the result is checked, so neither outcome leaks it and the
        // loop carries just one descriptor forward.
        close(dir);
        if (sub < 0) return nullptr;
        dir = sub;
    }
    const int fd = openat(dir, rest.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "r");
    // fdopen takes over the descriptor only when it succeeds; after a failure it still has to be
    // closed here.
    if (!f) close(fd);
    return f;
}

// Reads the named file; a failure clears the loaded flag and raises 8.
void loadOrRaise(lua_State *L, const char *name)
{
    if (TrajectoryPointRead(name) != 0) {
        // Cleared before the raise, since a Lua error does not come back to this function. Later
        // calls then see nothing loaded, even though the buffer may still hold the previous file.
        s_traj_isLoad = false;
        luaRaiseCode(L, kFileNotOpened);
    }
    s_traj_isLoad = true;
}

}  // namespace

// Returns -1 only when the file cannot be opened, and then leaves buffer and count as they were.
// Reading ends at the first group without six numbers or when the buffer is full, and what follows
// is ignored. A file of 14 numbers gives two points; an empty file gives 0 points and still
// returns 0.
int TrajectoryPointRead(const char *fileName)
{
    FILE *f = openBelowFolder(fileName);
    if (!f) return -1;
    // Also wipes the joints and tool numbers that an earlier LoadTrajectoryJ stored, so none of
    // them survive next to new poses.
    memset(s_traj_pos, 0, sizeof s_traj_pos);
    uint32_t n = 0;
    for (; n < (uint32_t)kTrajectoryMaxPoints; n++) {
        NSPLINEPOS &p = s_traj_pos[n];
        if (fscanf(f, "%f %f %f %f %f %f", &p.a1, &p.a2, &p.a3, &p.a4, &p.a5, &p.a6) != 6) {
            p.a1 = p.a2 = p.a3 = p.a4 = p.a5 = p.a6 = 0;  // an incomplete group is no point
            break;
        }
        // Angles beyond 180 are only logged; the point is kept unchanged.
        if (fabsf(p.a6) > 180 || fabsf(p.a5) > 180 || fabsf(p.a4) > 180)
            Write_Log(LOG_DEBUG, "traj pos:%u,%f,%f,%f,%f,%f,%f", n, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
    }
    fclose(f);
    s_traj_pcnt = n;
    return 0;
}

uint32_t TrajectoryPointCount(void) { return s_traj_pcnt; }

void luaTrajectorySetServices(const LuaTrajectoryServices *services)
{
    s_trajectory = services ? services : &kRealTrajectory;
}

// Only reads the file: no pose is solved and nothing goes to a builder, so an unreachable point
// does not show up here.
int LoadTrajectory(lua_State *L)
{
    if (IsStopInputHeld()) luaRaiseCode(L, luaCode(LUA_E_SAFETY_STOP));
    Write_Log(LOG_INFO, "load traj start");
    luaargs::needArgs(L, 1);
    loadOrRaise(L, luaL_checkstring(L, 1));
    return luaargs::pushOne(L);
}

// Once a file is loaded the name argument is not used, and the pose is that of the file read last.
// An empty file yields six zeros, because the read clears the buffer first.
int GetTrajectoryStartPose(lua_State *L)
{
    luaargs::needArgs(L, 1);
    if (!s_traj_isLoad) loadOrRaise(L, luaL_checkstring(L, 1));
    const NSPLINEPOS &p = s_traj_pos[0];
    const double v[6] = {p.a1, p.a2, p.a3, p.a4, p.a5, p.a6};
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f", v[0], v[1], v[2], v[3], v[4], v[5]);
    lua_createtable(L, 6, 0);
    for (int i = 0; i < 6; i++) {
        lua_pushnumber(L, v[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// The count comes from the motion side through jmcGetDiscretePNum, not from s_traj_pcnt, which
// TrajectoryPointCount returns.
int GetTrajectoryPointNum(lua_State *L)
{
    int num = 0;
    jmcGetDiscretePNum(&num);
    luaResultBegin();
    luaResultAppend("%d", num);
    lua_pushinteger(L, num);
    return 1;
}

// ---- Set-points of the joint-spline replay ----

namespace {

// Shared body of the single-axis force and torque setters: the range check is left to the setter,
// whose -1 becomes the parameter-value error.
int setOne(lua_State *L, int (*set)(double))
{
    luaargs::needArgs(L, 1);
    luaargs::raiseIf(L, set(luaargs::typedNum(L, 1)) == -1, luaargs::kParamValue);
    return luaargs::pushOne(L);
}

}  // namespace

int SetTrajectoryJSpeed(lua_State *L)
{
    luaargs::needArgs(L, 1);
    // Refuses NaN and infinity before the value is narrowed to float.
    luamotion::refuseNonFinite(L);
    luaargs::raiseIf(L, jmcSetJSplinePointSpeed((float)luaargs::typedNum(L, 1)) == -1, luaargs::kParamValue);
    return luaargs::pushOne(L);
}

int SetTrajectoryJForceTorque(lua_State *L)
{
    luaargs::needArgs(L, 1);
    double v[6];
    // The six values come from one Lua table, in the order Fx, Fy, Fz, Tx, Ty, Tz.
    luaargs::tableNumbers(L, 1, v, 6);
    luaargs::raiseIf(L, jmcSetJSplinePointForceAll(v[0], v[1], v[2], v[3], v[4], v[5]) == -1,
                     luaargs::kParamValue);
    return luaargs::pushOne(L);
}

int SetTrajectoryJForceFx(lua_State *L) { return setOne(L, jmcSetJSplinePointForceFx); }
int SetTrajectoryJForceFy(lua_State *L) { return setOne(L, jmcSetJSplinePointForceFy); }
int SetTrajectoryJForceFz(lua_State *L) { return setOne(L, jmcSetJSplinePointForceFz); }
int SetTrajectoryJTorqueTx(lua_State *L) { return setOne(L, jmcSetJSplinePointForceMx); }
int SetTrajectoryJTorqueTy(lua_State *L) { return setOne(L, jmcSetJSplinePointForceMy); }
int SetTrajectoryJTorqueTz(lua_State *L) { return setOne(L, jmcSetJSplinePointForceMz); }

// ---- Replays ----

namespace {

// The pose of a point, to be solved in the configuration nearest the arm's
// (config -1) rather than in configuration 0.
ROBCARTPOS cartOf(const NSPLINEPOS &p)
{
    ROBCARTPOS c = {};
    c.x = p.a1, c.y = p.a2, c.z = p.a3, c.a = p.a4, c.b = p.a5, c.c = p.a6;
    c.config = -1;
    return c;
}

// The pose of point index, replaced by the mean over the nine points around
// it when four lie on each side.
ROBCARTPOS smoothedPose(uint32_t index, uint32_t count)
{
    // With 20 points, indexes 4 to 15 are averaged and the four at each end are taken as read, so
    // the path keeps its exact start and end. Below nine points nothing is averaged. The test adds
    // to index because count - 4 would wrap around for an unsigned count under four.
    if (index < 4 || index + 4 >= count) return cartOf(s_traj_pos[index]);
    double sum[6] = {};
    for (uint32_t k = index - 4; k <= index + 4; k++) {
        const NSPLINEPOS &p = s_traj_pos[k];
        const double v[6] = {p.a1, p.a2, p.a3, p.a4, p.a5, p.a6};
        for (int i = 0; i < 6; i++) sum[i] += v[i];
    }
    ROBCARTPOS c = {};
    c.x = sum[0] / 9, c.y = sum[1] / 9, c.z = sum[2] / 9, c.a = sum[3] / 9, c.b = sum[4] / 9, c.c = sum[5] / 9;
    c.config = -1;
    return c;
}

// Solves the joints of a pose: -1 gives 112, -2 gives 38.
int solveCode(int result)
{
    if (result == -1) return luaCode(LUA_E_UNABLE_REACH_POS);
    if (result == -2) return luaCode(LUA_E_STRANGE_POSE);
    // Results other than -1 and -2 count as solved.
    return 0;
}

// Logs at most n points and stops earlier when fewer are loaded. The formats array needs n
// entries, each taking six floating-point values.
void logPoints(const char *const *formats, int n)
{
    for (int i = 0; i < n && (uint32_t)i < s_traj_pcnt; i++) {
        const NSPLINEPOS &p = s_traj_pos[i];
        Write_Log(LOG_DEBUG, formats[i], p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
    }
}

}  // namespace

// With nothing loaded, the call reads the file and returns without motion; a further call then
// replays it. Poses are solved one by one during the issue, unlike in LoadTrajectoryJ, so an
// unreachable pose raises its error after the points before it have already been issued.
int MoveTrajectory(lua_State *L)
{
    if (luamotion::gates(L, nullptr)) return luamotion::jogCycleResult(L);
    const int line = CurrentLine(L);
    luaargs::needArgs(L, 2);
    const char *name = luaL_checkstring(L, 1);
    luaargs::typedNum(L, 2);  // vel is read but the builder's default speed set applies
    if (!s_traj_isLoad) {
        loadOrRaise(L, name);
        return luaargs::pushOne(L);
    }
    const uint32_t count = s_traj_pcnt;
    if (count == 0) luaRaiseCode(L, luaCode(LUA_E_TRAJ_CMD_POINT));
    jmcStart();
    const luamotion::ResultMap map = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_MODIFY_TP_OVER),
                                       luaCode(LUA_E_TRAJ_CMD_POINT), luaCode(LUA_E_TRAJ_CMD_POINT), 0}};
    // The header has no increment: index moves on only after a point was issued, so a pass without
    // room tries the same point again.
    for (uint32_t index = 0; index < count;) {
        bool room = false;
        luamotion::issueLoopPass(L, 1000, &room, false);
        if (!room) continue;
        ROBPOS pos = {};
        const ROBCARTPOS cart = smoothedPose(index, count);
        pos.config = -1;  // the builder solves the pose once more
        const int solved = solveCode(s_trajectory->inverseKin(0, cart, &pos, line));
        if (solved != 0) luaRaiseCode(L, solved);
        luamotion::setPose(&pos, cart);
        const EXAXIS_POS noAxes = {};
        const DYNAMIC noSpeed = {};
        // A negative override selects the default percentages; zero would
        // select the minimum ones and the replay would crawl.
        const SPEED_ACC_SCALE defaultOverride = {-1, -1};
        // The last argument numbers the points from 1, so index 0 goes out as 1.
        luamotion::issueDone(L, map.code(s_trajectory->discrete(pos, noAxes, noSpeed, defaultOverride, line,
                                                                (int)index + 1)));
        index++;
    }
    return luaargs::pushOne(L);
}

// Solves the joints of every point in place, without the averaging of MoveTrajectory, and then
// hands over the whole buffer. All arguments are read before the file, so a wrong one leaves the
// loaded points untouched.
int LoadTrajectoryJ(lua_State *L)
{
    if (IsStopInputHeld()) luaRaiseCode(L, luaCode(LUA_E_SAFETY_STOP));
    const int line = CurrentLine(L);
    luaargs::needArgs(L, 3);
    luamotion::refuseNonFinite(L);
    const char *name = luaL_checkstring(L, 1);
    const float ovl = (float)luaargs::typedNum(L, 2);
    const int opt = luaargs::typedInt(L, 3);
    loadOrRaise(L, name);
    SPEED_ACC_SCALE ova = {};
    ova.ovl = ovl;
    ova.oacc = 100;
    DYNAMIC dyn = {};
    dyn.velOri = 100;
    dyn.accOri = 100;
    static const char *const kStart[] = {"start1:%lf,%lf,%lf,%lf,%lf,%lf", "start2:%lf,%lf,%lf,%lf,%lf,%lf",
                                         "start3:%lf,%lf,%lf,%lf,%lf,%lf"};
    logPoints(kStart, 3);
    for (uint32_t i = 0; i < s_traj_pcnt; i++) {
        NSPLINEPOS &p = s_traj_pos[i];
        ROBPOS joints = {};
        const int result = s_trajectory->inverseKin(0, cartOf(p), &joints, line);
        if (result == -1 || result == -2) {
            // The buffer is now only partly solved: if index 3 fails, just 0 to 2 have joints.
            // Clearing the flag makes MoveTrajectoryJ refuse it.
            s_traj_isProcess = false;
            Write_Log(LOG_ERR, "LoadTrajectoryJ,ret:%d,pointnum:%d,cartpos:%f,%f,%f,%f,%f,%f", result, (int)i, p.a1,
                      p.a2, p.a3, p.a4, p.a5, p.a6);
            luaRaiseCode(L, solveCode(result));
        }
        p.j1 = joints.j1, p.j2 = joints.j2, p.j3 = joints.j3, p.j4 = joints.j4, p.j5 = joints.j5, p.j6 = joints.j6;
        p.toolNum = SharedLoad(mpb.toolNum);
        p.workPieceNum = SharedLoad(mpb.workPieceNum);
    }
    // The wait comes after the solving, so an unreachable point is reported without waiting for
    // idle first.
    luaIdleWait(L);
    static const char *const kFirst[] = {"1:%f,%f,%f,%f,%f,%f", "2:%f,%f,%f,%f,%f,%f", "3:%f,%f,%f,%f,%f,%f",
                                         "4:%f,%f,%f,%f,%f,%f"};
    logPoints(kFirst, 4);
    if (jmcLoadJSplinePoint(s_traj_pos, dyn, ova, (int)s_traj_pcnt, opt, line) == -1) {
        s_traj_isProcess = false;
        luaRaiseCode(L, luaargs::kParamValue);
    }
    s_traj_isProcess = true;
    static const char *const kAfter[] = {"start--1:%lf,%lf,%lf,%lf,%lf,%lf", "start--2:%lf,%lf,%lf,%lf,%lf,%lf",
                                         "start--3:%lf,%lf,%lf,%lf,%lf,%lf"};
    logPoints(kAfter, 3);
    return luaargs::pushOne(L);
}

int MoveTrajectoryJ(lua_State *L)
{
    if (luamotion::gates(L, nullptr)) return luamotion::jogCycleResult(L);
    luamotion::motionIssueGate(L);
    const int line = CurrentLine(L);
    luaIdleWait(L);
    // Checked after the wait, so the flags are judged as they stand when the move is about to be
    // issued.
    if (!s_traj_isLoad || !s_traj_isProcess) luaRaiseCode(L, luaCode(LUA_E_CMD_FAILURE));
    const int result = jmcMoveJSplinePoint(line);
    if (result == -1) luaRaiseCode(L, luaCode(LUA_E_NOT_ADD_CMD_QUEUE));
    if (result == -2) luaRaiseCode(L, luaargs::kParamValue);
    return luaargs::pushOne(L);
}

// Copies the poses and limits into oriPoints for the look-ahead planner. No joints are solved
// here, so an unreachable pose is not detected by this function itself.
int LoadTrajectoryLA(lua_State *L)
{
    if (IsStopInputHeld()) luaRaiseCode(L, luaCode(LUA_E_SAFETY_STOP));
    luaargs::setLine(L);
    luaargs::needArgs(L, 8);
    luamotion::refuseNonFinite(L);
    const char *name = luaL_checkstring(L, 1);
    memset(&oriPoints, 0, sizeof oriPoints);
    oriPoints.mode = luaargs::typedByte(L, 2);
    oriPoints.errorlim = (float)luaargs::typedNum(L, 3);
    oriPoints.type = luaargs::typedByte(L, 4);
    oriPoints.precision = luaargs::typedNum(L, 5);
    oriPoints.vmax = luaargs::typedNum(L, 6);
    oriPoints.amax = luaargs::typedNum(L, 7);
    oriPoints.jmax = luaargs::typedNum(L, 8);
    loadOrRaise(L, name);
    // Has to follow the read, which sets the count; before it, s_traj_pcnt still belongs to the
    // previous file.
    oriPoints.totalPoints = (int)s_traj_pcnt;
    for (uint32_t i = 0; i < s_traj_pcnt; i++) {
        const NSPLINEPOS &p = s_traj_pos[i];
        const float v[6] = {p.a1, p.a2, p.a3, p.a4, p.a5, p.a6};
        // A bytewise copy of six floats, so a row of OriPoints must begin with six floats in this
        // order.
        memcpy(oriPoints.OriPoints[i], v, sizeof v);
    }
    luaIdleWait(L);
    if (kxmcLoadLookAheadTraj(&oriPoints) == -1) {
        s_traj_isProcess = false;
        luaRaiseCode(L, luaargs::kParamValue);
    }
    s_traj_isProcess = true;
    return luaargs::pushOne(L);
}

int MoveTrajectoryLA(lua_State *L)
{
    if (luamotion::gates(L, nullptr)) return luamotion::jogCycleResult(L);
    luamotion::motionIssueGate(L);
    const int line = CurrentLine(L);
    luaIdleWait(L);
    if (!s_traj_isLoad || !s_traj_isProcess) luaRaiseCode(L, luaCode(LUA_E_CMD_FAILURE));
    if (jmcMoveCartTrajectory(line) == -1) luaRaiseCode(L, luaCode(LUA_E_NOT_ADD_CMD_QUEUE));
    return luaargs::pushOne(L);
}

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

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcplanstate.h"

namespace {

constexpr char kTrajFolder[] = "/usr/local/etc/controller/lua/traj/";
constexpr int kPathBuffer = 256;
constexpr int kFileNotOpened = 8;

NSPLINEPOS s_traj_pos[kTrajectoryMaxPoints];
uint32_t s_traj_pcnt = 0;
bool s_traj_isLoad = false;

// A caller's name: relative, each component neither empty, "." nor "..",
// no control characters, and the whole path within the path buffer.
bool nameAccepted(const char *name)
{
    const size_t len = strlen(name);
    if (len == 0 || sizeof kTrajFolder - 1 + len >= (size_t)kPathBuffer) return false;
    if (name[0] == '/') return false;
    for (size_t i = 0; i < len; i++)
        if ((unsigned char)name[i] < 0x20 || name[i] == 0x7f) return false;
    std::string rest(name);
    size_t start = 0;
    for (;;) {
        const size_t slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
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
    int dir = open(SysPath(kTrajFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return nullptr;
    std::string rest(name);
    for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
        const int sub = openat(dir, rest.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        if (sub < 0) return nullptr;
        dir = sub;
    }
    const int fd = openat(dir, rest.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "r");
    if (!f) close(fd);
    return f;
}

// Reads the named file; a failure clears the loaded flag and raises 8.
void loadOrRaise(lua_State *L, const char *name)
{
    if (TrajectoryPointRead(name) != 0) {
        s_traj_isLoad = false;
        luaRaiseCode(L, kFileNotOpened);
    }
    s_traj_isLoad = true;
}

}  // namespace

int TrajectoryPointRead(const char *fileName)
{
    FILE *f = openBelowFolder(fileName);
    if (!f) return -1;
    memset(s_traj_pos, 0, sizeof s_traj_pos);
    uint32_t n = 0;
    for (; n < (uint32_t)kTrajectoryMaxPoints; n++) {
        NSPLINEPOS &p = s_traj_pos[n];
        if (fscanf(f, "%f %f %f %f %f %f", &p.a1, &p.a2, &p.a3, &p.a4, &p.a5, &p.a6) != 6) {
            p.a1 = p.a2 = p.a3 = p.a4 = p.a5 = p.a6 = 0;  // an incomplete group is no point
            break;
        }
        if (fabsf(p.a6) > 180 || fabsf(p.a5) > 180 || fabsf(p.a4) > 180)
            Write_Log(LOG_ERR, "traj pos:%u,%f,%f,%f,%f,%f,%f", n, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
    }
    fclose(f);
    s_traj_pcnt = n;
    return 0;
}

uint32_t TrajectoryPointCount(void) { return s_traj_pcnt; }

int LoadTrajectory(lua_State *L)
{
    if (IsSafetyStop()) luaRaiseCode(L, luaCode(LUA_E_SAFETY_STOP));
    Write_Log(LOG_INFO, "load traj start");
    luaargs::needArgs(L, 1);
    loadOrRaise(L, luaL_checkstring(L, 1));
    return luaargs::pushOne(L);
}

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
    luaargs::raiseIf(L, jmcSetJSplinePointSpeed((float)luaargs::typedNum(L, 1)) == -1, luaargs::kParamValue);
    return luaargs::pushOne(L);
}

int SetTrajectoryJForceTorque(lua_State *L)
{
    luaargs::needArgs(L, 1);
    double v[6];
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

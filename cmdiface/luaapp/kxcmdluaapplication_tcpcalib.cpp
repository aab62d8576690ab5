// Tool-centre-point calibration with the two-beam detector: flange positions
// recorded at the detector's edges, circle centres of a timed circle motion,
// the tool's tilt from two centres, and the TCP from four positions, which
// two calls assemble into the TCP calibration frame.

#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_testhooks.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

constexpr int kCodeRange = 4;

// The calibration frame being assembled: x, y, z of the first stage, the
// angles of the second. Process-wide, since a remote call runs each built-in
// in a fresh Lua state.
double s_coord[6];

int pushNumberTable(lua_State *L, const double *values, int count)
{
    lua_createtable(L, count, 0);
    for (int k = 0; k < count; k++) {
        lua_pushnumber(L, values[k]);
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}

void readNumberTable(lua_State *L, int pos, double *values, int count)
{
    for (int k = 0; k < count; k++) values[k] = luaAppTableNumber(L, pos, k + 1);
}

// Line first and the idle wait, then the recording switch.
int switchFlangeRecording(lua_State *L, int status)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaIdleWait(L);
    if (kxmcrecordendposstartstop(status) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

}  // namespace

void luaAppTcpCalibResetForTest(void) { memset(s_coord, 0, sizeof s_coord); }

int TCPRecordFlangePosStart(lua_State *L) { return switchFlangeRecording(L, 1); }

int TCPRecordFlangePosEnd(lua_State *L) { return switchFlangeRecording(L, 0); }

int TCPGetRecordFlangePos(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaIdleWait(L);
    double pos[3] = {0, 0, 0};
    // Index 0: the position at the detector's rising edge (1 is the falling edge).
    if (kxmcgetendpos(0, pos) == -1) luaRaiseCode(L, kCodeRange);
    return pushNumberTable(L, pos, 3);
}

int TCPComputeCircleCenter(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const double radius = luaL_checknumber(L, 1);
    luaIdleWait(L);
    double center[2] = {0, 0};
    if (kxmccomtcpmotioncentral(radius, center) == -1) luaRaiseCode(L, kCodeRange);
    return pushNumberTable(L, center, 2);
}

int TCPComputeRPY(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 4);
    const double radius = luaL_checknumber(L, 1);
    const double dz = luaL_checknumber(L, 2);
    double center1[2], center2[2];
    readNumberTable(L, 3, center1, 2);
    readNumberTable(L, 4, center2, 2);
    luaIdleWait(L);
    double rpy[3] = {0, 0, 0};
    if (kxmccomtcpmotionrpy(radius, dz, center1, center2, rpy) == -1) luaRaiseCode(L, kCodeRange);
    luaResultBegin();
    luaResultAppend("%lf,%lf,%lf", rpy[0], rpy[1], rpy[2]);
    return pushNumberTable(L, rpy, 3);
}

int TCPComputeXYZ(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 6);
    const int select = luaAppCheckInt(L, 1);
    const int od = luaNumberToInt(luaL_checknumber(L, 2));
    double pos[4][3];
    for (int k = 0; k < 4; k++) readNumberTable(L, 3 + k, pos[k], 3);
    luaIdleWait(L);

    VECT ref = {0, 0, 0};
    if (select == 0) {
        double coord[6] = {0, 0, 0, 0, 0, 0};
        jmcGetTCPCalibCoord(coord);
        ref = {coord[0], coord[1], coord[2]};
    } else {
        jmcGetRPYRef(&ref);
    }
    double tcp[3] = {0, 0, 0};
    if (kxmccomtcpmotionxyz(select, od, pos[0], pos[1], pos[2], pos[3], tcp, ref) == -1)
        luaRaiseCode(L, kCodeRange);

    if (select == 1) {
        memset(s_coord, 0, sizeof s_coord);
        memcpy(s_coord, tcp, sizeof tcp);
    } else if (select == 2) {
        memcpy(s_coord + 3, tcp, sizeof tcp);
        jmcSetTCPCalibCoord(s_coord);
    }
    luaResultBegin();
    luaResultAppend("%lf,%lf,%lf", tcp[0], tcp[1], tcp[2]);
    return pushNumberTable(L, tcp, 3);
}

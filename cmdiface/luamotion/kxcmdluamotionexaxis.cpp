// ExtAxisMoveJ: up to four external axes to given positions, or to the
// external-axis offset of the weld-search start point, through the
// external-axis queue once the robot and the axes stand still.

#include <string.h>

#include <lua5.2/lua.hpp>

#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/welding/jmcweldtrackcmd.h"

using namespace luamotion;

namespace {

// The name that selects the weld-search start offset.
const char seam_origin_pos[] = "seamPos";

const ResultMap kExAxisResults = {{luaCode(LUA_E_PARAM_VALUE), luaCode(LUA_E_PARAM_VALUE),
                                   luaCode(LUA_E_EXTAXIS_NOT_RETURN_ZERO), luaCode(LUA_E_EXAXIS_NOT_CALIB),
                                   luaCode(LUA_E_EXAXIS_NOT_STEP_OPERATE), luaCode(LUA_E_EXAXIS_NOT_ENABLE),
                                   luaCode(LUA_E_TRACKWITHUDPAXISSYNC)}};

// Room in the external-axis queue, the motion queue empty, the planner idle
// or in drag mode, the axes idle.
bool exAxisMayIssue(void)
{
    return jmcExqIsFull() == 0 && jmcCmdQueueIsFree() && (jmcIdelState() || jmcDragState()) &&
           jmcExAxisIdelState();
}

}  // namespace

void luaMotionRequireExAxis(lua_State *L, const char *name)
{
    uint8_t axes = 0;
    jmcGetExternalAxisNum(&axes);
    if (axes != 0) return;
    Write_Log(LOG_ERR, "%s refused: no external axis is configured", name);
    raise(L, luaCode(LUA_E_EXAXIS_NOT_ENABLE));
}

int ExtAxisMoveJ(lua_State *L)
{
    static const char kText[] = "ExtAxisMoveJ Check All Error Failed";
    // The gates of every move: the axes must not start under the held
    // e-stop, with the drives off or while the motion issue is blocked.
    if (gates(L, kText)) return jogCycleResult(L);
    motionIssueGate(L);
    luaMotionRequireExAxis(L, "ExtAxisMoveJ");
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    uint8_t synFlag = 0;
    double pos[4] = {0, 0, 0, 0};
    float ovl = 0;
    if (n == 6) {
        double v[6];
        lenientArgs(L, 1, v, 6);
        synFlag = toFlag(v[0]);
        for (int i = 0; i < 4; i++) pos[i] = v[1 + i];
        ovl = toFloat(v[5]);
    } else if (n == 3) {
        synFlag = toFlag(lenientArg(L, 1));
        const bool seam = lua_type(L, 2) == LUA_TSTRING && strcmp(lua_tostring(L, 2), seam_origin_pos) == 0;
        ovl = toFloat(lenientArg(L, 3));
        if (!seam) raise(L, luaCode(LUA_E_PARAM_VALUE));
        double offset = 0;
        jmcStartPointExAxisOffset(&offset);
        for (double &p : pos) p = offset;
    } else {
        raise(L, luaCode(LUA_E_NUM_PARAM));
    }

    for (;;) {
        if (jmcDragState() || GetLuaState() != 0) raise(L, luaCode(LUA_E_CMD_FAILURE));
        if (exAxisMayIssue()) break;
        if (jmcGetAllError() != 0) raise(L, luaCode(LUA_E_CMD_FAILURE));
        luaSleepUs(L, 10000);
    }
    jmcStart();
    const int code = kExAxisResults.code(luaMotionServices().exAxisPtp(synFlag, pos, ovl, line));
    if (code != 0) raise(L, code);
    return finish(L, kText);
}

// Lua commands of the remote-control interface: the mode, the interface's
// communication settings, the board state, and the tool frames, work-piece
// frames and payloads supplied by the remote side.

#include <stdlib.h>

#include <lua5.2/lua.hpp>

#include "basetools/tools_config.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdwebdb.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"

using namespace luaargs;

namespace {

const char kConfig[] = "/usr/local/etc/controller/ex_device.config";
const char kSection[] = "ROBOT_CTRL";

int configInt(const char *key)
{
    int line = 0;
    char value[256] = "";
    if (ConfigFindEntry(kConfig, kSection, key, &line, value) != 0) return 0;
    return atoi(value);
}

bool remoteActive(void)
{
    int mode = 0;
    jcmGetRobotFCIMode(&mode);
    return mode == 1;
}

TOOL frameArgs(lua_State *L, int first)
{
    TOOL t;
    t.x = (float)typedNum(L, first);
    t.y = (float)typedNum(L, first + 1);
    t.z = (float)typedNum(L, first + 2);
    t.a = (float)typedNum(L, first + 3);
    t.b = (float)typedNum(L, first + 4);
    t.c = (float)typedNum(L, first + 5);
    return t;
}

}  // namespace

int SetRobotFCIMode(lua_State *L)
{
    needArgs(L, 1);
    const int mode = typedInt(L, 1);
    jcmSetRobotFCIMode(mode);
    jmcSetRemoteMode((uint8_t)mode);
    ConfigWriteEntry(kConfig, kSection, "ROBOT_CTRL_MODE", (float)mode);
    return pushOne(L);
}

int RCISetComParam(lua_State *L)
{
    needArgs(L, 3);
    const int type = typedInt(L, 1);
    const int param1 = typedInt(L, 2);
    const int param2 = typedInt(L, 3);
    raiseIf(L, type != 1 && type != 2, kParamValue);
    ConfigWriteEntry(kConfig, kSection, "REMOTE_CTRL_INF_TYPE", (float)type);
    if (type == 1) {
        ConfigWriteEntry(kConfig, kSection, "REMOTE_CTRL_INF_UDP_PORT", (float)param1);
    } else {
        ConfigWriteEntry(kConfig, kSection, "REMOTE_CTRL_INF_PF_PERIOD", (float)param1);
        ConfigWriteEntry(kConfig, kSection, "REMOTE_CTRL_INF_PF_MANUF", (float)param2);
    }
    return pushOne(L);
}

int RCIGetComParam(lua_State *L)
{
    const int type = configInt("REMOTE_CTRL_INF_TYPE");
    int param1 = 0, param2 = 0;
    if (type == 1) {
        param1 = configInt("REMOTE_CTRL_INF_UDP_PORT");
    } else if (type == 2) {
        param1 = configInt("REMOTE_CTRL_INF_PF_PERIOD");
        param2 = configInt("REMOTE_CTRL_INF_PF_MANUF");
    }
    luaResultBegin();
    luaResultAppend("%d,%d,%d", type, param1, param2);
    return pushOne(L);
}

int RCISetBoardDeviceState(lua_State *L)
{
    needArgs(L, 2);
    jcmRCISetBoardDeviceState(typedByte(L, 1), (uint16_t)typedInt(L, 2));
    return pushOne(L);
}

int RCISetAxleLEDColour(lua_State *L)
{
    jmcRemoteModeAxleLEDColour();
    return pushOne(L);
}

int RCIWriteToolInfo(lua_State *L)
{
    const int line = CurrentLine(L);
    jmcSetLineNumber(line);
    needArgs(L, 11);
    const int toolNo = typedInt(L, 1);
    const TOOL tool = frameArgs(L, 2);
    ROBOT_TOOLCOORDSYS record;
    record.tool_cart[0] = tool.x;
    record.tool_cart[1] = tool.y;
    record.tool_cart[2] = tool.z;
    record.tool_cart[3] = tool.a;
    record.tool_cart[4] = tool.b;
    record.tool_cart[5] = tool.c;
    record.type = typedInt(L, 8);
    record.install = typedInt(L, 9);
    record.toolID = typedByte(L, 10);
    record.loadNo = typedByte(L, 11);
    record.toolNo = (uint8_t)toolNo;
    jmcSetToolList(toolNo, tool, record.loadNo, line);
    if (remoteActive()) raiseIf(L, SetWebToolCoordSys(toolNo, &record) == -1, kParamValue);
    return pushOne(L);
}

int RCIWriteFrameInfo(lua_State *L)
{
    const int line = CurrentLine(L);
    jmcSetLineNumber(line);
    needArgs(L, 8);
    const int frameNo = typedInt(L, 1);
    const int refFrame = typedInt(L, 8);
    const TOOL given = frameArgs(L, 2);
    TOOL inBase = given;
    if (refFrame != 0) jmcRefTrsfToBase(&inBase, refFrame, given);
    jmcSetWorkPieceList(frameNo, inBase, line);
    if (remoteActive()) {
        // The database keeps the frame as given, with its reference.
        ROBOT_WOBJCOORDSYS record;
        for (int i = 0; i < 6; i++) record.wobj_cart[i] = typedNum(L, 2 + i);
        record.frameNo = (uint8_t)frameNo;
        record.refFrame = refFrame;
        raiseIf(L, SetWebWobjCoordSys(frameNo, &record) == -1, kParamValue);
    }
    return pushOne(L);
}

int RCIWriteLoadInfo(lua_State *L)
{
    needArgs(L, 5);
    const uint8_t loadNo = typedByte(L, 1);
    ROBOT_PAYLOAD_INFO payload;
    payload.loadNo = loadNo;
    payload.mass = typedNum(L, 2);
    for (int i = 0; i < 3; i++) payload.cog[i] = typedNum(L, 3 + i);
    if (remoteActive()) raiseIf(L, SetWebPayload(loadNo, &payload) == -1, kParamValue);
    return pushOne(L);
}

int RCISetToolFrameNoForPos(lua_State *L)
{
    needArgs(L, 2);
    jcmSetToolFrameNoForPos(typedInt(L, 1), typedInt(L, 2));
    return pushOne(L);
}

#ifndef CMDIFACE_LUAAPP_KXCMDLUAAPPLICATION_CELL_H
#define CMDIFACE_LUAAPP_KXCMDLUAAPPLICATION_CELL_H

// Process-wide state of the cell device built-ins (vision sensor, external
// axes and their frame calibration, conveyor): none of it lives in a Lua
// state, since a built-in may run in a fresh state for every call.

#include <stdint.h>

#include <atomic>

#include "jubomath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "motioncontroller_types.h"

// Lenient reads cut to a byte and to single precision.
inline uint8_t luaAppByte(lua_State *L, int pos) { return (uint8_t)luaAppInt(L, pos); }
inline float luaAppFloat(lua_State *L, int pos) { return (float)luaAppNumber(L, pos); }

// Getter answer: the result text "%f,...", then the six values pushed.
int luaAppPushPose(lua_State *L, float x, float y, float z, float a, float b, float c);

// Homing completion wait of one axis: 1 ends it; a bad mask raises 4, an
// axis not enabled 45, an error 14; polls every 10 ms. With endOnStop a
// program stop ends it without error.
void luaAppExAxisHomingWait(lua_State *L, uint8_t axis, bool endOnStop);
// Error code of an enable result of the external-axis layer (0: none).
int luaAppExAxisEnableCode(int result);

// 1 while the vision driver is loaded.
extern uint8_t vs_driver_load_flag;

// The four TCP transforms recorded for the external-axis frame, the four
// positioner reference points, and the last frames computed from them.
extern TRSF TExAxisFourPoint[4];
extern EXAXIS_FOURPOINT fourPoint;
extern TOOL T_ExAxis_fourPoint;
extern TOOL T_Positionor_fourPoint;

// Set by ConveyorComDetectTrigger (any state, any thread) to end the wait
// of ConveyorComDetect.
extern std::atomic<uint8_t> conveyorComTriggerFlag;

#endif

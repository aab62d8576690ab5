#ifndef CMDIFACE_LUAMOTION_KXCMDLUAMOTION_H
#define CMDIFACE_LUAMOTION_KXCMDLUAMOTION_H

// The Lua motion instructions: the shared state that the stop paths and the
// task manager reach (motion-issue block flag, global point offset, the
// wire-search flag of the last linear move) and the seam through which tests
// put recording stand-ins in place of the move builders.
//
// The Lua functions themselves (MoveJ, MoveL, MoveC, Circle,
// PointsOffsetEnable, PointsOffsetDisable) are declared with every other
// built-in in cmdiface/luaruntime/kxcmdluabuiltins.h.

#include <stdint.h>

#include "luaruntime_types.h"
#include "motioncontroller_types.h"
#include "planning_types.h"

// Motion-issue block flag: nonzero makes every motion binding that is still
// waiting for room in the motion queue give up with code 14.
int SetLuaState(uint8_t state);  // always 0
int GetLuaState(void);           // the flag, 0 to 255
// Switches the global point offset off; its six values stay. Always 0.
int PointsOffsetFlagClear(void);
// The search flag of the last linear move issued while a wire search ran.
void GetWireSearchFlag(uint8_t *flag);
// 1 while either safety-stop input is active, else 0.
int IsSafetyStop(void);

// The global point offset as the moves read it: the mode (0 off, 1 base or
// work-piece frame, 2 command-point transform, 3 tool frame, other values
// act as 0) and its six values, always one whole record.
uint8_t luaPointsOffsetMode(void);
ROBCARTPOS luaPointsOffsetValues(void);

// The motion-side calls that decide what a binding hands on. Every field
// defaults to the real service; a test installs recording stand-ins.
struct LuaMotionServices {
    int (*ptp)(uint8_t simFlag, int jointMode, ROBPOS pos, EXAXIS_POS exAxis, DYNAMIC dyn,
               SPEED_ACC_SCALE ova, float blendValue, int curLine);
    int (*lin)(uint8_t simFlag, int linMode, ROBPOS pos, EXAXIS_POS exAxis, DYNAMIC dyn,
               SPEED_ACC_SCALE ova, float blendR, uint8_t searchFlag, uint8_t shoulderConfig,
               uint8_t elbowConfig, uint8_t wristConfig, uint8_t turnMode, uint8_t *turnNumber,
               int curLine);
    int (*arc)(uint8_t simFlag, ROBPOS middle, EXAXIS_POS exAxisMiddle, ROBPOS pos,
               EXAXIS_POS exAxis, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blendR, int curLine);
    int (*circle)(ROBPOS p1, EXAXIS_POS e1, ROBPOS p2, EXAXIS_POS e2, ROBPOS p3, EXAXIS_POS e3,
                  DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine);
    int (*cartToJoint)(ROBPOS pos, EXAXIS_POS exAxis, ROBPOS *posBack);
    int (*jogCycleFlag)(uint8_t *flag);
    // The web point database: 0 found, -1 otherwise.
    int (*teachingPoint)(const char *name, ROBOT_TEACHING_POINT *point);
};
// nullptr restores the real services.
void luaMotionSetServices(const LuaMotionServices *services);
const LuaMotionServices &luaMotionServices(void);

// The append of the streamed joint set-points (jmcServoJ by default); a test
// puts a stand-in here to refuse an append after the room check.
typedef int (*LuaServoJIssue)(SERVOJ_PARA para, int curLine);
void luaServoSetIssue(LuaServoJIssue issue);  // nullptr restores jmcServoJ

#endif

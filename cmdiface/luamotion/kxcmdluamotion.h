#ifndef CMDIFACE_LUAMOTION_KXCMDLUAMOTION_H
#define CMDIFACE_LUAMOTION_KXCMDLUAMOTION_H

// The Lua motion instructions: the shared state that the stop paths and the
// task manager reach (motion-issue block flag, global point offset, the
// wire-search flag of the last linear move) and the seam through which tests
// put recording stand-ins in place of the move builders.
//
// The Lua functions themselves (MoveJ, MoveL, the path, jog, spline and
// external-axis moves, PointsOffsetEnable, PointsOffsetDisable) are declared with every other
// built-in in cmdiface/luaruntime/kxcmdluabuiltins.h.

#include <stdint.h>

#include <atomic>

#include "luaruntime_types.h"
#include "motioncontroller_types.h"
#include "planning_types.h"
#include "trajectory_types.h"

// Motion-issue block flag: nonzero makes every motion binding that is still
// waiting for room in the motion queue give up with code 14. While a fault is
// latched (jmcErrorCodeIsLatched) a 0 leaves it at 1: only the reset that
// clears the fault lifts it.
int SetLuaState(uint8_t state);  // always 0
int GetLuaState(void);           // the flag, 0 to 255
// Switches the global point offset off; its six values stay. Always 0.
int PointsOffsetFlagClear(void);
// The search flag of the last linear move issued while a wire search ran.
void GetWireSearchFlag(uint8_t *flag);
extern std::atomic<uint8_t> g_luaMotionSearchFlag;
// 1 while either safety-stop input is active, else 0.
int IsSafetyStop(void);
// 1 while a stop input holds the arm, else 0: either safety-stop input or
// the emergency stop (button or input). Moves are refused with 99 meanwhile:
// the motion controller stops every cycle while the emergency stop stands,
// so a move queued then would be dropped at once.
int IsStopInputHeld(void);

// A motion built-in that finds the jog cycle on raises 14 without acting;
// the mark tells a caller on the same thread that the call was such a
// refusal (the XML-RPC bridge answers it as an error), set only when
// nothing on the way to the run's chunk catches it, so that a failed run
// it is set for was ended by the refusal. Take reads and clears the mark.
void luaMotionMarkJogRefusal(void);
bool luaMotionTakeJogRefusal(void);
// Raises 106, logged with the built-in's name, on a cell with no external
// axis configured: a move of the axes would move nothing and answer done.
struct lua_State;
void luaMotionRequireExAxis(lua_State *L, const char *name);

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
    // The path, jog, block and external-axis builders of the remaining moves.
    int (*spiral)(ROBPOS p1, EXAXIS_POS e1, ROBPOS p2, EXAXIS_POS e2, ROBPOS p3, EXAXIS_POS e3, DYNAMIC dyn,
                  SPEED_ACC_SCALE ova, SPIRAL_PARA para, int curLine);
    int (*newSpiral)(ROBPOS pos, EXAXIS_POS exAxis, DYNAMIC dyn, SPEED_ACC_SCALE ova, NEWSPIRAL_PARA para,
                     int curLine);
    int (*startJog)(JOG_CMD cmd);
    int (*jogCycleStartStop)(uint8_t flag);
    int (*dmp)(ROBPOS pos, EXAXIS_POS exAxis, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine);
    int (*unifCircle)(ROBPOS pos, EXAXIS_POS exAxis, DYNAMIC dyn, double radius, double angvel, int curLine);
    int (*splineStartEnd)(uint8_t status, int curLine);
    int (*splinePtp)(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine, int pointNum);
    int (*splineLin)(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine);
    int (*splineArc)(ROBPOS middle, ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine);
    int (*newSplineStartEnd)(uint8_t status, uint8_t ctlPoint, int averageTime, int curLine);
    int (*newSplinePoint)(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blendR, uint8_t lastFlag,
                          int curLine);
    int (*horizonSpiral)(uint8_t status, TrochoidParam para, int curLine);
    int (*exAxisPtp)(uint8_t synFlag, const double *pos, float ovl, int curLine);
    // Inverse kinematics of a pose: 0, -1 not reproduced or beyond a limit, -2 no solution.
    int (*inverseKin)(uint8_t posMode, ROBCARTPOS cart, ROBPOS *joints);
    int (*inverseKinToolWorkPiece)(uint8_t posMode, ROBCARTPOS cart, int toolNum, int workPieceNum,
                                   ROBPOS *joints);
};
// nullptr restores the real services.
void luaMotionSetServices(const LuaMotionServices *services);
// Forgets the requests of a spline block left open, and a refused new-spline
// block (a controller started afresh): the next closing switch waits for the
// idle arm.
void luaSplineBlockForget(void);
const LuaMotionServices &luaMotionServices(void);

// The append of the streamed joint set-points (jmcServoJ by default); a test
// puts a stand-in here to refuse an append after the room check.
typedef int (*LuaServoJIssue)(SERVOJ_PARA para, int curLine);
void luaServoSetIssue(LuaServoJIssue issue);  // nullptr restores jmcServoJ

// The trajectory point buffer: TrajectoryPointRead reads a file under the
// trajectory folder (0, or -1 when it cannot be opened or its name would
// leave the folder); TrajectoryPointCount is the number of points read.
constexpr int kTrajectoryMaxPoints = 50000;
int TrajectoryPointRead(const char *fileName);
uint32_t TrajectoryPointCount(void);
// The point-by-point replay's calls (jmcMoveDiscreteP and
// jmcGetInverseKinematic by default); a test installs recording stand-ins.
struct LuaTrajectoryServices {
    int (*discrete)(ROBPOS pos, EXAXIS_POS exAxis, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine, int pointNum);
    int (*inverseKin)(uint8_t posMode, ROBCARTPOS cart, ROBPOS *joints, int curLine);
};
void luaTrajectorySetServices(const LuaTrajectoryServices *services);  // nullptr restores the real ones

// The plan check of a simulated sequence (jmcSimPlanErrorBack by default);
// a test puts a stand-in here to script its result.
typedef int (*LuaSimPlanCheck)(void);
void luaSimPlanSetCheck(LuaSimPlanCheck check);  // nullptr restores jmcSimPlanErrorBack

#endif

#ifndef CMDIFACE_LUAMOTION_KXCMDLUAMOTIONFRAME_H
#define CMDIFACE_LUAMOTION_KXCMDLUAMOTIONFRAME_H

// What every Lua motion binding shares: the gates and their order, argument
// reading and narrowing, the teaching-point lookup, the offset chain with the
// joint refresh, the wait for room in the motion queue, the position wait and
// the final fault check. Every failure raises "robot errcode:%d" and does not
// return.

#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "motioncontroller_types.h"
#include "motionctl/iofault/jmcmotionstate.h"

namespace luamotion {

// One target point of a move as the forms read it.
struct MovePoint {
    ROBPOS pos;
    EXAXIS_POS exAxis;
    float vel;
    float acc;
    uint8_t offsetFlag;  // 0 none, 1 base or work-piece frame, 2 tool frame
    ROBCARTPOS offset;
};

// Raises the code; never returns.
[[noreturn]] void raise(lua_State *L, int code);

// Gates in their order: safety stop 99, fault 14 (logs entryText unless it
// is nullptr), drives not enabled 101 (an enable under way is waited for,
// up to two seconds), an argument that is not finite 4
// (refuseNonFinite), a move while a servo stream is on 14 (logged). Returns
// true when the jog-cycle mode is on (the binding then returns -1 at once);
// checkJog false leaves that gate and the stream's out.
bool gates(lua_State *L, const char *entryText, bool checkJog = true);
// The gates of the streamed set-points themselves (ServoJ, ServoCart): those
// of gates but the stream's.
bool streamGates(lua_State *L, const char *entryText);
// Raises 4, logged, when an argument, or a value of a table argument, is a
// number that is not finite: a NaN passes every range test of the motion
// side, so a NaN speed would run at the full default speed.
void refuseNonFinite(lua_State *L);
// The jog-cycle gate alone: true while the jog-cycle mode is on.
bool jogCycleOn(void);
// Raises 14 while the motion issue is blocked (a stop or a fault until the
// error reset), as the issue loop does for every move it queues: for the
// built-ins that queue without it.
void motionIssueGate(lua_State *L);
// Raises 4, logged, unless the speed and the acceleration percentage of a
// move lie inside [1e-6, 100]: the builders would run any other value at
// the full default.
void refusePercents(lua_State *L, float speed, float acc);

// Narrowing of Lua numbers.
float toFloat(double v);
int toInt(double v);       // truncated toward zero
uint8_t toFlag(double v);  // negative gives 0, then the low 8 bits

// Flat arguments (the standard argument error for a non-number).
double arg(lua_State *L, int index);
// Raises 4 unless every listed position holds a table.
void requireTables(lua_State *L, const int *positions, int count);
// Entries 1..n of the table at index, strictly: a value that is no table or
// a missing or non-number entry raises the standard argument error.
void tableNumbers(lua_State *L, int index, double *out, int n);
// Entry k of the value at index, leniently: a missing or non-number entry is 0.
double lenientEntry(lua_State *L, int index, int k);

// Consecutive flat arguments first .. first + n - 1, strictly or leniently
// (a value that is neither a number nor a numeric string counts as 0).
void flatValues(lua_State *L, int first, double *v, int n);
double lenientArg(lua_State *L, int index);
void lenientArgs(lua_State *L, int first, double *v, int n);
// Entries 1..n of the table at index, leniently.
void lenientValues(lua_State *L, int index, double *v, int n);
// The name of a teaching-point argument; 4 unless it is a Lua string.
const char *pointName(lua_State *L, int index);

// The refusal of a binding in jog-cycle mode: logged, marked for
// luaMotionTakeJogRefusal, raised as 14 on every route; never returns.
int jogCycleResult(lua_State *L);

// Reads joints, pose, tool, work piece from v[0..13] into p.
void setJointsPose(ROBPOS *p, const double *v);
ROBCARTPOS poseOf(const ROBPOS &p);
void setExAxis(MovePoint *p, const double *v);
// The per-call offset flag (narrowed) and its six values.
void setOffset(MovePoint *p, double flag, const double *v);
void setPose(ROBPOS *p, const ROBCARTPOS &c);

// Looks the point name up in the web point database; 4 when not found.
void teachingPoint(lua_State *L, const char *name, MovePoint *point);

// Offset chain on the pose of point: its own per-call offset, then the global
// point offset when its mode is one of acceptedModes (bits 1 << mode).
// Returns true when any offset was applied.
bool offsetChain(MovePoint *point, unsigned acceptedModes);
constexpr unsigned kGlobalModes123 = (1u << 1) | (1u << 2) | (1u << 3);
constexpr unsigned kGlobalModes12 = (1u << 1) | (1u << 2);
// The global mode if it is one of acceptedModes, else 0.
uint8_t globalModeIn(unsigned acceptedModes);

// Replaces the joints of p by the solution of its pose: -1 gives 38, -2 112.
void refreshJoints(lua_State *L, ROBPOS *p, const EXAXIS_POS &exAxis);
// Result of the solver without raising (two-point moves rank the results).
int solveJoints(ROBPOS *p, const EXAXIS_POS &exAxis);
// Joint refresh of several points, each with its own external axes: a
// missing solution of any point (38) outranks a refused one (112).
void refreshPoints(lua_State *L, MovePoint *const *points, int n);

// Blend -1 means: issue with 0 and wait; 0 or more: issue with it; any
// other negative raises 4.
bool blendWaits(lua_State *L, float *blend);

// Maps a builder result to the code it raises (0 for success).
struct ResultMap {
    int codes[7];  // for the results -1 .. -7; 0 counts as success
    int code(int result) const { return result <= -1 && result >= -7 ? codes[-result - 1] : 0; }
};

// Waits for room, then calls jmcStart and issue; a mapped result raises. A
// refusal that finds the queue full (another thread took the last slot
// after the look for room) waits for room and issues again. queueFull names
// the queue that needs room (the motion queue by default).
typedef int (*QueueFullTest)(void);
template <typename Issue>
void issueLoop(lua_State *L, unsigned pollUs, const ResultMap &map, Issue issue, QueueFullTest queueFull = nullptr);
// The parts of the issue loop that do not depend on the builder.
// startController false leaves out jmcStart when there is room.
void issueLoopPass(lua_State *L, unsigned pollUs, bool *room, bool startController = true,
                   QueueFullTest queueFull = nullptr);
// A move whose gates looked for a servo stream looks again before its append
// and holds servoStreamSwitchMutex across it (a stream's start waits for it),
// raising 14 when a stream opened meanwhile; the release lets go after it.
void issueHoldBesideStream(lua_State *L);
void issueReleaseBesideStream(void);
void issueDone(lua_State *L, int mappedCode);

// Waits until the move this call queued has run to its end and the arm
// stands at its command, or another client's motion queued after it has
// taken the arm on from its end; faults raise 14. A move cut by a stop, a fault or a
// queue clear raises 14 as a stopped wait (luaRaiseStopped), one cut by a
// disable 101. After an issue that queued nothing it waits for the arm alone.
void positionWait(lua_State *L);
// The same wait for the queued request move (a ledger number, 0 for the
// arm alone), whichever thread queued it.
void arrivalWait(lua_State *L, uint64_t move);
// Raises as positionWait does when the queued request move (a ledger
// number, 0 for none) was cut; else returns.
void raiseIfCut(lua_State *L, uint64_t move);
// A fault after the issue logs text (unless nullptr) and raises 14.
void faultCheck(lua_State *L, const char *text);
// faultCheck with finalText, then pushes 1.
int finish(lua_State *L, const char *finalText);

template <typename Issue>
void issueLoop(lua_State *L, unsigned pollUs, const ResultMap &map, Issue issue, QueueFullTest queueFull)
{
    for (;;) {
        bool room = false;
        issueLoopPass(L, pollUs, &room, true, queueFull);
        if (room) {
            issueHoldBesideStream(L);
            const int result = issue();
            issueReleaseBesideStream();
            // Another client may have taken the last slot between the look
            // for room and the append: the request waits for room again. Only
            // a full queue with no error standing counts (the motion queue's
            // test answers -1 for a standing error, which a refusal of this
            // very request may have raised: that refusal is its answer).
            if (result != 0 && (queueFull ? queueFull() : jmcCmdQueueIsFull()) == 1) continue;
            issueDone(L, map.code(result));
            return;
        }
    }
}

}  // namespace luamotion

#endif

#ifndef CMDIFACE_LUARUNTIME_KXCMDPUBLICFUNC_H
#define CMDIFACE_LUARUNTIME_KXCMDPUBLICFUNC_H

// Requests from the command interface to the task manager and the states the
// task manager publishes back, each behind a getter and a setter. Getters
// copy into the caller's variable; setters keep the value's width.

#include <stdint.h>

#include "motioncontroller_types.h"

// Force/torque sensor jog request.
typedef struct FT_JOG_PARAM {
    uint8_t act_flag;
    int32_t sensor_num;
    double ft_xyz[6];
    float gain;
} FT_JOG_PARAM;

// Where a weld broke off: the program, its line and the path type.
typedef struct WELD_BREAK_OFF_LUA_DATA {
    char program_name[256];
    int32_t line;
    int32_t path_type;
} WELD_BREAK_OFF_LUA_DATA;

#define JCI_BYTE_VALUES(X)                                                                            \
    X(StopCmd) X(StopState) X(LuaFileInterpreterCmd) X(LuaCmdInterpreterCmd) X(MsStateQueryFlag)      \
    X(WeldIOType) X(ExBtnDragFlag) X(BoxBtnDragFlag) X(EndAuxBtnDragFlag) X(FootBtnDragFlag)          \
    X(TimingFlag) X(RTDEFrameProcFlag) X(WeldCmd) X(AuxThreadCallError) X(RobotModeSwitch)            \
    X(ExceptionsRoutineOnOff) X(LuaFileInterpreterState) X(LuaCmdInterpreterState)                    \
    X(TorqueSysCmdError) X(TorqueSysStateError) X(WebTorqueSysStateError) X(SafetyStopMode)           \
    X(TeachingPendantState) X(BtnBoxState) X(LuaFileDoState) X(BoxEmergStopState) X(JointComAlarm)    \
    X(RebootRobotAlarm) X(DragAlarmState)

#define JCI_DECLARE_BYTE(name)        \
    void jciGet##name(uint8_t *value); \
    void jciSet##name(int value);
JCI_BYTE_VALUES(JCI_DECLARE_BYTE)
#undef JCI_DECLARE_BYTE

void jciCmdPublicFuncInit(void);

// The program stop's three requests (StopState, LuaFileInterpreterCmd and
// LuaCmdInterpreterCmd) are raised (by every writer: the stops, the error
// reset, the reduced-mode-3 input, a program's Stop), served and withdrawn
// under one lock, so that the task cycle serves all of a writer's requests or
// none: a stop that the cycle has not taken in time withdraws them, and none
// of them lands on a line or program started after its answer. The cycle
// only tries the lock and leaves the requests to its next cycle while a
// writer holds it.
void jciStopRequestsLock(void);
bool jciStopRequestsTryLock(void);
void jciStopRequestsUnlock(void);
// Under the lock: lowers each of the three requests still up; true when one was.
bool jciWithdrawStopRequests(void);

// The runs a stop ends: each program and each command line is counted as it
// begins (its interpreter's state word about to go up) and once it has
// ended (its answer sent, the stop's block of motion it leaves lowered).
// Where a stop is carried out the runs it reaches are noted, the one running
// or none; the stop answers once they have ended, so that a move asked on
// its answer is not refused by what the stopped run still holds.
enum StoppableRun { STOPPABLE_PROGRAM = 0, STOPPABLE_LINE = 1 };
void jciNoteRunBegun(StoppableRun run);
void jciNoteRunEnded(StoppableRun run);
// running: whether the run's state word was up where the stop reached it.
void jciNoteStopReaches(StoppableRun run, bool running);
// Waits at most boundMs (polling each millisecond) until every run a stop
// reached has ended; whether they have. The stops wait kStoppedRunsBoundMs:
// a run cut in a wait ends within a tenth of a second.
constexpr int kStoppedRunsBoundMs = 2000;
bool jciAwaitStoppedRuns(int boundMs);

// The program stop flag, 1 while the task manager carries out a stop, which
// the long waits poll. A stop served within one task cycle (nothing ran to
// end on it) never shows in the flag, so every stop also moves a count
// (jciNoteLuaStop for one that does not show): a wait notes the count at its
// start and ends when the flag is set or the count moved (jciLuaStopSince).
void jciGetLuaStopFlag(uint8_t *value);
void jciSetLuaStopFlag(int value);
void jciNoteLuaStop(void);
uint32_t jciLuaStopCount(void);
bool jciLuaStopSince(uint32_t count);

// The program runs begun and ended so far, which the program start's answer
// waits on: a program shorter than a task cycle never shows in the published
// interpreter state.
uint32_t jciProgramsBegun(void);
uint32_t jciProgramsEnded(void);

void jciGetExDevProtocol(uint16_t *value);
void jciSetExDevProtocol(int value);
void jciGetFTJogParam(FT_JOG_PARAM *param);
void jciSetFTJogParam(const FT_JOG_PARAM *param);
void jciGetAuxDIChangeSignReset(uint8_t *id, uint8_t *reset);
void jciSetAuxDIChangeSignReset(int id, int reset);
void jciGetExceptionsParam(uint16_t *id, char *name);
void jciSetExceptionsParam(int id, const char *name);
void jciGetAuxDIChangeSign(int id, uint8_t *value);
void jciSetAuxDIChangeSign(const uint8_t sign[8][16]);
void jciGetWireSearchState(uint8_t *done, uint8_t *error, ROBCARTPOS *pos);
void jciSetWireSearchState(int done, int error, const ROBCARTPOS *pos);
void jciGetWeldInterrupt(WELD_BREAK_OFF_LUA_DATA *data);
void jciSetWeldInterrupt(const WELD_BREAK_OFF_LUA_DATA *data);
void jciGetWeldingProgram(char *name);
void jciSetWeldingProgram(const char *name);
void jciLuaFileInterpreterStateUpdate(int value);
void jciLuaCmdInterpreterStateUpdate(int value);
void jciCustSpeedMTAUpdate(uint8_t onOff, float speed);
void jciGetCustSpeedMTA(uint8_t *onOff, float *speed);

void GetPauseParam(uint8_t *value);
void SetPauseParam(int value);
void SysVarsValueInit(const float values[20]);
void GetSysVarsValue(float values[20]);

#endif

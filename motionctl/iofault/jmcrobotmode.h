#ifndef MOTIONCTL_IOFAULT_JMCROBOTMODE_H
#define MOTIONCTL_IOFAULT_JMCROBOTMODE_H

// Robot mode, drag switch, speed override, program line, timed waits, the
// position-done check and the stop parameters. Setters return -1 (the drag
// switch also -2) and change nothing when refused.

#include <stdint.h>

int jmcSetRobotMode(int mode);  // 0 auto, 1 manual, 2 drag
int jmcSetRemoteMode(uint8_t remoteMode);
// 0 stored; -1 drag refused in auto mode; -2 refused on a bus or back-speed fault.
int jmcDragSwitch(uint8_t status);
// Override of the active mode in percent; records the line. 0 or -1.
int jmcSetOvl(unsigned int perc, int curLine);
// The result of this thread's last jmcSetOvl: 0 taken, -1 declined (a
// change still being applied, or a reduced-speed mode). Callers that were
// handed only the built-in's success tell their client of a decline by it.
int jmcSetOvlLastResult(void);
// The speed override (1 = full speed) of the present mode, automatic or
// manual, into *scale: true. False, *scale untouched, in a mode with none
// (drag) or, when settledOnly, while a change of it is still being taken
// (the engine that takes it follows that change on its own).
bool jmcModeOverride(float *scale, bool settledOnly);
// The present mode's override change read whole: the override, the one the
// change was made from and the change's request flag (raised: as it stood
// with the two). A change another thread makes meanwhile is seen whole or
// not at all. False in a mode with none (drag), the record untouched.
typedef struct {
    float scale;
    float last;
    uint8_t raised;
    uint8_t *flag;
} MODE_OVERRIDE_CHANGE;
bool jmcModeOverrideChange(MODE_OVERRIDE_CHANGE *change);
// The request flag an on-line engine acts on with a change so read: the
// mode's own where it was raised, else a word that stays down, so that a
// change raised just after the read is taken in the next cycle with its own
// pair, and an engine clearing its flag in this one does not drop it.
uint8_t *jmcModeOverrideEngineFlag(const MODE_OVERRIDE_CHANGE *change);
// The override and its last of the change last handed to an engine with its
// flag, each -1 where none was raised; the engine that runs on that flag
// reads it in the same cycle, and the read clears it.
void jmcModeOverrideHanded(float *scale, float *last);
// An engine ends a change it ramped to the override taken: true, the flag
// lowered, where that is still the mode's override. Where a client asked
// another meanwhile the flag stays up and the change is made from taken, so
// that the engine takes the newer one next cycle: false. A flag of no mode,
// or taken -1 (not known), is lowered.
bool jmcModeOverrideChangeTaken(uint8_t *flag, float taken);
// An engine leaves the change asked on flag: the running move runs on at
// the override it ran at, and the flag is lowered. A client's next change
// during that move is made from that override; the moves after it run at
// the one asked. A flag of no mode is lowered only.
void jmcModeOverrideChangeLeft(uint8_t *flag);
// The running move has ended, or was stopped: a client's next change is
// made from the override the moves after it were given.
void jmcModeOverrideMoveEnded(void);
// Raises a change of the present mode's override from the override from
// (a resume's), whole against a client's change.
void jmcModeOverrideRaiseFrom(float from);

int jmcSetLineNumber(int lineNum);
int jmcResetLineNumber(void);
int jmcGetLineNumber(int *lineNumber);

// Starts a program wait of ms milliseconds counted by the motion thread.
int jmcWaitTime(int ms, int curLine);
// *waitTimeDone := 1 once the wait has run out or a stop is requested.
int jmcWaitTimeDone(uint8_t *waitTimeDone);

int jmcSetPosCmdDoneRange(double doneRange);
int jmcSetPosCmdDoneTime(double doneTime);
// *cmdDone := 1 once the arm reached the command, on a fault or a time-out.
int jmcPosCmdDone(uint8_t *cmdDone);
int jmcResetMaxCmdDiff(void);

int jmcSetSafetyStopPara(uint8_t enable);
int jmcGetSafetyStopEnable(uint8_t *enable);
int jmcSetVelReducePara(uint8_t enable, float maxTcpVel, uint8_t strategy);
int jmcGetVelReduceEnable(uint8_t *enable);
int jmcSetEmergencyStopPara(uint8_t stopMode, double timeLimit, double disLimit);
int jmcSetProtectiveStopPara(uint8_t stopMode);
int jmcGetCI0TOCI7SafetyStatus(uint8_t *safetyStatus);
int jmcGetControlBoxError(uint16_t *ctlBoxError);

// Ten diagnostic values each.
int jmcSetTMmsBack(float *tmpara);
int jmcSetITmsBack(float *itpara);

// Motion thread, while enabled: stops the arm when the TCP speed limit is
// exceeded in manual or drag mode, or when the safety board reports it. 0.
int velReduceControl(void);

#endif

#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONCONTROLLER_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONCONTROLLER_H

// The real-time motion controller: the 1 ms motion thread, its cycle and
// phases, the request operations through which other threads command motion,
// the configurable DI/DO functions and the speed-override conversions.
//
// Requests are single words of mcb written without a lock; the motion thread
// reads them in its next cycle and never acknowledges them.

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#include "iofault_types.h"
#include "motionctl/controller/jmcmotionctl.h"

#define JMC_VERSION_MAJOR 3
#define JMC_VERSION_MINOR 7
#define JMC_VERSION_BUILD 78
#define JMC_CYCLE_NS 1000000L

extern int motion_exit;  // 1 makes the motion thread leave after its cycle
extern pthread_t motion_thread_id;  // all bits set until the thread is started
extern sem_t mcbg_sem, tmbg_sem;
extern GRIPPER_STATUS gripperStatus;  // gripper feedback of the current cycle

// Cycles whose wake-up time had already passed, made up back to back.
extern unsigned long jmcLateCycleCount;
// Cycles missed in a stall longer than one period, dropped rather than made up.
extern unsigned long jmcDroppedCycleCount;

// ---- interface ----
int jmcGetMCVersion(char *version);  // "V3.7.78"; buffer of 8 bytes or more
int jmcThreadCreate(void);  // 0, or -1 when the thread cannot be started
int jmcThreadRelease(void);
int jmcEnable(void);
int jmcDisable(void);
// 1 from a jmcDisable until the next jmcEnable, else 0: the drives may still
// be on for a few cycles while the arm brakes.
int jmcDisableAsked(void);
// 1 from a jmcEnable until the drives are all on (or the enable is undone),
// else 0: a move asked meanwhile waits for the drives.
int jmcEnableUnderWay(void);
// 0; -1 for a joint number of 64 or more; -2 outside manual mode, when the
// planner is not idle or motions are queued.
int jmcSingleEnable(uint8_t jNum);
int jmcSingleDisable(uint8_t jNum);
// 0 or the result of saving it in user.config; -1 for a value of 2 or more.
int jmcSetPowerOnEnable(uint8_t enable);
// Withdraws the stop request (mcb.stopReq := 0). 0.
int jmcStart(void);
int jmcPause(void);
// A pause a client asks for: the pause brakes a planned motion, and a jog
// runs beside the planner, which it needs idle; so while a jog cycle runs
// the pause would hold nothing: -1 and nothing stored (the jog goes on).
// Else as jmcPause.
int jmcClientPause(void);
int jmcResume(void);
int jmcPauseReset(void);
int jmcBackGroundSemCreate(uint8_t mcSemValue, uint8_t tmSemValue);
int jmcBackGroundSemDestroy(void);
int jmcSetBackGroundSemFlag(uint8_t semFlag);

// ---- the thread body, the start-up and one cycle ----
void *jmcThreadRoutine(void *rtParam);
void jmcInitMotionStruct(void);
void jmctimeout(void);

// ---- phases of one cycle, in their order ----
int jmcProcessInputs(void);
int jmcProcessOutput(void);
int jmcDoForwardKins(void);
void jmcCheckForFaults(void);
int jmcSetpointControl(void);

// Acceleration feed-forward of the joints in drive torque units, clamped to
// the int16 range. 0.
int accFeedForwardTorque(int16_t *ff_torque);

// ---- speed and acceleration ratios of a motion command ----
void accScaleCalculate(float *accScaleLocal, float oacc);

#endif

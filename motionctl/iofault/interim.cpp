// Stand-ins until the outputs switched during motion and the external-axis
// following check are built.

#include "jubosmoothtrajectory.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmciobuffer.h"

// resetMotionFlyDOPara: no output is switched during motion.
int resetMotionFlyDOPara(void) { return 0; }

// resetMotionFlyAOPara: no output is switched during motion.
int resetMotionFlyAOPara(void) { return 0; }

// motionFlyAOProcess: no analog output follows the TCP speed.
int motionFlyAOProcess(void) { return 0; }

// motionFlyDOOnceProcess: no one-shot output is switched during motion.
int motionFlyDOOnceProcess(JMC_TIMES times)
{
    (void)times;
    return 0;
}

// motionFlyDOProcess: stand-in until outputs switched by travelled distance
// are built; none is armed.
int motionFlyDOProcess(TRSF)
{
    return 0;
}

// atInterfereJudge
int atInterfereJudge(void)
{
    return 0;
}

// atSafetyPlaneJudge
int atSafetyPlaneJudge(void)
{
    return 0;
}

// safetyDoorSignalHandle
int safetyDoorSignalHandle(void)
{
    return 0;
}

// pauseResumeSignalHandle
int pauseResumeSignalHandle(void)
{
    return 0;
}

// safetyStopSignalHandle
int safetyStopSignalHandle(void)
{
    return 0;
}

// emergencyStopInSignalHandle
int emergencyStopInSignalHandle(void)
{
    return 0;
}

// reduceModeSignalHandle
int reduceModeSignalHandle(void)
{
    return 0;
}

#include "cmdiface/clientlink/kxcmdfbkgetters.h"

// jmcGetWeldReadyState: no welder input is configured, so nothing waits
// on it: ready.
int jmcGetWeldReadyState(uint8_t *state)
{
    *state = 1;
    return 0;
}

int jmcGetExtArcDoneState(uint8_t *value)
{
    *value = 0;
    return 0;
}

int jmcGetInterruptRecoverState(uint8_t *value)
{
    *value = 0;
    return 0;
}

int jmcGetInterruptExitState(uint8_t *value)
{
    *value = 0;
    return 0;
}

// tpdIOProcess: no recorded input is replayed onto an output.
int tpdIOProcess(int blend, int num)
{
    (void)blend;
    (void)num;
    return 0;
}

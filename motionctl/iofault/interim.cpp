// Stand-ins for the IO cycle, the fault checks and the safety-signal handlers
// of the motion cycle until they are built: the IO buffers pass the raw words
// through unfiltered, no check raises an error word and no safety signal is
// acted on.

#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// inputBufferProcess
int inputBufferProcess(GRIPPER_STATUS)
{
    howInputBuf.pioInput[0] = how.pioInput;
    howInputBuf.adcInput[0] = how.adcInput[0];
    howInputBuf.adcInput[1] = how.adcInput[1];
    howInputBuf.axlePioInput[0] = how.axlePioInput;
    howInputBuf.axleAdcInput[0] = how.axleAdcInput;
    howInputBuf.toolBoxInput[0] = how.toolBoxInput;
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

// checkForPosBackSpeedOverError
int checkForPosBackSpeedOverError(void)
{
    return 0;
}

// checkForRobotTypeError
int checkForRobotTypeError(void)
{
    return 0;
}

// checkForSoftLimitError
int checkForSoftLimitError(void)
{
    return 0;
}

// checkForExAxisSoftLimitError
int checkForExAxisSoftLimitError(void)
{
    return 0;
}

// checkForServoError
int checkForServoError(void)
{
    return 0;
}

// checkForServoComError
int checkForServoComError(void)
{
    return 0;
}

// checkForServoCollisionAlarm
int checkForServoCollisionAlarm(void)
{
    return 0;
}

// checkForSlaveComFaults
int checkForSlaveComFaults(void)
{
    return 0;
}

// checkForExAxisError
int checkForExAxisError(void)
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


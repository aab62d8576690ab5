// Stand-ins for the IO cycle, the fault checks and the safety-signal handlers
// of the motion cycle until they are built: no check raises an error word and
// no safety signal is acted on.

#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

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


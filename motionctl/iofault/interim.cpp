// Stand-ins until the outputs switched during motion and the external-axis

#include "jubosmoothtrajectory.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmciobuffer.h"
// following check are built.

// resetMotionFlyDOPara: no output is switched during motion.
int resetMotionFlyDOPara(void) { return 0; }

// resetMotionFlyAOPara: no output is switched during motion.
int resetMotionFlyAOPara(void) { return 0; }

// checkForExAxisCmdBackDiffOverError: no external-axis following check.
int checkForExAxisCmdBackDiffOverError(void) { return 0; }

// motionFlyAOProcess: no analog output follows the TCP speed.
int motionFlyAOProcess(void) { return 0; }

// motionFlyDOOnceProcess: no one-shot output is switched during motion.
int motionFlyDOOnceProcess(JMC_TIMES times)
{
    (void)times;
    return 0;
}

// jointCmdSpeedOver_CartMotion: no joint speed check.
int jointCmdSpeedOver_CartMotion(int num, double *vLast, TRSF curTrsf)
{
    (void)num;
    (void)vLast;
    (void)curTrsf;
    return 0;
}

// checkForLinArcJointCmdOver: no joint limit check.
int checkForLinArcJointCmdOver(void) { return 0; }

// checkForJointCmdNAN: no check of the joint command.
int checkForJointCmdNAN(void) { return 0; }

// checkForPosCmdSpeedOverError: no speed check; the accepted command and its
// velocity estimate are kept up to date.
int checkForPosCmdSpeedOverError(void)
{
    for (int i = 0; i < mpb.sysJntsNo && i < 6; i++) {
        mpb.jCvel.v[i] = mpb.jC.v[i] - mpb.jCLast.v[i];
    }
    mpb.jCLast = mpb.jC;
    mpb.tCLast = mpb.tC;
    return 0;
}

// checkForCurremtCmdOverError: no current check.
int checkForCurremtCmdOverError(void) { return 0; }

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

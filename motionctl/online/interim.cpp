// Stand-ins until on-line trajectory modification is built: stops and pauses
// take effect without a braking path, and no blend is computed, so a motion
// runs to its planned end before the next one starts.

#include <string.h>

#include "motionctl/motiondata/jmcmotionparamblock.h"

// slowDownStopComputePos: the command stays where it is.
int slowDownStopComputePos(void) { return 0; }

// slowDownPauseRecordProcess: no braking is recorded.
int slowDownPauseRecordProcess(void) { return 0; }

// slowDownPauseResumeProcess: the paused motion goes on from its count.
int slowDownPauseResumeProcess(void) { return 0; }

// slowDownPauseRecordNum
int slowDownPauseRecordNum(int *num) {
    *num = mcb.slowDownPause.pauseRecordFlag == 1 ? mcb.slowDownPause.pauseRecordNum : mpb.ci.c;
    return 0;
}

// jmcLinLinBlendingProcess
int jmcLinLinBlendingProcess(void) { return 0; }

// jmcLinArcBlendingProcess
int jmcLinArcBlendingProcess(void) { return 0; }

// jmcArcArcBlendingProcess
int jmcArcArcBlendingProcess(void) { return 0; }

// jmcArcLinBlendingProcess
int jmcArcLinBlendingProcess(void) { return 0; }

// jmcJointBlendingProcess
int jmcJointBlendingProcess(void) { return 0; }

// jmcCurMotionBlendingProcess
int jmcCurMotionBlendingProcess(void) { return 0; }

// jmcResetJointOverSpeedProtectPara
int jmcResetJointOverSpeedProtectPara(void) {
    mcb.jointOverSpeedStrategy = 0;
    mcb.jointOverSpeedPercent = 0;
    memset(&mpb.jointOverSpeedPara, 0, sizeof(mpb.jointOverSpeedPara));
    return 0;
}

// jmcResetStrangeProtectPara
int jmcResetStrangeProtectPara(void) {
    mcb.strangeProtectFlag = 0;
    mcb.strangeProtectMode = 0;
    mcb.strangeMinShoulderPos = 0;
    mcb.strangeMinElbowPos = 0;
    mcb.strangeMinWristPos = 0;
    memset(&mpb.strangeProtectPara, 0, sizeof(mpb.strangeProtectPara));
    return 0;
}

// slowDownPauseComputePos_Cart: no braking path replaces the set-point.
int slowDownPauseComputePos_Cart(TRSF *curTrsf)
{
    (void)curTrsf;
    return 0;
}

// slowDownPauseComputePos_Joint: no braking path replaces the set-point.
int slowDownPauseComputePos_Joint(void) { return 0; }

// reduceModeMotionJoint: the running joint motion is not re-planned.
int reduceModeMotionJoint(void) { return 0; }

// speedChangeMotionJoint: the running joint motion keeps its speed.
int speedChangeMotionJoint(double *targetVel, uint8_t *changeFlag)
{
    (void)targetVel;
    (void)changeFlag;
    return 0;
}

// jmcAccSmoothProcess: acceleration smoothing is off.
int jmcAccSmoothProcess(int interMode, TRSF start, TRSF middle, TRSF goal, int num, double *jC, TRSF *pose)
{
    (void)interMode;
    (void)start;
    (void)middle;
    (void)goal;
    (void)num;
    (void)jC;
    (void)pose;
    return 1;
}

// Stand-ins until the look-ahead protections, reduced-speed modes and the
// on-line speed change of Cartesian motions are built: nothing is simulated
// or re-planned and the pose passes unchanged.

// jmcJointOverSpeedStrategyProcess
int jmcJointOverSpeedStrategyProcess(TRSF, TRSF, int *, long *)
{
    return 0;
}

// jmcStrangeProtectSimProcess
int jmcStrangeProtectSimProcess(int, TRSF, TRSF, TRSF, int *, long *)
{
    return 0;
}

// reduceModeMotionCart
TRSF reduceModeMotionCart(TRSF, TRSF, TRSF, TRSF curTrsf)
{
    return curTrsf;
}

// speedChangeMotionCart
TRSF speedChangeMotionCart(double, TRSF, TRSF, TRSF, TRSF curTrsf, uint8_t *)
{
    return curTrsf;
}

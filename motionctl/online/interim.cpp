// Stand-ins for the on-line modifications not built yet: no look-ahead
// protection, no re-timing of the running motion and no acceleration
// smoothing; each leaves the motion as planned.

#include <string.h>

#include "motionctl/motiondata/jmcmotionparamblock.h"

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

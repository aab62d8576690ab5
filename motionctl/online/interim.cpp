// Stand-ins until on-line trajectory modification is built: stops and pauses
// take effect without a braking path, and no blend is computed, so a motion
// runs to its planned end before the next one starts.

#include <string.h>

#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "jubosmoothtrajectory.h"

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

// getMotionCmdAtAnyNum_PTP: with no blends the running joint move is sampled
// on its own profile.
int getMotionCmdAtAnyNum_PTP(int numTemp, double *result)
{
    if (mpb.interMode != JOINT) return 0;
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) {
        JNTS out = mpb.jC;
        kxmcComputeJointsLinAccVelPos(&out, mpb.preJntPos, mpb.jointPos, mpb.finalJntTime, mpb.finalJntAcc,
                                      numTemp + (long)mpb.jntBlendPar.nbjPt2[j]);
        result[j] = out.v[j];
    }
    return 0;
}

// getMotionCmdAtAnyNum_LIN: the own profile of the running linear move.
int getMotionCmdAtAnyNum_LIN(TRSF preEndTrsf, TRSF endTrsf, int numTemp, TRSF *result)
{
    kxmcComputeCartLinAccVelPos(result, preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc,
                                numTemp + (long)mpb.tfBlendPar.nbPt2);
    return 0;
}

// getMotionCmdAtAnyNum_ARC: the own profile of the running arc.
int getMotionCmdAtAnyNum_ARC(TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, int numTemp, TRSF *result)
{
    kxmcComputeCartArcAccVelPos(result, preEndTrsf, middleTrsf, endTrsf, mpb.arcOpt, mpb.finalTrjTime,
                                mpb.finalTrjAcc, numTemp + (long)mpb.tfBlendPar.nbPt2);
    return 0;
}
